#include "links/AddLinksFlow.h"

#include "library/LibraryService.h"
#include "links/AddFiles.h"
#include "links/FolderWalk.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"
#include "ui/FailureReport.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

QStringList FileDialogFilters(const char* filter) {
    QStringList result;
    const QStringList parts = QString::fromLatin1(filter).split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString name = parts[i];
        const int open = name.indexOf(u'(');
        if (open >= 0) {
            name = name.left(open).trimmed();
        }
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        if (patterns == QStringLiteral("*.*")) {
            patterns = QStringLiteral("*");
        }
        result << name + QStringLiteral(" (") + patterns + u')';
    }
    return result;
}

std::vector<std::string> ChooseFiles(QWidget* parent) {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), FileDialogFilters().join(QStringLiteral(";;")));
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) {
        files.push_back(QFile::encodeName(path).toStdString());
    }
    return files;
}

namespace {

// Runs work on a worker thread while a progress dialog keeps the window alive; returns when
// the work is done. The dialog's Cancel sets cancel, which the work checks.
void RunBeside(QProgressDialog& progress, const std::function<void(std::atomic<bool>&)>& work,
               const std::function<void()>& showProgress) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    QEventLoop loop;
    std::thread worker([&] {
        work(cancel);
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled()) {
            cancel = true;
        }
        showProgress();
    });
    poll.start(50);
    if (!finished) {
        loop.exec();
    }
    poll.stop();
    // The loop may have ended early (the application quitting): stop the work rather
    // than wait for all of it.
    if (!finished) {
        cancel = true;
    }
    worker.join();
    progress.reset();
}

} // namespace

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
    CInitFilesIndexDlg form(std::move(candidates), parent);
    if (form.exec() != QDialog::Accepted) {
        return Outcome::Cancel();
    }
    titleOption = form.UseTitleName();
    AddFilesOptions options;
    options.itemId = itemId;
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
