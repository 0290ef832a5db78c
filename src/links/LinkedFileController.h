#pragma once

#include "links/FileOperation.h"
#include "links/FileOperationDlg.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CCommandRegistry;
class CFileOperationDlg;
class CLibraryService;
class CLinkListCtrl;
class IDesktopShell;
class IFileSystemKind;
class QWidget;

// The commands that act on the files the selected links point to: Open File, Go To File
// Folder, Move Files To, Copy Files To and Delete Files. Moving and deleting remove the
// links of exactly those files that left their place; everything else keeps its link.
class CLinkedFileController : public QObject {
    Q_OBJECT
public:
    using SelectedItem = std::function<std::optional<std::int32_t>()>;
    CLinkedFileController(CCommandRegistry& registry, CLinkListCtrl* list, CLibraryService& service,
                          IDesktopShell& shell, const IFileSystemKind* fileSystems,
                          SelectedItem selectedItem, QObject* parent = nullptr);

    // The destination of Move and Copy; the default asks in the folder browser. Empty
    // means nothing was chosen.
    using FolderChooser = std::function<std::string()>;
    void SetFolderChooser(FolderChooser choose) { m_chooseFolder = std::move(choose); }
    // Yes/no questions (deleting); the default asks in a message box.
    using Question = std::function<bool(const QString& question)>;
    void SetQuestion(Question ask) { m_ask = std::move(ask); }
    // The questions asked while files are worked on; the default asks in message boxes.
    void SetFileQuestions(FileOpQuestions questions) { m_questions = std::move(questions); }
    void SetFaultHook(FaultHook fault) { m_fault = std::move(fault); }
    // Sees each progress dialog before its work starts (tests cancel through it).
    void SetDialogObserver(std::function<void(CFileOperationDlg&)> observe) {
        m_observeDialog = std::move(observe);
    }

    void OnOpenFile();
    void OnGoToFolder();
    void OnMoveFiles();
    void OnCopyFiles();
    void OnDeleteFiles();

private:
    void CopyOrMove(FileOpKind kind);
    void RunOperation(CFileOperation& operation, const QString& doing);
    // Removes the links (and rows) of rows whose file one of the operations took away.
    void RemoveLinksOfGoneFiles(const std::vector<int>& rows,
                                const std::vector<const CFileOperation*>& operations);

    CLinkListCtrl* m_list;
    CLibraryService& m_service;
    IDesktopShell& m_shell;
    SelectedItem m_selectedItem;
    FolderChooser m_chooseFolder;
    Question m_ask;
    FileOpQuestions m_questions;
    FaultHook m_fault;
    std::function<void(CFileOperationDlg&)> m_observeDialog;
};

// Opens a file with the desktop's program for it, telling the user when that failed (the file
// gone, or no program for it).
void OpenLinkedFile(QWidget* parent, IDesktopShell& shell, const std::string& path);
