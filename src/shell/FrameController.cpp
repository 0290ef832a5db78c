/*
 * Installs the handlers for the main window's own commands on the registry. Each handler captures
 * this controller, so the controller must stay alive while the registry can run them. The web
 * address stays empty until SetWebpage is called.
 */
#include "shell/FrameController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "platform/DesktopShell.h"
#include "shell/AboutDlg.h"
#include "shell/MainFrame.h"
#include "ui/CoolTabCtrl.h"

#include <QDockWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace {
// These are page indexes in the workspace tabs, which the frame adds as Directory, Index, Search
// and Bookmark, in that order.
constexpr int kSearchTab = 2;
constexpr int kBookmarkTab = 3;
} // namespace

CFrameController::CFrameController(CCommandRegistry& registry, CMainFrame& frame,
                                   IDesktopShell& shell, std::string filesFolder, QObject* parent)
    : QObject(parent), m_frame(frame), m_shell(shell), m_filesFolder(std::move(filesFolder)) {
    // The first part of each handler runs the command; the View bars below also give a third part,
    // the check-mark test.
    registry.SetHandler(ID_FILE_SEARCH,
                        {[this] { m_frame.Tabs()->SetActivePage(kSearchTab); }, {}, {}});
    registry.SetHandler(ID_EDIT_BOOKMARK,
                        {[this] { m_frame.Tabs()->SetActivePage(kBookmarkTab); }, {}, {}});

    // A bar counts as shown when the window would show it: while the window itself is
    // hidden (in the notification area) its bars keep their check marks, floating ones
    // included, which are hidden with it.
    const auto shown = [this](QWidget* bar) {
        return !bar->isHidden() || m_frame.IsHiddenWithFrame(bar);
    };
    registry.SetHandler(ID_VIEW_WORKSPACE, {[this] {
                                                QDockWidget* bar = m_frame.Workspace();
                                                // This tests the bar's own hidden flag rather than
                                                // isVisible, so the toggle still works while the
                                                // window is hidden: a hidden bar is shown and a
                                                // shown one is hidden.
                                                bar->setVisible(bar->isHidden());
                                            },
                                            {},
                                            [this, shown] { return shown(m_frame.Workspace()); }});
    registry.SetHandler(ID_VIEW_TOOLBAR, {[this] {
                                              QToolBar* bar = m_frame.ToolBar();
                                              bar->setVisible(bar->isHidden());
                                          },
                                          {},
                                          [this, shown] { return shown(m_frame.ToolBar()); }});
    registry.SetHandler(ID_VIEW_STATUS_BAR, {[this] {
                                                 QStatusBar* bar = m_frame.statusBar();
                                                 bar->setVisible(bar->isHidden());
                                             },
                                             {},
                                             [this, shown] { return shown(m_frame.statusBar()); }});

    // The shell's answer is not examined: a missing page shows nothing.
    registry.SetHandler(
        ID_HELP, {[this] {
                      // The folder is joined to the page name with no separator added, so it must
                      // already end in one.
                      m_shell.OpenUrl(QUrl::fromLocalFile(QString::fromStdString(m_filesFolder) +
                                                          QStringLiteral("Help.htm")));
                  },
                  {},
                  {}});
    // The address is empty until SetWebpage is called.
    registry.SetHandler(ID_HELP_WEBPAGE, {[this] { m_shell.OpenUrl(QUrl(m_webpage)); }, {}, {}});
    registry.SetHandler(ID_APP_ABOUT, {[this] {
                                           // The dialog is modal over the frame, and exec returns
                                           // once it is closed.
                                           CAboutDlg dialog(m_webpage, &m_frame);
                                           dialog.exec();
                                       },
                                       {},
                                       {}});
    // Closing goes through the frame's closeEvent, which saves the bar layout.
    registry.SetHandler(ID_APP_EXIT, {[this] { m_frame.close(); }, {}, {}});
}
