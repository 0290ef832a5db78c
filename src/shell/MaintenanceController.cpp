#include "shell/MaintenanceController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "library/LibraryService.h"
#include "store/DataFiles.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"
#include "ui/FileDialogs.h"
#include "ui/WorkerProgress.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>

#include <atomic>

namespace {

constexpr const char* kBlankWorkName = "InitBlank.bak";

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CMaintenanceController::CMaintenanceController(CCommandRegistry& registry, CLibraryService& service,
                                               ProgramFolders folders, QWidget* window,
                                               std::function<void()> treeReload, QObject* parent)
    : QObject(parent), m_service(service), m_folders(std::move(folders)), m_window(window),
      m_treeReload(std::move(treeReload)) {
    m_dialogs.saveFile = [this](const char* filter, const QString& suffix, const QString& name) {
        return AskSaveFile(m_window, filter, suffix, name);
    };
    m_dialogs.openFile = [this](const char* filter, const QString& suffix, const QString& name) {
        return AskOpenFile(m_window, filter, suffix, name);
    };
    m_dialogs.yesNo = [this](const QString& question) {
        return QMessageBox::question(m_window, AppTitle(), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_dialogs.notice = [this](const QString& text) {
        QMessageBox::information(m_window, AppTitle(), text, QMessageBox::Ok);
    };
    registry.SetHandler(ID_LIB_COMPRESS, {[this] { OnCompress(); }, {}, {}});
    registry.SetHandler(ID_LIB_BACKUP, {[this] { OnBackup(); }, {}, {}});
    registry.SetHandler(ID_LIB_LOAD, {[this] { OnLoad(); }, {}, {}});
}

void CMaintenanceController::OnCompress() {
    // No connection of this program may hold the file while it is replaced.
    m_service.StopSearchIndex();
    QProgressDialog progress(QStringLiteral("Compressing the library..."), QStringLiteral("Cancel"),
                             0, 1000, m_window);
    progress.setWindowTitle(AppTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    Outcome outcome;
    {
        WaitCursor wait;
        RunBeside(
            progress,
            [&](std::atomic<bool>& cancel) {
                outcome = m_service.CompressLibrary(m_folders.files + kBlankLibraryName,
                                                    m_folders.data + kBlankWorkName,
                                                    [&](std::int64_t d, std::int64_t t) {
                                                        done = d;
                                                        total = t;
                                                        return !cancel;
                                                    });
            },
            [&] {
                if (total > 0) {
                    progress.setValue(static_cast<int>(1000 * done / total));
                }
            });
    }
    m_service.PrepareSearchIndex();
    if (!outcome.Ok() && !outcome.Cancelled()) {
        m_dialogs.notice(QStringLiteral("Failed"));
    }
}

void CMaintenanceController::OnBackup() {
    const QString chosen = m_dialogs.saveFile("Index Lib File(*.fif)|*.fif||",
                                              QStringLiteral("fif"), QStringLiteral("MyIndex"));
    if (chosen.isEmpty()) {
        return;
    }
    Outcome outcome;
    {
        WaitCursor wait;
        outcome = m_service.BackupLibrary(QFile::encodeName(chosen).toStdString());
    }
    if (!outcome.Ok()) {
        m_dialogs.notice(QStringLiteral("backup failure!"));
    }
}

void CMaintenanceController::OnLoad() {
    if (!m_dialogs.yesNo(QStringLiteral(
            "The uploaded index file will replace the current index file.  Upload?"))) {
        return;
    }
    const QString chosen = m_dialogs.openFile("Index Lib Files(*.fif)|*.fif||",
                                              QStringLiteral("fif"), QStringLiteral("MyIndex"));
    if (chosen.isEmpty()) {
        return;
    }
    m_service.StopSearchIndex();
    Outcome outcome;
    bool replaced = false;
    {
        WaitCursor wait;
        outcome = m_service.LoadLibraryFile(QFile::encodeName(chosen).toStdString(), replaced);
    }
    m_service.PrepareSearchIndex();
    if (!outcome.Ok()) {
        ShowFailure(m_window, QStringLiteral("The file was not loaded: nothing was replaced."),
                    outcome.message);
        return;
    }
    if (replaced) {
        m_treeReload();
    }
}
