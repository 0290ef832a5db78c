#include "links/LinkedFileController.h"

#include "commands/CommandIds.h"
#include "library/LibraryService.h"
#include "links/FileOperationDlg.h"
#include "links/FolderBrowser.h"
#include "links/LinkCommandHandlers.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "platform/DesktopShell.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace {

std::string Utf8Of(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path)).toStdString();
}

QString Files(std::size_t n) {
    return n == 1 ? QStringLiteral("1 file")
                  : QStringLiteral("%1 files").arg(QLocale().toString(static_cast<qulonglong>(n)));
}

} // namespace

void OpenLinkedFile(QWidget* parent, IDesktopShell& shell, const std::string& path) {
    if (shell.OpenUrl(FileUrlOfBytes(path))) {
        return;
    }
    struct stat st {};
    ShowFailure(parent,
                ::stat(path.c_str(), &st) == 0
                    ? QStringLiteral("No program could open the file.")
                    : QStringLiteral("The file could not be opened: it is not there."),
                Utf8Of(path));
}

CLinkedFileController::CLinkedFileController(CCommandRegistry& registry, CLinkListCtrl* list,
                                             CLibraryService& service, IDesktopShell& shell,
                                             const IFileSystemKind* fileSystems,
                                             SelectedItem selectedItem, QObject* parent)
    : QObject(parent), m_list(list), m_service(service), m_shell(shell),
      m_selectedItem(std::move(selectedItem)) {
    m_chooseFolder = [list, fileSystems] {
        return CFolderBrowser(list, true, fileSystems).Browse();
    };
    m_ask = [list](const QString& question) {
        return QMessageBox::question(list, AppTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_questions = MessageBoxQuestions(list);
    const std::pair<int, std::function<void()>> commands[] = {
        {ID_FILE_OPEN_FILE, [this] { OnOpenFile(); }},
        {ID_FILE_GO_TO_FOLDER, [this] { OnGoToFolder(); }},
        {ID_FILE_MOVE_TO, [this] { OnMoveFiles(); }},
        {ID_FILE_COPY_TO, [this] { OnCopyFiles(); }},
        {ID_FILE_DELETE_FILES, [this] { OnDeleteFiles(); }},
    };
    RegisterLinkCommands(registry, m_list, m_selectedItem,
                         {std::begin(commands), std::end(commands)});
}

void CLinkedFileController::OnOpenFile() {
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        return;
    }
    const std::string& path = m_list->Model()->PathOf(row);
    // The desktop may hand a path to a launcher without knowing whether anything can open
    // it, so a file that is gone is told before asking.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ShowFailure(m_list, QStringLiteral("The file could not be opened: it is not there."),
                    Utf8Of(path));
        return;
    }
    OpenLinkedFile(m_list, m_shell, path);
}

void CLinkedFileController::OnGoToFolder() {
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        return;
    }
    const std::string path = m_list->Model()->PathOf(row);
    if (m_shell.ShowInFolder(path)) {
        return;
    }
    // No file manager answered: open the folder itself.
    const QUrl folder = FolderUrlOfBytes(path);
    if (!folder.isValid() || folder.isEmpty() || !m_shell.OpenUrl(folder)) {
        ShowFailure(m_list, QStringLiteral("The folder of the file could not be opened."),
                    Utf8Of(path));
    }
}

void CLinkedFileController::OnMoveFiles() {
    CopyOrMove(FileOpKind::Move);
}

void CLinkedFileController::OnCopyFiles() {
    CopyOrMove(FileOpKind::Copy);
}

void CLinkedFileController::RunOperation(CFileOperation& operation, const QString& doing) {
    CFileOperationDlg dialog(doing, m_list);
    if (m_observeDialog) {
        m_observeDialog(dialog);
    }
    dialog.Run(operation, m_questions);
}

void CLinkedFileController::CopyOrMove(FileOpKind kind) {
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty()) {
        return;
    }
    const std::string folder = m_chooseFolder();
    if (folder.empty()) {
        return;
    }
    FileOpRequest request;
    request.kind = kind;
    request.destination = folder;
    request.fault = m_fault;
    request.sources.reserve(rows.size());
    for (int row : rows) {
        request.sources.push_back(m_list->Model()->PathOf(row));
    }
    CFileOperation operation(std::move(request));
    {
        CLinkListCtrl::BusyScope busy(m_list);
        RunOperation(operation, kind == FileOpKind::Move ? QStringLiteral("Moving...")
                                                         : QStringLiteral("Copying......"));
    }
    if (kind == FileOpKind::Move) {
        RemoveLinksOfGoneFiles(rows, {&operation});
    }
}

void CLinkedFileController::OnDeleteFiles() {
    const std::vector<int> rows = m_list->SelectedRows();
    if (rows.empty()) {
        return;
    }
    FileOpRequest request;
    request.kind = FileOpKind::Trash;
    request.fault = m_fault;
    request.sources.reserve(rows.size());
    for (int row : rows) {
        request.sources.push_back(m_list->Model()->PathOf(row));
    }
    IDesktopShell& shell = m_shell;
    // Called on the worker thread.
    request.trash = [&shell](const std::string& path, std::string& error) {
        QString why;
        const bool ok = shell.MoveToTrash(path, &why);
        error = why.toStdString();
        return ok;
    };
    request.trashHome =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .toStdString() +
        "/Trash";
    CFileOperation trash(std::move(request));
    if (!m_ask(QStringLiteral("Move %1 to the Trash?").arg(Files(trash.Sources().size())))) {
        return;
    }
    std::vector<const CFileOperation*> operations{&trash};
    std::optional<CFileOperation> forGood;
    {
        CLinkListCtrl::BusyScope busy(m_list);
        RunOperation(trash, QStringLiteral("Moving to the Trash..."));
        FileOpRequest rest;
        rest.kind = FileOpKind::Delete;
        rest.fault = m_fault;
        for (std::size_t i = 0; i < trash.Sources().size(); ++i) {
            if (trash.Results()[i].noTrash) {
                rest.sources.push_back(trash.Sources()[i]);
            }
        }
        if (!rest.sources.empty() && !trash.WasCancelled() &&
            m_ask(QStringLiteral("%1 cannot be moved to the Trash: their file system has none. "
                                 "Delete them for good? They cannot be recovered.")
                      .arg(Files(rest.sources.size())))) {
            forGood.emplace(std::move(rest));
            RunOperation(*forGood, QStringLiteral("Deleting..."));
            operations.push_back(&*forGood);
        }
    }
    RemoveLinksOfGoneFiles(rows, operations);
}

void CLinkedFileController::RemoveLinksOfGoneFiles(
    const std::vector<int>& rows, const std::vector<const CFileOperation*>& operations) {
    std::vector<int> gone; // ascending, as rows
    std::vector<std::int32_t> ids;
    for (int row : rows) {
        const std::string& path = m_list->Model()->PathOf(row);
        for (const CFileOperation* operation : operations) {
            const FileOpResult* result = operation->ResultOf(path);
            if (result != nullptr && result->state == FileOpState::Done && result->leftItsPlace) {
                gone.push_back(row);
                ids.push_back(m_list->LinkIdOf(row));
                break;
            }
        }
    }
    if (gone.empty()) {
        return;
    }
    const Outcome outcome = m_service.DeleteLinks(ids);
    if (!outcome.Ok()) {
        ShowFailure(m_list,
                    QStringLiteral("The files have left their place, but their links could not "
                                   "be removed."),
                    outcome.message);
        return;
    }
    m_list->Model()->RemoveRows(gone);
    m_list->SelectOnly(m_list->RowCount() > 0 ? 0 : -1);
}
