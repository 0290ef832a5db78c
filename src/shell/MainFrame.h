#pragma once

#include "platform/GlobalHotKey.h"
#include "platform/ProgramFolder.h"
#include "shell/OptionsRecord.h"
#include "tree/ClassTreeCtrl.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class CAddLinksController;
class CBookmarkController;
class CBookmarkListCtrl;
class CClassTreeController;
class CClassTreeCtrl;
class CCommandRegistry;
class CCoolTabCtrl;
class CDirectoryPage;
class CExportController;
class CFindPanel;
class CFrameController;
class CLibraryService;
class CLinkEditController;
class CLinkListController;
class CMaintenanceController;
class COptionsController;
class CLinkListCtrl;
class CLinkedFileController;
class CLinkHealthController;
class CSearchPanel;
class CVellumView;
struct CPlatform;
class QAction;
class QDockWidget;
class QLabel;
class QSettings;
class QToolBar;

// The program's main window: toolbar, status bar, the "Workspace" bar with its four tabs,
// and the main view with the link list. It builds the widgets, the library service, the
// command registry and the feature controllers, and wires them: widgets announce what
// changed by signals, and the registry's states are brought up to date then (never on a
// timer).
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // folders says where the data lives and where the program's own files are; settings
    // is the per-user group the frame keeps its
    // options and bar layout in; platform holds the desktop facilities and outlives the
    // frame.
    CMainFrame(ProgramFolders folders, std::shared_ptr<QSettings> settings, CPlatform& platform);
    ~CMainFrame() override;

    // Builds the window. False when a part it cannot do without failed. A library file
    // that cannot be used is named to the user with the reason, and replaced by a new
    // one only when the user says so (the old file is kept under another name).
    bool Create();

    // Asks whether to start a new library in place of an unusable one; the default asks
    // in a message box. Set before Create.
    using LibraryQuestion = std::function<bool(const QString& question)>;
    void SetUnusableLibraryQuestion(LibraryQuestion ask) { m_askNewLibrary = std::move(ask); }

    // Shows the window maximized and in front (a second start, the hot key).
    void ShowInFront();
    // Another program (the file manager's entry) sent paths to link: the form, then a new
    // item under the root named after the first path's folder, holding the links. The
    // answer: 0 when handled, kAddFilesBusy while the form of an earlier request is open.
    static constexpr qint32 kAddFilesBusy = 2;
    qint32 OnAddFiles(const QByteArray& text);
    // The hot key and the notification-area icon: a shown window is hidden, even when
    // other windows cover it; a hidden (or minimised) one is shown maximized in front.
    void ToggleShown();
    // Registers the hot key of m_options, replacing the one registered before.
    HotKeyResult RegisterShowHotKey();
    HotKeyResult LastHotKeyResult() const { return m_hotKeyResult; }
    // Whether the program's icon is in a notification area, from where a hidden window
    // can be brought back.
    bool HasTrayIcon() const { return m_trayShown; }
    // The Minimize option hides the window at start, but only when the icon can bring it
    // back.
    bool StartsHidden() const { return m_options.minimize && m_trayShown; }
    // Called by the view when it is first shown.
    void AttachLinkList(CLinkListCtrl* list);

    // Runs a command as the main menu would; false when it is disabled.
    bool Execute(int command);
    // Brings every command's enabled and checked state up to date.
    void UpdateCommandUi();
    QAction* Action(int command) const;
    CCommandRegistry& Commands() const { return *m_commands; }
    CLibraryService& Library() const { return *m_service; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QDockWidget* Workspace() const { return m_wndWorkspace; }
    CCoolTabCtrl* Tabs() const { return m_wndTabs; }
    CBookmarkListCtrl* Bookmarks() const { return m_wndBookmarks; }
    CAddLinksController* AddLinks() const { return m_addLinks; }
    CLinkEditController* LinkEdits() const { return m_linkEdits; }
    CExportController* Export() const { return m_export; }
    CMaintenanceController* Maintenance() const { return m_maintenance; }
    CLinkedFileController* LinkedFiles() const { return m_linkedFiles; }
    CLinkHealthController* LinkHealth() const { return m_linkHealth; }
    COptionsController* OptionsCommands() const { return m_optionsCommands; }
    QLabel* LockPane(int index) const { return m_lockPanes[index]; }
    // Floating bars go and come back with the window.
    void setVisible(bool visible) override;
    // Whether a floating bar is hidden only because the window is.
    bool IsHiddenWithFrame(const QWidget* bar) const;

    void SetWebpage(const QString& address);

    std::string m_strLibraryPath;
    CClassTreeCtrl* m_pClassTree = nullptr;
    CLinkListCtrl* m_pLinkList = nullptr;
    bool m_addingPicked = false; // a request of another program is being handled
    bool m_bCellEditing = false;
    OptionsRecord m_options;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildWorkspace();
    void UpdateLockPanes();
    void SaveBarLayout();
    void HideFloatingBars();
    void ShowFloatingBars();
    void OfferNewLibrary(const std::string& reason);
    // The class tree as read ahead while the window is built, or read now.
    void LoadClassTree();
    void ShowTrayIcon();
    void LeaveDesktop();

    ProgramFolders m_folders;
    std::shared_ptr<QSettings> m_settings;
    CPlatform& m_platform;
    QString m_webpage;
    LibraryQuestion m_askNewLibrary;
    QString m_startupNote;
    // The class tree, read on another thread from the moment the frame is made; taken once.
    std::future<PreparedClassTree> m_treeReadAhead;
    // The settings database and the second library, made on another thread as the frame
    // is made; nothing of the window reads them. Waited for at the end of Create.
    std::future<void> m_dataFilesMade;
    HotKeyResult m_hotKeyResult = HotKeyResult::Ok;
    bool m_trayShown = false;
    // The floating bars hidden with the window, and the bar layout as it was before.
    std::vector<QPointer<QWidget>> m_barsHiddenWithFrame;
    QByteArray m_layoutBeforeHiding;

    CLibraryService* m_service = nullptr;
    CCommandRegistry* m_commands = nullptr;
    CFrameController* m_frameCommands = nullptr;
    CClassTreeController* m_treeCommands = nullptr;
    CAddLinksController* m_addLinks = nullptr;
    CLinkListController* m_listCommands = nullptr;
    CLinkEditController* m_linkEdits = nullptr;
    CExportController* m_export = nullptr;
    CMaintenanceController* m_maintenance = nullptr;
    CLinkedFileController* m_linkedFiles = nullptr;
    CLinkHealthController* m_linkHealth = nullptr;
    CBookmarkController* m_bookmarkCommands = nullptr;
    COptionsController* m_optionsCommands = nullptr;

    CVellumView* m_view = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QDockWidget* m_wndWorkspace = nullptr;
    CCoolTabCtrl* m_wndTabs = nullptr;
    CDirectoryPage* m_directoryPage = nullptr;
    CFindPanel* m_findPanel = nullptr;
    CSearchPanel* m_searchPanel = nullptr;
    CBookmarkListCtrl* m_wndBookmarks = nullptr;
    QLabel* m_lockPanes[3] = {};
};
