/*
 * Runs the two link-health commands, Check Links and Relink, for the link list. Check Links asks
 * the library service to check every link on a worker beside a progress dialog, then replaces the
 * list's rows with the broken links' records and reports counts in the status bar. Relink looks
 * again at the selected rows (or all rows) with a CLinkCheck, offers the links found Missing to
 * the relink dialog, and writes the chosen moves back through the service. It then refreshes only
 * the rows whose links were stored. Both commands return at once while the list is busy, so they
 * never run over each other or over a list reload.
 */
#include "health/LinkHealthController.h"

#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "health/LinkCheck.h"
#include "health/PrintStore.h"
#include "health/RelinkDlg.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "ui/AppTitle.h"
#include "ui/FailureReport.h"
#include "ui/WorkerProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>

#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace {

// Formats a count with the user's locale grouping, so a large library's totals stay readable in
// labels and the status bar.
QString Number(std::size_t n) {
    return QLocale().toString(static_cast<qulonglong>(n));
}

} // namespace

CLinkHealthController::CLinkHealthController(CCommandRegistry& registry, CLinkListCtrl* list,
                                             CLibraryService& service, QWidget* window,
                                             std::function<void(const QString&)> showStatus,
                                             QObject* parent)
    : QObject(parent), m_list(list), m_service(service), m_window(window),
      m_showStatus(std::move(showStatus)),
      m_home(QFile::encodeName(QDir::homePath()).toStdString()) {
    // The dialog is run through this member rather than called directly, so OnRelink never calls
    // exec itself and a different runner can be put in its place.
    m_runDialog = [](CRelinkDlg& dialog) { return dialog.exec(); };
    registry.SetHandler(ID_LIB_CHECK_LINKS, {[this] { OnCheckLinks(); }, {}, {}});
    for (CommandScope scope : {CommandScope::Frame, CommandScope::LinkListMenu}) {
        // Relink is registered for both the frame and the list's context menu, and is enabled only
        // while the list has rows.
        registry.SetHandler(ID_LINK_RELINK,
                            {[this] { OnRelink(); }, [this] { return m_list->RowCount() > 0; }, {}},
                            scope);
    }
}

void CLinkHealthController::OnCheckLinks() {
    if (m_list->IsBusy()) {
        return;
    }
    QProgressDialog progress(QStringLiteral("Checking links..."), QStringLiteral("Cancel"), 0, 0,
                             m_window);
    PrepareWorkerProgress(progress);
    // Written by the worker's progress callback and read by the window's update callback, hence
    // atomic.
    std::atomic<std::size_t> checked{0};
    std::atomic<std::size_t> total{0};
    LinkHealthReport report;
    Outcome outcome;
    Outcome listed;
    std::vector<FileInfoRecord> brokenRecords;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    RunBeside(
        progress,
        [&](std::atomic<bool>& cancel) {
            // The callback's return value is the service's signal to go on: once the dialog's
            // cancel flag is set it returns false.
            outcome = m_service.CheckLinks(report, [&](std::size_t c, std::size_t t) {
                checked = c;
                total = t;
                return !cancel;
            });
            // The broken links' rows are read here too: a walk of a large library must not
            // hold up the window.
            if (outcome.Ok() && !report.brokenIds.empty()) {
                // A sorted copy, so report.brokenIds keeps the order the check gave it.
                std::vector<std::int32_t> ids = report.brokenIds;
                std::sort(ids.begin(), ids.end());
                brokenRecords.reserve(ids.size());
                listed = m_service.ForEachLinkAmong(
                    ids, [&](const FileInfoRecord& r) { brokenRecords.push_back(r); });
            }
        },
        [&] {
            const std::size_t t = total;
            if (t > 0) {
                progress.setMaximum(1000);
                // Scaled to thousandths: 250 checked of 1000 shows 250, and 3 of 7 shows 428.
                // checked is clamped to t so the bar never passes its maximum, and the t > 0 test
                // keeps the dialog in its busy state until a total is known.
                progress.setValue(static_cast<int>(std::min<std::size_t>(checked, t) * 1000 / t));
                progress.setLabelText(
                    QStringLiteral("Checking links... %1 of %2").arg(Number(checked), Number(t)));
            }
        });
    QApplication::restoreOverrideCursor();
    if (outcome.Cancelled()) {
        m_showStatus(QStringLiteral("Check Links was cancelled"));
        return;
    }
    if (!outcome.Ok()) {
        ShowFailure(m_window, QStringLiteral("The links could not be checked."), outcome.message);
        return;
    }
    // The report is kept only after a successful check; a cancelled or failed check leaves the
    // previous report in place.
    m_report = std::move(report);
    // The broken links take the list's place, as search results do; the tree keeps its
    // selection.
    m_list->StopLoading();
    m_list->SetBusy(true);
    m_list->AppendLinkRowsFrom(
        [&](const std::function<void(const FileInfoRecord&)>& visit) {
            for (const FileInfoRecord& r : brokenRecords) {
                visit(r);
            }
            return Outcome::Success();
        },
        true);
    m_list->SetBusy(false);
    m_list->Model()->ForgetPresence();
    // Reported after the rows are shown, so whatever was read before the failure stays listed.
    if (!listed.Ok()) {
        ShowFailure(m_window, QStringLiteral("The broken links could not be listed."),
                    listed.message);
    }
    // For example "3 of 120 links are broken; 2 could not be checked (no answer from
    // /mnt/share/)".
    QString status = QStringLiteral("%1 of %2 links are broken")
                         .arg(Number(m_report.brokenIds.size()), Number(m_report.total));
    if (m_report.unknown > 0) {
        status += QStringLiteral("; %1 could not be checked").arg(Number(m_report.unknown));
    }
    if (!m_report.hungFileSystems.empty()) {
        QStringList names;
        for (const std::string& mount : m_report.hungFileSystems) {
            names << QFile::decodeName(QByteArray::fromStdString(mount));
        }
        status += QStringLiteral(" (no answer from %1)").arg(names.join(QStringLiteral(", ")));
    }
    m_showStatus(status);
}

void CLinkHealthController::OnRelink() {
    if (m_list->IsBusy()) {
        return;
    }
    // Nothing reloads the list while the command works on its rows, dialogs included.
    CLinkListCtrl::BusyScope busy(m_list);
    std::vector<int> rows = m_list->SelectedRows();
    // With no selection, every row is taken.
    if (rows.empty()) {
        rows.resize(static_cast<std::size_t>(m_list->RowCount()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<int>(i);
        }
    }
    // The files are looked at on worker threads: a file system that hangs holds up a worker,
    // never the window, and its links count as not broken.
    std::vector<BrokenLink> all;
    all.reserve(rows.size());
    for (int row : rows) {
        const LinkRowView e = m_list->Model()->EntryOf(row);
        all.push_back({e.nId, m_list->Model()->PathOf(row), e.nDataSize, e.nDate});
    }
    QProgressDialog progress(QStringLiteral("Checking links..."), QStringLiteral("Cancel"), 0, 0,
                             m_window);
    PrepareWorkerProgress(progress);
    LinkCheckResult looked;
    RunBeside(
        progress,
        [&](std::atomic<bool>& cancel) {
            CLinkCheck check;
            for (const BrokenLink& link : all) {
                check.Add(link.chPath);
            }
            // The paths are added in the order of all, so looked.states[i] is the state of all[i].
            looked = check.Finish([&](std::size_t, std::size_t) { return !cancel; });
        },
        [] {});
    if (looked.cancelled) {
        return;
    }
    std::vector<BrokenLink> broken;
    std::vector<int> rowOf;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Only Missing counts as broken: Unknown links (denied, I/O error, or a hanging file
        // system) are never offered for relinking.
        if (looked.states[i] == FileState::Missing) {
            broken.push_back(std::move(all[i]));
            // rowOf stays parallel to broken, so each broken link keeps the row it came from.
            rowOf.push_back(rows[i]);
        }
    }
    if (broken.empty()) {
        // The wording depends on how many rows were checked, not on how many links were found
        // broken.
        QMessageBox::information(m_window, AppTitle(),
                                 rows.size() == 1
                                     ? QStringLiteral("The file of this link is there.")
                                     : QStringLiteral("None of these links is broken."));
        return;
    }
    const std::string printsPath = CPrintStore::PathBeside(m_service.LibraryPath());
    // The whole file system is a root the user adds on purpose, never one offered: its walk
    // takes minutes.
    std::vector<std::string> roots = DefaultSearchRoots(broken, m_home);
    roots.erase(std::remove(roots.begin(), roots.end(), std::string("/")), roots.end());
    CRelinkDlg dialog(
        broken, roots,
        [printsPath](const BrokenLink& link) -> std::optional<std::string> {
            std::optional<std::string> print;
            CPrintStore(printsPath).Get(link.chPath, link.nDataSize, link.nDate, print);
            return print;
        },
        m_window);
    if (m_runDialog(dialog) != QDialog::Accepted) {
        return;
    }
    const std::vector<LinkMove> moves = dialog.ChosenMoves();
    // An accepted dialog with no moves chosen changes nothing.
    if (moves.empty()) {
        return;
    }
    std::vector<FileInfoRecord> stored;
    Outcome outcome;
    {
        // The files are read for their prints as well: beside the window, not in it.
        QProgressDialog relinking(QStringLiteral("Relinking..."), QString(), 0, 0, m_window);
        PrepareWorkerProgress(relinking);
        RunBeside(
            relinking, [&](std::atomic<bool>&) { outcome = m_service.RelinkLinks(moves, stored); },
            [] {});
    }
    if (!outcome.Ok()) {
        ShowFailure(m_window, QStringLiteral("The links could not be changed."), outcome.message);
        return;
    }
    std::unordered_map<std::int32_t, int> rowById;
    for (std::size_t i = 0; i < broken.size(); ++i) {
        rowById.emplace(broken[i].nId, rowOf[i]);
    }
    for (const FileInfoRecord& record : stored) {
        const auto it = rowById.find(record.nId);
        // A row is refreshed only while it still exists and still shows the same link; otherwise
        // the stored record is skipped instead of overwriting another row.
        if (it != rowById.end() && it->second < m_list->RowCount() &&
            m_list->LinkIdOf(it->second) == record.nId) {
            m_list->RefreshLinkRow(record, it->second);
        }
    }
    // Cached presence is dropped because the relinked rows now point at other files.
    m_list->Model()->ForgetPresence();
    m_showStatus(stored.size() == 1
                     ? QStringLiteral("1 link relinked")
                     : QStringLiteral("%1 links relinked").arg(Number(stored.size())));
}
