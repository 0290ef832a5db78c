#pragma once

#include "platform/ProgramFolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class CCommandRegistry;
class CLibraryService;
class QWidget;

// The "&Ostrel" menu's work on the library file as a whole: Compress, Backup and Load. The
// search index's work is stopped while the file is replaced and started again afterwards.
class CMaintenanceController : public QObject {
    Q_OBJECT
public:
    // folders: the blank template is among the program's files, its working copy is made
    // in the data folder; treeReload shows the class tree of the library anew.
    CMaintenanceController(CCommandRegistry& registry, CLibraryService& service,
                           ProgramFolders folders, QWidget* window,
                           std::function<void()> treeReload, QObject* parent = nullptr);

    // The dialogs, replaceable for tests. A file question returns the path chosen (empty:
    // cancelled); the yes/no question true for Yes; a notice is a message with an OK button.
    struct Dialogs {
        std::function<QString(const char* filter, const QString& suffix, const QString& name)>
            saveFile;
        std::function<QString(const char* filter, const QString& suffix, const QString& name)>
            openFile;
        std::function<bool(const QString& question)> yesNo;
        std::function<void(const QString& text)> notice;
    };
    Dialogs& UseDialogs() { return m_dialogs; }

    void OnCompress();
    void OnBackup();
    void OnLoad();

private:
    CLibraryService& m_service;
    ProgramFolders m_folders;
    QWidget* m_window;
    std::function<void()> m_treeReload;
    Dialogs m_dialogs;
};
