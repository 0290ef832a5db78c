#include "shell/MainFrame.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "commands/CommandTable.h"
#include "health/LinkHealthController.h"
#include "library/LibraryService.h"
#include "links/AddLinksController.h"
#include "links/ExportController.h"
#include "links/LinkEditController.h"
#include "links/LinkListController.h"
#include "links/LinkListCtrl.h"
#include "links/LinkedFileController.h"
#include "platform/Platform.h"
#include "search/FindPanel.h"
#include "search/SearchPanel.h"
#include "settings/SettingsFile.h"
#include "shell/FrameController.h"
#include "shell/MaintenanceController.h"
#include "shell/OptionsController.h"
#include "shell/VellumView.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "tree/BookmarkController.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeController.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/DirectoryPage.h"
#include "ui/AppTitle.h"
#include "ui/CoolTabCtrl.h"
#include "ui/FailureReport.h"
#include "ui/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kBarLayoutKey = "LibToolBar";
// The window's saved state holds the toolbar and the docked bars but not the status bar.
constexpr const char* kStatusBarKey = "LibToolBarStatusBar";
const QColor kMenuBackground(227, 224, 219);

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

CMainFrame::CMainFrame(ProgramFolders folders, std::shared_ptr<QSettings> settings,
                       CPlatform& platform)
    : m_folders(std::move(folders)), m_settings(std::move(settings)), m_platform(platform) {
    // The class tree is read and made into rows while the window is built around it.
    m_treeReadAhead = std::async(std::launch::async, &CClassTreeCtrl::PrepareClassTree,
                                 m_folders.data + kLibraryFileName);
    m_dataFilesMade = std::async(std::launch::async, [folders = m_folders] {
        ProvisionSettingsDatabase(folders);
        CompleteDbPaths(folders.data);
    });
    setWindowIcon(pictures::ProgramIcon());
    setObjectName(QStringLiteral("MainFrame"));
}

CMainFrame::~CMainFrame() {
    LeaveDesktop();
    // Closing the window below moves the focus and hides the bars; nothing may ask the
    // commands' rules then, whose widgets are on their way out.
    qApp->removeEventFilter(this);
    statusBar()->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    // An edit under way ends with the focus it loses now; the frame is not there to hear.
    if (m_pLinkList != nullptr) {
        disconnect(m_pLinkList, nullptr, this, nullptr);
    }
    delete m_bookmarkCommands;
    delete m_listCommands;
    delete m_addLinks;
    delete m_treeCommands;
    delete m_frameCommands;
    delete m_optionsCommands;
    delete m_commands;
    m_commands = nullptr;
}

bool CMainFrame::Create() {
    m_view = new CVellumView(this);
    setCentralWidget(m_view);

    m_options = LoadOptions(*m_settings);
    m_strLibraryPath = m_folders.data + kLibraryFileName;
    m_service = new CLibraryService(m_strLibraryPath, this);
    m_commands = new CCommandRegistry(this);
    m_frameCommands =
        new CFrameController(*m_commands, *this, *m_platform.shell, m_folders.files, this);
    m_frameCommands->SetWebpage(m_webpage);
    bool usable = true;
    if (const Outcome checked = m_service->CheckLibrary(); !checked.Ok()) {
        // Whatever was read ahead came from the library that failed the check. The read
        // has ended when this returns, so it holds no handle on the file about to be moved
        // aside.
        m_treeReadAhead.wait();
        m_treeReadAhead = {};
        OfferNewLibrary(checked.message);
        usable = m_service->CheckLibrary().Ok();
    }
    // The search index is checked and, where missing or out of date, built on a worker
    // thread; searches scan the table until it is complete. A library the user kept
    // although it cannot be used is never written.
    if (usable) {
        m_service->PrepareSearchIndex();
    }

    m_optionsCommands =
        new COptionsController(*m_commands, *this, *m_settings, m_platform.desktop.get(), this);
    ShowTrayIcon();
    if (m_platform.hotKey) {
        m_platform.hotKey->SetHandler([this] { ToggleShown(); });
    }
    // A key another program holds is said once, in the status bar, and kept.
    if (const QString problem = HotKeyProblem(RegisterShowHotKey(), m_options);
        !problem.isEmpty()) {
        m_startupNote = m_startupNote.isEmpty() ? problem : m_startupNote + u' ' + problem;
    }

    BuildActions();
    BuildToolBar();
    BuildStatusBar();
    BuildWorkspace();
    BuildMenu();
    m_maintenance = new CMaintenanceController(
        *m_commands, *m_service, m_folders, this,
        [this] {
            // A new library: its tree, no node chosen.
            m_pClassTree->LoadClassTree();
            UpdateCommandUi();
        },
        this);

    if (!restoreState(m_settings->value(QLatin1String(kBarLayoutKey)).toByteArray())) {
        // No usable saved layout: the positions just set stay.
    }
    statusBar()->setVisible(m_settings->value(QLatin1String(kStatusBarKey), true).toBool());

    {
        CSettingsFile file;
        file.Load(m_folders.data + kSettingsFileName);
        int dbId = m_options.dbId;
        file.ReadInt("System", "DbId", dbId);
        m_options.dbId = dbId;
    }

    // States follow what they read: the tab, the bars, the focus and every command run.
    // The tree and the list report their own changes to the controllers.
    // The registry is the receiver, not the frame: it goes first when the window is torn
    // down, and these connections with it, before the closing window hides its bars.
    CCommandRegistry* const commands = m_commands;
    const auto update = &CCommandRegistry::UpdateStates;
    connect(commands, &CCommandRegistry::Executed, commands, update);
    connect(m_wndTabs, &QTabWidget::currentChanged, commands, update);
    connect(m_pClassTree, &CClassTreeCtrl::SelectedNodeChanged, commands, update);
    connect(m_wndWorkspace, &QDockWidget::visibilityChanged, commands, update);
    connect(m_wndToolBar, &QToolBar::visibilityChanged, commands, update);
    connect(qApp, &QApplication::focusChanged, commands, update);
    statusBar()->installEventFilter(this);
    UpdateCommandUi();
    UpdateLockPanes();
    // Made long since; once the window stands, its files are all there.
    m_dataFilesMade.wait();
    return true;
}

void CMainFrame::OfferNewLibrary(const std::string& reason) {
    const QString path = QString::fromStdString(m_strLibraryPath);
    const QString question =
        QStringLiteral("The library file %1 cannot be used:\n%2\n\nThe file is left as it is. "
                       "Start a new, empty library? The unusable file is then kept beside it "
                       "under another name, to be loaded or repaired later.")
            .arg(path, QString::fromStdString(reason));
    const bool startNew =
        m_askNewLibrary
            ? m_askNewLibrary(question)
            : QMessageBox::warning(this, AppTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    if (!startNew) {
        return;
    }
    std::string keptAs;
    const Outcome outcome =
        m_service->StartNewLibrary(m_folders.files + kLibraryTemplateName, keptAs);
    if (!outcome.Ok()) {
        ShowFailure(this, QStringLiteral("A new library could not be started."), outcome.message);
        return;
    }
    // Said in the status bar once it exists, until the next prompt replaces it.
    m_startupNote =
        keptAs.empty()
            ? QStringLiteral("A new library was started")
            : QStringLiteral("A new library was started; the unusable file is kept as %1")
                  .arg(QString::fromStdString(keptAs));
}

void CMainFrame::SetWebpage(const QString& address) {
    m_webpage = address;
    if (m_frameCommands != nullptr) {
        m_frameCommands->SetWebpage(address);
    }
}

void CMainFrame::BuildActions() {
    m_commands->Build(this);
    for (const auto& [command, action] : m_commands->Actions()) {
        const CommandPrompt prompt = PromptOf(command);
        action->setStatusTip(Text(prompt.prompt));
        action->setToolTip(Text(prompt.tooltip));
        const char* iconName = ToolbarIconNameOf(command);
        if (iconName != nullptr) {
            action->setIcon(pictures::ToolbarIcon(QString::fromLatin1(iconName)));
        }
        // Only the commands of the menu's icon list show their picture there.
        action->setIconVisibleInMenu(MenuIconIndexOf(command) >= 0);
    }
}

void CMainFrame::BuildMenu() {
    QPalette palette = menuBar()->palette();
    palette.setColor(QPalette::Window, kMenuBackground);
    palette.setColor(QPalette::Base, kMenuBackground);
    const std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            menu->setPalette(palette);
            connect(menu, &QMenu::aboutToShow, m_commands, &CCommandRegistry::UpdateStates);
            for (const MenuEntry& e : entries) {
                if (!e.children.empty()) {
                    fill(menu->addMenu(QString::fromUtf8(e.text)), e.children);
                } else if (e.command == 0) {
                    menu->addSeparator();
                } else {
                    menu->addAction(Action(e.command));
                }
            }
        };
    for (const MenuEntry& popup : MainMenu()) {
        fill(menuBar()->addMenu(QString::fromUtf8(popup.text)), popup.children);
    }
}

void CMainFrame::BuildToolBar() {
    m_wndToolBar = new QToolBar(QStringLiteral("Standard Tool Bar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("StandardToolBar"));
    m_wndToolBar->setIconSize(QSize(24, 24));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_wndToolBar->toggleViewAction()->setVisible(false);
    for (int command : ToolbarButtons()) {
        if (command == 0) {
            m_wndToolBar->addSeparator();
        } else {
            m_wndToolBar->addAction(Action(command));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // The message pane falls back to the idle text whenever no prompt is shown.
    connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
        if (message.isEmpty()) {
            bar->showMessage(QString::fromLatin1(kIdlePrompt));
        }
    });
    bar->showMessage(m_startupNote.isEmpty() ? QString::fromLatin1(kIdlePrompt) : m_startupNote);
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QString::fromLatin1(names[i]));
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 12);
        bar->addPermanentWidget(pane);
        m_lockPanes[i] = pane;
    }
}

void CMainFrame::UpdateLockPanes() {
    const ILockKeys* keys = m_platform.lockKeys.get();
    if (keys == nullptr) {
        return;
    }
    const bool on[3] = {keys->CapsLock(), keys->NumLock(), keys->ScrollLock()};
    const char* names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        const QString text = on[i] ? QString::fromLatin1(names[i]) : QString();
        if (m_lockPanes[i]->text() != text) {
            m_lockPanes[i]->setText(text);
        }
    }
}

void CMainFrame::BuildWorkspace() {
    m_wndWorkspace = new QDockWidget(QStringLiteral("Workspace"), this);
    m_wndWorkspace->setObjectName(QStringLiteral("Workspace"));
    m_wndWorkspace->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_wndWorkspace->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                                QDockWidget::DockWidgetClosable);
    m_wndWorkspace->toggleViewAction()->setVisible(false);

    m_wndTabs = new CCoolTabCtrl(m_wndWorkspace);
    m_wndTabs->setObjectName(QStringLiteral("WorkspaceTabs"));

    m_directoryPage = new CDirectoryPage(m_wndTabs);
    m_wndTabs->addTab(m_directoryPage, pictures::Icon(QStringLiteral("directory")),
                      QStringLiteral("Directory"));
    m_pClassTree = m_directoryPage->Tree();
    m_pClassTree->SetService(m_service);
    LoadClassTree();
    m_treeCommands = new CClassTreeController(*m_commands, m_pClassTree, m_wndTabs, this);

    const std::string settingsPath = m_folders.data + kSettingsFileName;
    m_findPanel = new CFindPanel(*m_service, settingsPath, m_wndTabs);
    m_findPanel->FillFromLibrary();
    m_wndTabs->addTab(m_findPanel, pictures::Icon(QStringLiteral("find")), QStringLiteral("Index"));

    connect(m_service, &CLibraryService::ClassTreeSaved, m_findPanel,
            [this](const std::string& text) { m_findPanel->FillFromText(text); });

    m_searchPanel = new CSearchPanel(*m_service, settingsPath, m_wndTabs);
    m_wndTabs->addTab(m_searchPanel, pictures::Icon(QStringLiteral("search")),
                      QStringLiteral("Search"));

    m_wndBookmarks = new CBookmarkListCtrl(m_wndTabs);
    m_wndTabs->addTab(m_wndBookmarks, pictures::Icon(QStringLiteral("bookmark")),
                      QStringLiteral("Bookmark"));
    {
        std::vector<BookRecord> bookmarks;
        // A library that cannot be read leaves the list empty; the log says why.
        if (m_service->LoadBookmarks(bookmarks).Ok()) {
            m_wndBookmarks->ShowBookmarks(bookmarks);
        }
    }
    m_bookmarkCommands =
        new CBookmarkController(*m_commands, m_wndBookmarks, m_wndTabs, *m_service, this);

    m_wndTabs->SetActivePage(std::max(m_wndTabs->GetActivePage(), 0));
    m_wndWorkspace->setWidget(m_wndTabs);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndWorkspace);
    // 230 pixels, or as wide as the four tabs need with the desktop's font.
    resizeDocks({m_wndWorkspace}, {std::max(230, m_wndTabs->tabBar()->sizeHint().width() + 4)},
                Qt::Horizontal);

    // Keys typed in the workspace pages belong to those pages: no accelerator sees them.
    // Watched application-wide, so that editors opened later inside the pages count too.
    qApp->installEventFilter(this);
}

void CMainFrame::LoadClassTree() {
    if (m_treeReadAhead.valid()) {
        m_pClassTree->LoadClassTree(m_treeReadAhead.get());
    } else {
        m_pClassTree->LoadClassTree();
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == statusBar()) {
            UpdateCommandUi();
        }
        break;
    case QEvent::KeyRelease: {
        // The lock-key panes follow the keys themselves, and are read again whenever the
        // window comes back to the front; nothing polls the keyboard.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock) {
            UpdateLockPanes();
        }
        break;
    }
    case QEvent::WindowActivate:
        if (watched == this) {
            UpdateLockPanes();
        }
        break;
    default:
        break;
    }
    const auto* widget =
        event->type() == QEvent::ShortcutOverride ? qobject_cast<QWidget*>(watched) : nullptr;
    if (widget != nullptr && m_wndWorkspace != nullptr &&
        (widget == m_wndWorkspace || m_wndWorkspace->isAncestorOf(widget))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt combinations still open the menus, as they do from any window.
        if (!(key->modifiers() & Qt::AltModifier) && key->key() != Qt::Key_Alt) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction* CMainFrame::Action(int command) const {
    return m_commands != nullptr ? m_commands->Action(command) : nullptr;
}

void CMainFrame::UpdateCommandUi() {
    if (m_commands != nullptr) {
        m_commands->UpdateStates();
    }
}

bool CMainFrame::Execute(int command) {
    return m_commands->Execute(command);
}

void CMainFrame::AttachLinkList(CLinkListCtrl* list) {
    m_pLinkList = list;
    list->SetService(m_service);
    // A command that reads or changes the links shown sees every row of the item, never a
    // list half filled. These touch no row.
    m_commands->SetBeforeCommand([list](int command) {
        static constexpr int kRowless[] = {ID_APP_ABOUT,      ID_APP_EXIT,       ID_HELP,
                                           ID_HELP_WEBPAGE,   ID_VIEW_OPTIONS,   ID_VIEW_STATUS_BAR,
                                           ID_VIEW_TOOLBAR,   ID_VIEW_WORKSPACE, ID_FILE_NEW_CLASS,
                                           ID_FILE_NEW_ITEM,  ID_TREE_RENAME,    ID_FILE_SEARCH,
                                           ID_EDIT_LIST_INFO, ID_BOOKMARK_LOAD,  ID_BOOKMARK_DELETE,
                                           ID_UNUSED_CTRL_M,  ID_LIB_CHECK_LINKS};
        if (std::find(std::begin(kRowless), std::end(kRowless), command) == std::end(kRowless)) {
            list->FinishLoading();
        }
    });
    const auto selectedItem = [this]() -> std::optional<std::int32_t> {
        if (m_pClassTree->SelectedNodeKind() != NodeKind::Item) {
            return std::nullopt;
        }
        return m_pClassTree->SelectedItemId();
    };
    m_addLinks = new CAddLinksController(*m_commands, selectedItem, this, list, *m_service, this);
    m_linkEdits = new CLinkEditController(*m_commands, list, *m_service, selectedItem, this);
    m_export = new CExportController(
        *m_commands, list,
        [this] {
            const QTreeWidgetItem* node = m_pClassTree->currentItem();
            return node != nullptr ? CClassTreeCtrl::NameOf(node) : std::string();
        },
        this, this);
    m_linkedFiles = new CLinkedFileController(*m_commands, list, *m_service, *m_platform.shell,
                                              m_platform.fileSystems.get(), selectedItem, this);
    m_linkHealth = new CLinkHealthController(
        *m_commands, list, *m_service, this,
        [this](const QString& status) { statusBar()->showMessage(status); }, this);
    // While a cell is edited, the tree does not reload the list.
    const auto cellEditing = [this, list] { m_bCellEditing = list->ActiveEdit() != nullptr; };
    connect(list, &CLinkListCtrl::CellEditStarted, this, cellEditing);
    connect(list, &CLinkListCtrl::CellEditEnded, this, cellEditing);
    m_listCommands = new CLinkListController(
        *m_commands, list, *m_platform.shell, [this] { return m_bCellEditing; }, this);
    m_bookmarkCommands->SetLinkList(list);
    // The tree announces its selection; the list follows it, except while a node is dragged.
    connect(m_pClassTree, &CClassTreeCtrl::SelectedNodeChanged, m_listCommands,
            &CLinkListController::OnNodeSelected);
    connect(m_pClassTree, &CDragTreeCtrl::DragBusyChanged, list,
            [list](bool busy) { list->SetBusy(busy); });
    // Links dragged onto an item move there; files dragged in are linked to an item.
    connect(m_pClassTree, &CClassTreeCtrl::LinksDropped, m_linkEdits,
            &CLinkEditController::MoveLinksOnto);
    connect(m_pClassTree, &CClassTreeCtrl::FilesDropped, m_addLinks,
            &CAddLinksController::AddDroppedFiles);
    list->SetFileDropRule([selectedItem] { return selectedItem().has_value(); });
    connect(list, &CLinkListCtrl::FilesDropped, m_addLinks,
            [this, selectedItem](const QByteArray& uris) {
                if (const std::optional<std::int32_t> item = selectedItem()) {
                    m_addLinks->AddDroppedFiles(uris, *item);
                }
            });
    // The search pages show what they find in the list, and never touch the tree.
    m_searchPanel->SetLinkList(list);
    // The count found is said until the list shows an item's links again.
    auto found = std::make_shared<QString>();
    connect(m_searchPanel, &CSearchPanel::SearchDone, this, [this, found](int rows) {
        *found = rows == 1 ? QStringLiteral("1 link found")
                           : QStringLiteral("%1 links found").arg(QLocale().toString(rows));
        statusBar()->showMessage(*found);
    });
    connect(list, &CLinkListCtrl::ItemLoadStarted, this, [this, found] {
        if (!found->isEmpty() && statusBar()->currentMessage() == *found) {
            statusBar()->clearMessage();
        }
        found->clear();
    });
    connect(m_findPanel, &CFindPanel::ItemLinksWanted, list,
            [list](std::int32_t itemId) { list->LoadNodeLinks(itemId, -1); });
    m_pClassTree->SelectRoot();
    UpdateCommandUi();
}

qint32 CMainFrame::OnAddFiles(const QByteArray& text) {
    if (m_addingPicked || m_addLinks == nullptr) {
        return kAddFilesBusy; // the sender asks again once this one is done
    }
    const QScopedValueRollback<bool> busy(m_addingPicked, true);
    ShowInFront();
    m_addLinks->AddPickedPaths(
        text, [this](const std::string& name) -> std::optional<std::int32_t> {
            // A new item under the root, named after the folder when that name can be held.
            m_pClassTree->SelectRoot();
            m_pClassTree->OnNewItem();
            if (m_pClassTree->SelectedNodeKind() != NodeKind::Item) {
                return std::nullopt; // the tree could not be stored; the user was told
            }
            if (!name.empty()) {
                m_pClassTree->NameSelected(name);
            }
            return m_pClassTree->SelectedItemId();
        });
    return 0;
}

void CMainFrame::ShowInFront() {
    // A window unmapped or iconified behind Qt's back still counts as visible to Qt; hiding
    // it first makes the show below map it again.
    if (windowHandle() == nullptr || !windowHandle()->isExposed()) {
        hide();
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    showMaximized();
    raise();
    activateWindow();
}

void CMainFrame::ToggleShown() {
    if (isVisible() && !isMinimized()) {
        hide();
    } else {
        ShowInFront();
    }
}

HotKeyResult CMainFrame::RegisterShowHotKey() {
    if (!m_platform.hotKey) {
        m_hotKeyResult = HotKeyResult::Unsupported;
        return m_hotKeyResult;
    }
    const std::optional<HotKeyCombination> combination = HotKeyOf(m_options);
    if (!combination) {
        // A stored letter outside "A" … "Z" names no key: none is grabbed.
        m_platform.hotKey->Unregister();
        m_hotKeyResult = HotKeyResult::Ok;
        return m_hotKeyResult;
    }
    m_hotKeyResult = m_platform.hotKey->Register(combination->modifiers, combination->key);
    return m_hotKeyResult;
}

void CMainFrame::ShowTrayIcon() {
    ITrayIcon* tray = m_platform.tray.get();
    // Without a notification area there is no icon, and nothing ever hides the window.
    if (tray == nullptr || !tray->IsAvailable()) {
        return;
    }
    tray->SetActivatedHandler([this] { ToggleShown(); });
    tray->Show(pictures::ProgramIcon(), QStringLiteral("Ostrel"));
    m_trayShown = true;
}

void CMainFrame::LeaveDesktop() {
    if (m_platform.hotKey) {
        m_platform.hotKey->Unregister();
        m_platform.hotKey->SetHandler({});
    }
    if (m_trayShown) {
        m_platform.tray->Hide();
        m_platform.tray->SetActivatedHandler({});
        m_trayShown = false;
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayShown) {
        // Minimising puts the window into the notification area. It is hidden once the
        // state change is through, and only if it is still minimised then.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized() && m_trayShown) {
                    hide();
                }
            },
            Qt::QueuedConnection);
    }
}

void CMainFrame::setVisible(bool visible) {
    if (!visible) {
        HideFloatingBars();
    }
    QMainWindow::setVisible(visible);
    if (visible) {
        ShowFloatingBars();
    }
}

bool CMainFrame::IsHiddenWithFrame(const QWidget* bar) const {
    return std::any_of(m_barsHiddenWithFrame.begin(), m_barsHiddenWithFrame.end(),
                       [bar](const QPointer<QWidget>& hidden) { return hidden == bar; });
}

void CMainFrame::HideFloatingBars() {
    std::vector<QWidget*> floating;
    for (QWidget* bar : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* dock = qobject_cast<const QDockWidget*>(bar);
        const auto* tools = qobject_cast<const QToolBar*>(bar);
        if (((dock != nullptr && dock->isFloating()) ||
             (tools != nullptr && tools->isFloating())) &&
            bar->isVisible()) {
            floating.push_back(bar);
        }
    }
    if (floating.empty()) {
        return;
    }
    // Hiding a bar changes the layout; the one kept at exit is the layout the user made.
    if (m_barsHiddenWithFrame.empty()) {
        m_layoutBeforeHiding = saveState();
    }
    for (QWidget* bar : floating) {
        m_barsHiddenWithFrame.emplace_back(bar);
        bar->hide();
    }
}

void CMainFrame::ShowFloatingBars() {
    // Shown after the window, so that they stay in front of it.
    for (const QPointer<QWidget>& bar : m_barsHiddenWithFrame) {
        if (bar != nullptr) {
            bar->show();
            bar->raise();
        }
    }
    m_barsHiddenWithFrame.clear();
    m_layoutBeforeHiding.clear();
}

void CMainFrame::SaveBarLayout() {
    m_settings->setValue(QLatin1String(kBarLayoutKey),
                         m_barsHiddenWithFrame.empty() ? saveState() : m_layoutBeforeHiding);
    m_settings->setValue(QLatin1String(kStatusBarKey), !statusBar()->isHidden());
    m_settings->sync();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveBarLayout();
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        // The program ends with its window: the icon and the key go with it.
        LeaveDesktop();
    }
}
