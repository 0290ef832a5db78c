#pragma once

#include "library/LibraryService.h"

#include <QObject>

#include <functional>

class CCommandRegistry;
class CLinkListCtrl;
class CRelinkDlg;
class QString;
class QWidget;

// "Check Links" and "Relink…": finds the links whose files are gone, lists them the way
// search results are listed (the tree's selection stays), and gives them new paths.
class CLinkHealthController : public QObject {
    Q_OBJECT
public:
    CLinkHealthController(CCommandRegistry& registry, CLinkListCtrl* list, CLibraryService& service,
                          QWidget* window, std::function<void(const QString&)> showStatus,
                          QObject* parent = nullptr);

    void OnCheckLinks();
    void OnRelink();

    // How the Relink dialog is run; the default shows it modally. Tests drive it instead.
    using DialogRunner = std::function<int(CRelinkDlg&)>;
    void SetDialogRunner(DialogRunner run) { m_runDialog = std::move(run); }
    // The folder searched besides the broken links' own surroundings; the home folder.
    void SetHomeFolder(std::string home) { m_home = std::move(home); }

    // What the last finished check found.
    const LinkHealthReport& LastReport() const { return m_report; }

private:
    CLinkListCtrl* m_list;
    CLibraryService& m_service;
    QWidget* m_window;
    std::function<void(const QString&)> m_showStatus;
    DialogRunner m_runDialog;
    std::string m_home;
    LinkHealthReport m_report;
};
