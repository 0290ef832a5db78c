#include "links/AddLinksFlow.h"

#include "links/AddFiles.h"
#include "links/FolderWalk.h"
#include "links/InitFilesIndexDlg.h"
#include "links/LinkListCtrl.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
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

bool CollectFilesWithProgress(QWidget* parent, const std::string& folder,
                              std::vector<std::string>& files) {
    std::atomic<std::size_t> found{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    bool completed = false;
    // The walk runs beside the user-interface thread, which keeps the window alive and
    // shows how many files were found.
    std::thread walker([&] {
        completed = CollectFolderFiles(folder, files, &found, &cancel);
        finished = true;
    });
    QProgressDialog progress(QStringLiteral("Collecting files..."), QStringLiteral("Cancel"), 0, 0,
                             parent);
    progress.setWindowTitle(QStringLiteral("Add Link From Folder"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        if (progress.wasCanceled()) {
            cancel = true;
        }
        progress.setLabelText(QStringLiteral("Collecting files... %1 found").arg(found.load()));
    });
    poll.start(50);
    loop.exec();
    walker.join();
    progress.reset();
    if (!completed) {
        files.clear();
    }
    return completed;
}

bool ReviewAndAddFiles(QWidget* parent, std::vector<std::string> candidates,
                       const std::string& libraryPath, std::int32_t itemId, bool& titleOption,
                       CLinkListCtrl* list) {
    CInitFilesIndexDlg form(std::move(candidates), parent);
    if (form.exec() != QDialog::Accepted) {
        return false;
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
    const bool ok = AddFilesToNode(libraryPath, files, options, added, [&](std::size_t done) {
        progress.setValue(static_cast<int>(done));
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (list != nullptr) {
        if (ok) {
            list->AppendLinkRows(added);
        }
        list->SetBusy(false);
    }
    return ok && !added.empty();
}
