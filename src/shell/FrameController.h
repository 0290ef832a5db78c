#pragma once

#include <QObject>
#include <QString>

#include <string>

class CCommandRegistry;
class CMainFrame;
class IDesktopShell;

// The commands the main window carries out itself: the Search and Bookmark tabs, the bars
// of the View menu, Help Topics, Visit Webpage, About and Exit.
class CFrameController : public QObject {
    Q_OBJECT
public:
    CFrameController(CCommandRegistry& registry, CMainFrame& frame, IDesktopShell& shell,
                     std::string filesFolder, QObject* parent = nullptr);

    void SetWebpage(const QString& address) { m_webpage = address; }

private:
    CMainFrame& m_frame;
    IDesktopShell& m_shell;
    std::string m_filesFolder; // the program's own files: the help page
    QString m_webpage;
};
