#include "links/AddLinksFlow.h"

#include "library/LibraryService.h"
#include "links/AddFiles.h"
#include "links/FolderWalk.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"
#include "ui/FailureReport.h"
#include "ui/FileDialogs.h"
#include "ui/WorkerProgress.h"

#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>

#include <atomic>
#include <functional>

std::vector<std::string> ChooseFiles(QWidget* parent) {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        parent, QString(), QString(),
        FileDialogFilters(kAddFilesFilter).join(QStringLiteral(";;")));
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) {
        files.push_back(QFile::encodeName(path).toStdString());
    }
    return files;
}

namespace {} // namespace

bool CollectFilesWithProgress(QWidget* parent, const std::string& folder,
                              std::vector<std::string>& files) {
    std::atomic<std::size_t> found{0};
    bool completed = false;
    QProgressDialog progress(QStringLiteral("Collecting files..."), QStringLiteral("Cancel"), 0, 0,
                             parent);
    progress.setWindowTitle(QStringLiteral("Add Link From Folder"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    RunBeside(
        progress,
        [&](std::atomic<bool>& cancel) {
            completed = CollectFolderFiles(folder, files, &found, &cancel);
        },
        [&] {
            progress.setLabelText(QStringLiteral("Collecting files... %1 found").arg(found.load()));
        });
    if (!completed) {
        files.clear();
    }
    return completed;
}

Outcome ReviewAndAddFiles(QWidget* parent, std::vector<std::string> candidates,
                          const CLibraryService& service, std::int32_t itemId, bool& titleOption,
                          CLinkListCtrl* list) {
    return ReviewAndAddFilesTo(
        parent, std::move(candidates), service,
        [itemId](bool) { return std::optional<std::int32_t>(itemId); }, titleOption, list);
}

Outcome ReviewAndAddFilesTo(QWidget* parent, std::vector<std::string> candidates,
                            const CLibraryService& service, const TargetItem& target,
                            bool& titleOption, CLinkListCtrl* list) {
    CInitFilesIndexDlg form(std::move(candidates), parent);
    if (form.exec() != QDialog::Accepted) {
        return Outcome::Cancel();
    }
    titleOption = form.UseTitleName();
    const std::optional<std::int32_t> itemId = target(titleOption);
    if (!itemId) {
        return Outcome::Cancel(); // the target said why
    }
    AddFilesOptions options;
    options.itemId = *itemId;
    options.keyWords = form.KeyWords();
    options.author = form.Author();
    options.useTitleFromContent = titleOption;

    const std::vector<std::string>& files = form.Files();
    QProgressDialog progress(QStringLiteral("Adding links..."), QStringLiteral("Cancel"), 0,
                             static_cast<int>(files.size()), parent);
    progress.setWindowTitle(QStringLiteral("Init Files Index"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    std::vector<FileInfoRecord> added;
    if (list != nullptr) {
        // The new rows go after every row of the item.
        list->FinishLoading();
        list->SetBusy(true);
    }
    std::atomic<std::size_t> done{0};
    Outcome outcome;
    RunBeside(
        progress,
        [&](std::atomic<bool>& cancel) {
            outcome = service.AddFiles(files, options, added, [&](std::size_t handled) {
                done = handled;
                return !cancel.load();
            });
        },
        [&] { progress.setValue(static_cast<int>(done.load())); });
    if (list != nullptr) {
        if (outcome.Ok()) {
            list->AppendLinkRows(added);
        }
        list->SetBusy(false);
    }
    if (!outcome.Ok() && !outcome.Cancelled()) {
        ShowFailure(parent, QStringLiteral("The links could not be added."), outcome.message);
    }
    return outcome;
}
