#include "shell/MainFrame.h"

#include "links/LinkListCtrl.h"
#include "platform/LockKeys.h"
#include "search/FindPanel.h"
#include "search/SearchPanel.h"
#include "settings/SettingsFile.h"
#include "shell/AboutDlg.h"
#include "shell/CommandTable.h"
#include "shell/VellumView.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "tree/BookmarkListCtrl.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/DirectoryPage.h"
#include "ui/CommandIds.h"
#include "ui/CoolTabCtrl.h"
#include "ui/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

namespace {

constexpr const char* kBarLayoutKey = "LibToolBar";
const QColor kMenuBackground(227, 224, 219);

QString Text(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

CMainFrame::CMainFrame(std::string programFolder, std::shared_ptr<QSettings> settings,
                       std::unique_ptr<ILockKeys> lockKeys)
    : m_folder(std::move(programFolder)), m_settings(std::move(settings)),
      m_lockKeys(std::move(lockKeys)) {
    // The settings database and the second library are made before the window exists.
    ProvisionSettingsDatabase(m_folder);
    CompleteDbPaths(m_folder);
    setWindowIcon(pictures::ProgramIcon());
    setObjectName(QStringLiteral("MainFrame"));
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create() {
    m_view = new CVellumView(this);
    setCentralWidget(m_view);

    m_options = LoadOptions(*m_settings);

    BuildActions();
    BuildToolBar();
    BuildStatusBar();
    m_strLibraryPath = m_folder + kLibraryFileName;
    BuildWorkspace();
    RegisterHandlers();
    BuildMenu();

    if (!restoreState(m_settings->value(QLatin1String(kBarLayoutKey)).toByteArray())) {
        // No usable saved layout: the positions just set stay.
    }

    {
        CSettingsFile file;
        file.Load(m_folder + kSettingsFileName);
        int dbId = m_options.dbId;
        file.ReadInt("System", "DbId", dbId);
        m_options.dbId = dbId;
    }

    // The framework's idle-time updating of the toolbar and the lock-key panes.
    auto* idle = new QTimer(this);
    idle->setInterval(250);
    connect(idle, &QTimer::timeout, this, [this] {
        UpdateCommandUi();
        UpdateLockPanes();
    });
    idle->start();
    UpdateCommandUi();
    UpdateLockPanes();
    return true;
}

void CMainFrame::BuildActions() {
    const std::function<void(const std::vector<MenuEntry>&)> add =
        [&](const std::vector<MenuEntry>& entries) {
            for (const MenuEntry& e : entries) {
                if (!e.children.empty()) {
                    add(e.children);
                    continue;
                }
                if (e.command == 0) {
                    continue;
                }
                auto* action = new QAction(QString::fromUtf8(e.text), this);
                const CommandPrompt prompt = PromptOf(e.command);
                action->setStatusTip(Text(prompt.prompt));
                action->setToolTip(Text(prompt.tooltip));
                const char* iconName = ToolbarIconNameOf(e.command);
                if (iconName != nullptr) {
                    action->setIcon(pictures::ToolbarIcon(QString::fromLatin1(iconName)));
                }
                // Only the commands of the menu's icon list show their picture there.
                action->setIconVisibleInMenu(MenuIconIndexOf(e.command) >= 0);
                const int command = e.command;
                connect(action, &QAction::triggered, this, [this, command] { Execute(command); });
                m_actions[command] = action;
            }
        };
    add(MainMenu());
    for (int checkable :
         {ID_VIEW_TOOLBAR, ID_VIEW_WORKSPACE, ID_VIEW_STATUS_BAR, ID_EDIT_LIST_INFO}) {
        m_actions[checkable]->setCheckable(true);
    }

    for (const Accelerator& a : Accelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(a.key)), this);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = a.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            UpdateCommandUi();
            Execute(command);
        });
    }
}

void CMainFrame::BuildMenu() {
    QPalette palette = menuBar()->palette();
    palette.setColor(QPalette::Window, kMenuBackground);
    palette.setColor(QPalette::Base, kMenuBackground);
    const std::function<void(QMenu*, const std::vector<MenuEntry>&)> fill =
        [&](QMenu* menu, const std::vector<MenuEntry>& entries) {
            menu->setPalette(palette);
            connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
            for (const MenuEntry& e : entries) {
                if (!e.children.empty()) {
                    fill(menu->addMenu(QString::fromUtf8(e.text)), e.children);
                } else if (e.command == 0) {
                    menu->addSeparator();
                } else {
                    menu->addAction(m_actions.at(e.command));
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
            m_wndToolBar->addAction(m_actions.at(command));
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
    bar->showMessage(QString::fromLatin1(kIdlePrompt));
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
    if (!m_lockKeys) {
        return;
    }
    const bool on[3] = {m_lockKeys->CapsLock(), m_lockKeys->NumLock(), m_lockKeys->ScrollLock()};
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
    m_pClassTree->SetLibraryPath(m_strLibraryPath);
    m_pClassTree->SetCellEditingQuery([this] { return m_bCellEditing; });
    m_pClassTree->SetCommandHandler(ID_FILE_SEARCH, [this] { m_wndTabs->SetActivePage(2); });
    m_pClassTree->LoadClassTree(m_strLibraryPath);

    m_findPanel = new CFindPanel(m_wndTabs);
    m_wndTabs->addTab(m_findPanel, pictures::Icon(QStringLiteral("find")), QStringLiteral("Index"));

    connect(m_pClassTree, &CClassTreeCtrl::ClassTreeSaved, m_findPanel,
            [this](const std::string& text) { m_findPanel->FillFromText(text); });

    m_searchPanel = new CSearchPanel(m_wndTabs);
    m_wndTabs->addTab(m_searchPanel, pictures::Icon(QStringLiteral("search")),
                      QStringLiteral("Search"));

    m_wndBookmarks = new CBookmarkListCtrl(m_wndTabs);
    m_wndTabs->addTab(m_wndBookmarks, pictures::Icon(QStringLiteral("bookmark")),
                      QStringLiteral("Bookmark"));
    m_wndBookmarks->LoadBookmarks(m_strLibraryPath);

    m_wndTabs->SetActivePage(std::max(m_wndTabs->GetActivePage(), 0));
    m_wndWorkspace->setWidget(m_wndTabs);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndWorkspace);
    // 230 pixels, or as wide as the four tabs need with the desktop's font.
    resizeDocks({m_wndWorkspace}, {std::max(230, m_wndTabs->tabBar()->sizeHint().width() + 4)},
                Qt::Horizontal);

    // Keys typed in the workspace pages belong to those pages: no accelerator sees them.
    // Watched application-wide, so that editors opened later inside the pages count too.
    qApp->installEventFilter(this);
    connect(m_wndTabs, &QTabWidget::currentChanged, this, &CMainFrame::UpdateCommandUi);
    connect(m_pClassTree, &CClassTreeCtrl::SelectedNodeChanged, this, &CMainFrame::UpdateCommandUi);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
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

void CMainFrame::RegisterHandlers() {
    const auto classCommandEnabled = [this] {
        const NodeKind kind = m_pClassTree->SelectedNodeKind();
        return m_wndTabs->GetActivePage() == 0 &&
               (kind == NodeKind::Root || kind == NodeKind::Class);
    };
    m_handlers[ID_FILE_NEW_CLASS] = [this] {
        m_pClassTree->OnNewClass();
        m_wndTabs->SetActivePage(0);
    };
    m_enableRules[ID_FILE_NEW_CLASS] = classCommandEnabled;
    m_handlers[ID_FILE_NEW_ITEM] = [this] {
        m_pClassTree->OnNewItem();
        m_wndTabs->SetActivePage(0);
    };
    m_enableRules[ID_FILE_NEW_ITEM] = classCommandEnabled;
    m_handlers[ID_FILE_ADD_FROM_FILES] = [this] { m_pClassTree->OnAddLinkFromFiles(); };
    m_handlers[ID_FILE_ADD_FROM_FOLDER] = [this] { m_pClassTree->OnAddLinkFromFolder(); };
    // The link commands follow the link list's rules once their work is there; commands
    // that need the list do nothing before it is attached.
    for (int command :
         {ID_FILE_ADD_FROM_FILES, ID_FILE_ADD_FROM_FOLDER, ID_FILE_OPEN_FILE, ID_FILE_GO_TO_FOLDER,
          ID_FILE_MOVE_TO, ID_FILE_COPY_TO, ID_FILE_DELETE_FILES, ID_EDIT_CUT_LINK,
          ID_EDIT_PASTE_LINK, ID_EDIT_DELETE_LINK, ID_EDIT_CREATE_HTML, ID_EDIT_ADD_TO_BOOKMARK,
          ID_EDIT_MOVE_UP, ID_EDIT_MOVE_DOWN, ID_EDIT_MOVE_TO_TOP}) {
        m_enableRules[command] = [this, command] {
            return m_pLinkList != nullptr && m_pLinkList->IsCommandEnabled(command, false);
        };
    }
    m_handlers[ID_FILE_SEARCH] = [this] { m_wndTabs->SetActivePage(2); };
    m_handlers[ID_EDIT_BOOKMARK] = [this] { m_wndTabs->SetActivePage(3); };
    m_handlers[ID_VIEW_WORKSPACE] = [this] {
        m_wndWorkspace->setVisible(!m_wndWorkspace->isVisible());
    };
    m_checkRules[ID_VIEW_WORKSPACE] = [this] { return m_wndWorkspace->isVisible(); };
    m_handlers[ID_VIEW_TOOLBAR] = [this] { m_wndToolBar->setVisible(!m_wndToolBar->isVisible()); };
    m_checkRules[ID_VIEW_TOOLBAR] = [this] { return m_wndToolBar->isVisible(); };
    m_handlers[ID_VIEW_STATUS_BAR] = [this] { statusBar()->setVisible(!statusBar()->isVisible()); };
    m_checkRules[ID_VIEW_STATUS_BAR] = [this] { return statusBar()->isVisible(); };
    m_handlers[ID_HELP] = [this] {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(m_folder) + QStringLiteral("Help.htm")));
    };
    m_handlers[ID_HELP_WEBPAGE] = [this] { QDesktopServices::openUrl(QUrl(m_webpage)); };
    m_handlers[ID_APP_ABOUT] = [this] {
        CAboutDlg dialog(m_webpage, this);
        dialog.exec();
    };
    m_handlers[ID_APP_EXIT] = [this] { close(); };
}

QAction* CMainFrame::Action(int command) const {
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandUi() {
    for (auto& [command, action] : m_actions) {
        const auto handler = m_handlers.find(command);
        bool enabled = handler != m_handlers.end();
        if (enabled) {
            const auto rule = m_enableRules.find(command);
            enabled = rule == m_enableRules.end() || rule->second();
        }
        if (action->isEnabled() != enabled) {
            action->setEnabled(enabled);
        }
        const auto check = m_checkRules.find(command);
        if (check != m_checkRules.end() && action->isChecked() != check->second()) {
            action->setChecked(check->second());
        }
    }
}

void CMainFrame::Execute(int command) {
    const auto handler = m_handlers.find(command);
    const QAction* action = Action(command);
    if (handler == m_handlers.end() || (action != nullptr && !action->isEnabled())) {
        return;
    }
    handler->second();
    UpdateCommandUi();
}

void CMainFrame::AttachLinkList(CLinkListCtrl* list) {
    m_pLinkList = list;
    list->SetLibraryPath(m_strLibraryPath);
    list->SetItemSelectedQuery(
        [this] { return m_pClassTree->SelectedNodeKind() == NodeKind::Item; });
    list->SetCommandHandler(ID_FILE_ADD_FROM_FILES, [this] { m_pClassTree->OnAddLinkFromFiles(); });
    list->SetCommandHandler(ID_FILE_ADD_FROM_FOLDER,
                            [this] { m_pClassTree->OnAddLinkFromFolder(); });
    if (m_pClassTree != nullptr) {
        m_pClassTree->SetLinkList(list);
        m_pClassTree->SelectRoot();
    }
    UpdateCommandUi();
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

void CMainFrame::SaveBarLayout() {
    m_settings->setValue(QLatin1String(kBarLayoutKey), saveState());
    m_settings->sync();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveBarLayout();
    QMainWindow::closeEvent(event);
}
