#pragma once

#include "platform/LockKeys.h"
#include "shell/OptionsRecord.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>

class CBookmarkListCtrl;
class CClassTreeCtrl;
class CCoolTabCtrl;
class CDirectoryPage;
class CFindPanel;
class CLinkListCtrl;
class CSearchPanel;
class CVellumView;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QSettings;
class QShortcut;
class QToolBar;

// The program's main window: toolbar, status bar, the "Workspace" bar with its four tabs,
// and the main view with the link list. It owns the command table: every menu item,
// toolbar button and accelerator reaches Execute(), and UpdateCommandUi() enables each
// command by its rule. A command without a handler stays disabled.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // programFolder ends in "/"; settings is the per-user group the frame keeps its
    // options and bar layout in.
    CMainFrame(std::string programFolder, std::shared_ptr<QSettings> settings,
               std::unique_ptr<ILockKeys> lockKeys);
    ~CMainFrame() override;

    // Builds the window. False when a part it cannot do without failed.
    bool Create();

    // Shows the window maximized and in front (a second start, the hot key).
    void ShowInFront();
    // Called by the view when it is first shown.
    void AttachLinkList(CLinkListCtrl* list);

    void Execute(int command);
    void UpdateCommandUi();
    QAction* Action(int command) const;
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QDockWidget* Workspace() const { return m_wndWorkspace; }
    CCoolTabCtrl* Tabs() const { return m_wndTabs; }
    CBookmarkListCtrl* Bookmarks() const { return m_wndBookmarks; }
    QLabel* LockPane(int index) const { return m_lockPanes[index]; }

    void SetWebpage(const QString& address) { m_webpage = address; }

    std::string m_strLibraryPath;
    CClassTreeCtrl* m_pClassTree = nullptr;
    CLinkListCtrl* m_pLinkList = nullptr;
    bool m_bCellEditing = false;
    OptionsRecord m_options;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildWorkspace();
    void RegisterHandlers();
    void UpdateLockPanes();
    void SaveBarLayout();

    std::string m_folder;
    std::shared_ptr<QSettings> m_settings;
    std::unique_ptr<ILockKeys> m_lockKeys;
    QString m_webpage;

    CVellumView* m_view = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QDockWidget* m_wndWorkspace = nullptr;
    CCoolTabCtrl* m_wndTabs = nullptr;
    CDirectoryPage* m_directoryPage = nullptr;
    CFindPanel* m_findPanel = nullptr;
    CSearchPanel* m_searchPanel = nullptr;
    CBookmarkListCtrl* m_wndBookmarks = nullptr;
    QLabel* m_lockPanes[3] = {};

    std::map<int, QAction*> m_actions; // shared by the menu and the toolbar
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::function<bool()>> m_enableRules;
    std::map<int, std::function<bool()>> m_checkRules;
};
