/*
 * Gives the rest of the program its way into one library file, named by the path it is built with.
 * Each operation opens its own row sets, and so its own connection, for the length of the call.
 * Writes run inside a CWriteBatch taken with an immediate lock. Every result is an Outcome that
 * passes through Logged, so failures are logged once, where they happen. Link reads either run
 * through WalkLinks on the caller's thread or are handed to a CBackgroundLinkRead. The search
 * index is built on one worker thread that m_cancelIndex stops; the service must outlive it, which
 * the destructor ensures.
 */
#include "library/LibraryService.h"

#include "health/PrintStore.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/SearchIndex.h"
#include "store/SearchPlan.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

// The category every failure of the service is logged under; the background link read logs under
// it too.
Q_LOGGING_CATEGORY(lcLibrary, "tallowby.library")

CLibraryService::CLibraryService(std::string libraryPath, QObject* parent)
    : QObject(parent), m_libraryPath(std::move(libraryPath)) {}

// The index worker's lambda uses this object, so it must be stopped and joined before the members
// go away; a still joinable std::thread would also end the program when destroyed.
CLibraryService::~CLibraryService() {
    StopSearchIndex();
}

// The flag is raised before joining. The worker checks it only between build steps, so the join
// waits for at most the step in progress, or for an inspection or reset not yet reached by the
// loop.
void CLibraryService::StopSearchIndex() {
    m_cancelIndex = true;
    if (m_indexWorker.joinable()) {
        m_indexWorker.join();
    }
}

// Passes the outcome through unchanged, so any call can be wrapped in it; a cancellation is not
// logged as a failure.
Outcome CLibraryService::Logged(const char* what, Outcome outcome) const {
    if (!outcome.Ok() && !outcome.Cancelled()) {
        qCWarning(lcLibrary, "%s failed (0x%08x): %s", what, static_cast<unsigned>(outcome.status),
                  outcome.message.c_str());
    }
    return outcome;
}

// A library counts as usable only when the links, bookmarks and tree row sets all open; the first
// that fails is returned and the rest are not tried.
Outcome CLibraryService::CheckLibrary() const {
    CFileInfoSet links;
    CBookSet bookmarks;
    CItemDirSet tree;
    for (CRowSet* set : std::initializer_list<CRowSet*>{&links, &bookmarks, &tree}) {
        set->SetLibraryPath(m_libraryPath);
        if (Outcome opened = OpenLibraryRows(*set); !opened.Ok()) {
            return Logged("checking the library", std::move(opened));
        }
    }
    return Outcome::Success();
}

// keptAs stays empty unless an old file was moved aside. On success it holds the name the old file
// now has.
Outcome CLibraryService::StartNewLibrary(const std::string& templatePath, std::string& keptAs) {
    keptAs.clear();
    const auto failed = [this](const std::string& what) {
        return Logged("starting a new library", Outcome::Failure(kStatusFail, what));
    };
    // The new file is made complete beside the old one first; only then does the old one
    // move aside, so that a failure at any step leaves a library at the path.
    const std::string fresh = m_libraryPath + ".new";
    // A leftover from an earlier failed start is removed, so the copy is made afresh.
    std::remove(fresh.c_str());
    if (!CopyFileNoOverwrite(templatePath, fresh)) {
        return failed("the template " + templatePath + " could not be copied");
    }
    const std::string stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
    struct stat st {};
    std::string kept = m_libraryPath + ".unusable-" + stamp;
    // If "L.unusable-STAMP" is taken, "L.unusable-STAMP-2", then "-3" and so on are tried until
    // one is free, so no earlier kept library is renamed over.
    for (int n = 2; stat(kept.c_str(), &st) == 0; ++n) {
        kept = m_libraryPath + ".unusable-" + stamp + "-" + std::to_string(n);
    }
    // A missing old library is no failure: the new one is simply put in its place, and nothing is
    // kept.
    const bool oldExists = stat(m_libraryPath.c_str(), &st) == 0;
    if (oldExists && std::rename(m_libraryPath.c_str(), kept.c_str()) != 0) {
        const std::string why = m_libraryPath + ": " + std::strerror(errno);
        std::remove(fresh.c_str());
        return failed(why);
    }
    // A journal left beside the old file belongs to it: it must not be played back onto
    // the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string journal = m_libraryPath + suffix;
        if (stat(journal.c_str(), &st) == 0) {
            // A journal that cannot be moved does not stop the start.
            std::rename(journal.c_str(), (kept + suffix).c_str());
        }
    }
    // If the new file cannot take the path, the old one is moved back, so the path still holds a
    // library.
    if (std::rename(fresh.c_str(), m_libraryPath.c_str()) != 0) {
        const std::string why = m_libraryPath + ": " + std::strerror(errno);
        if (oldExists) {
            std::rename(kept.c_str(), m_libraryPath.c_str());
        }
        std::remove(fresh.c_str());
        return failed(why);
    }
    if (oldExists) {
        keptAs = kept;
    }
    // The new file is checked as a library last; keptAs is already set, so the caller learns where
    // the old file went even when the check fails.
    return CheckLibrary();
}

// Only TreeTextRead::Failed becomes a failed outcome; outcome may be null when the caller needs
// only the kind of read and the text.
TreeTextRead CLibraryService::ReadClassTree(std::string& text, Outcome* outcome) const {
    std::string error;
    const TreeTextRead read = ReadClassTreeText(m_libraryPath, text, &error);
    Outcome result =
        read == TreeTextRead::Failed ? Outcome::Failure(kStatusFail, error) : Outcome::Success();
    result = Logged("reading the class tree", std::move(result));
    if (outcome != nullptr) {
        *outcome = std::move(result);
    }
    return read;
}

Outcome CLibraryService::SaveClassTree(const std::string& text) {
    Outcome outcome = Logged("saving the class tree", WriteClassTreeText(m_libraryPath, text));
    if (outcome.Ok()) {
        // Emitted only once the text is stored, so listeners never see a tree the file does not
        // hold.
        emit ClassTreeSaved(text);
    }
    return outcome;
}

// The links of every item and the new tree text are written in one batch. Every failure returns
// before Commit is reached, so no part of it is committed.
Outcome CLibraryService::DeleteNodes(const std::vector<std::int32_t>& itemIds,
                                     const std::string& treeText) {
    const auto run = [&]() -> Outcome {
        // The tree text's own query object shares this connection, so the batch spans the
        // links deleted here and the text stored below.
        CFileInfoSet links;
        links.SetLibraryPath(m_libraryPath);
        if (const Status s = links.OpenLibrary(); s != kStatusOk) {
            return Outcome::Failure(s, links.LastError());
        }
        CWriteBatch batch(links, CWriteBatch::Lock::Immediate);
        if (batch.Started() != kStatusOk) {
            return Outcome::Failure(batch.Started(), batch.LastError());
        }
        for (std::int32_t id : itemIds) {
            links.SetStatement(FillIds(kLinksOfItem, {id}));
            if (const Status s = links.OpenRows(); s != kStatusOk) {
                return Outcome::Failure(s, links.LastError());
            }
            Status moved;
            // After each delete the first row is read again, until none is left. Failed tells a
            // read error apart from the plain end of the rows.
            while ((moved = links.MoveFirst()) == kStatusOk) {
                if (const Status s = links.Delete(); s != kStatusOk) {
                    return Outcome::Failure(s, links.LastError());
                }
            }
            if (Failed(moved)) {
                return Outcome::Failure(moved, links.LastError());
            }
        }
        if (Outcome saved = WriteClassTreeText(m_libraryPath, treeText); !saved.Ok()) {
            return saved;
        }
        if (const Status s = batch.Commit(); s != kStatusOk) {
            return Outcome::Failure(s, m_libraryPath + ": " + batch.LastError());
        }
        return Outcome::Success();
    };
    Outcome outcome = Logged("deleting from the class tree", run());
    if (outcome.Ok()) {
        emit ClassTreeSaved(treeText);
    }
    return outcome;
}

// The one loop behind the link reads. A failure part way through still returns after the earlier
// rows have been visited, so visit may have seen a partial list.
Outcome CLibraryService::WalkLinks(CFileInfoSet& set, const char* what,
                                   const std::function<void(const FileInfoRecord&)>& visit) const {
    set.SetLibraryPath(m_libraryPath);
    if (Outcome opened = OpenLibraryRows(set); !opened.Ok()) {
        return Logged(what, std::move(opened));
    }
    Status moved;
    while ((moved = set.MoveNext()) == kStatusOk) {
        visit(set.m_record);
    }
    return Logged(what,
                  Failed(moved) ? Outcome::Failure(moved, set.LastError()) : Outcome::Success());
}

Outcome
CLibraryService::ForEachLinkOfItem(std::int32_t itemId,
                                   const std::function<void(const FileInfoRecord&)>& visit) const {
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {itemId}));
    return WalkLinks(set, "loading an item's links", visit);
}

Outcome
CLibraryService::ForEachFirstLinkOfItem(std::int32_t itemId, int limit,
                                        const std::function<void(const FileInfoRecord&)>& visit,
                                        int& count) const {
    // count tells the caller how many rows came, so it can see whether limit was reached and more
    // may follow.
    count = 0;
    CFileInfoSet set(FillIds(kFirstLinksOfItem, {itemId, limit}));
    return WalkLinks(set, "loading an item's links", [&](const FileInfoRecord& r) {
        ++count;
        visit(r);
    });
}

Outcome CLibraryService::LastLinkOfItem(std::int32_t itemId, std::optional<LinkPlace>& last) const {
    // With no links the value stays empty; otherwise it ends as the place of the last row the
    // statement returns.
    last.reset();
    CFileInfoSet set(FillIds(kLastLinkOfItem, {itemId}));
    return WalkLinks(set, "loading an item's links", [&](const FileInfoRecord& r) {
        last = LinkPlace{r.nIndex, r.nId};
    });
}

Outcome CLibraryService::ForEachLinkOfItemBetween(
    std::int32_t itemId, LinkPlace after, LinkPlace upTo, int limit,
    const std::function<void(const FileInfoRecord&)>& visit, int& count) const {
    count = 0;
    CFileInfoSet set(FillIds(kLinksOfItemBetween,
                             {itemId, after.nIndex, after.nId, upTo.nIndex, upTo.nId, limit}));
    return WalkLinks(set, "loading an item's links", [&](const FileInfoRecord& r) {
        ++count;
        visit(r);
    });
}

std::unique_ptr<CBackgroundLinkRead>
CLibraryService::ReadLinksOfItemInBackground(std::int32_t itemId, LinkPlace after, LinkPlace upTo,
                                             int pageRows, QObject* context,
                                             CBackgroundLinkRead::PageHandler onPage) const {
    // The caller owns the read; destroying it stops the worker thread and drops any pages not yet
    // handed over.
    return std::make_unique<CBackgroundLinkRead>(m_libraryPath, itemId, after, upTo, pageRows,
                                                 context, std::move(onPage));
}

Outcome CLibraryService::LoadItemLinks(std::int32_t itemId,
                                       std::vector<FileInfoRecord>& links) const {
    links.clear();
    // On a failure, links keeps the rows read before it.
    return ForEachLinkOfItem(itemId, [&](const FileInfoRecord& r) { links.push_back(r); });
}

Outcome CLibraryService::AddFiles(const std::vector<std::string>& paths,
                                  const AddFilesOptions& options,
                                  std::vector<FileInfoRecord>& added,
                                  const std::function<bool(std::size_t)>& progress) const {
    Outcome outcome =
        Logged("adding links", AddFilesToNode(m_libraryPath, paths, options, added, progress));
    // The prints let a moved or renamed file be found again later. The links stand without
    // them, so failing to keep them fails nothing.
    if (outcome.Ok() && !added.empty()) {
        // Its outcome is only logged; the result of AddFiles stays the outcome of adding the
        // links.
        Logged("keeping the prints of added files", KeepLinkPrints(m_libraryPath, added));
    }
    return outcome;
}

Outcome
CLibraryService::SearchLinks(SearchKind kind, const std::string& text,
                             const std::function<void(const FileInfoRecord&)>& visit) const {
    return SearchLinksInTurn({kind}, text, visit);
}

// Runs each kind of search over the same text in turn and calls visit for every row of each. Only
// the first kind's outcome is returned; failures of later kinds are logged but not returned.
Outcome
CLibraryService::SearchLinksInTurn(const std::vector<SearchKind>& kinds, const std::string& text,
                                   const std::function<void(const FileInfoRecord&)>& visit) const {
    // The probe keeps one connection open for every search of the turn.
    CFileInfoSet probe;
    probe.SetLibraryPath(m_libraryPath);
    if (const Status s = probe.OpenLibrary(); s != kStatusOk) {
        return Logged("searching the links", Outcome::Failure(s, probe.LastError()));
    }
    SearchIndexStatus index;
    const bool ready =
        InspectSearchIndex(probe, index).Ok() && index.state == SearchIndexState::Ready;
    // A text found in most rows is found faster by the plain scan.
    std::optional<bool> narrows;
    Outcome first;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        bool useIndex = ready;
        if (useIndex && kinds[k] != SearchKind::TitleExact) {
            // Whether the text narrows the rows is asked once, lazily, and reused for every later
            // kind; TitleExact never asks and uses the index whenever it is ready.
            if (!narrows) {
                narrows = SearchIndexNarrows(probe, text);
            }
            useIndex = *narrows;
        }
        SearchPlan plan = PlanSearch(kinds[k], text, useIndex);
        CFileInfoSet set(std::move(plan.statement));
        for (std::string& parameter : plan.parameters) {
            set.BindText(std::move(parameter));
        }
        Outcome outcome = WalkLinks(set, "searching the links", visit);
        if (k == 0) {
            first = std::move(outcome);
        }
    }
    return first;
}

// The previous build is joined before the flag is lowered; lowering it first could let an old
// worker carry on, and assigning to a joinable thread would end the program.
void CLibraryService::PrepareSearchIndex() {
    StopSearchIndex();
    m_cancelIndex = false;
    m_indexOutcome = Outcome::Success();
    m_indexWorker = std::thread(
        [this] { m_indexOutcome = Logged("building the search index", BuildSearchIndex()); });
}

// The outcome is read only after the join, so it is not read while the worker may still be writing
// it.
Outcome CLibraryService::WaitForSearchIndex() {
    if (m_indexWorker.joinable()) {
        m_indexWorker.join();
    }
    return m_indexOutcome;
}

// A Missing or Stale index is reset, then built in steps of kSearchIndexChunk until a step reports
// it complete; a Ready index skips the loop.
Outcome CLibraryService::BuildSearchIndex() {
    // Runs on the worker thread, whose connection is its own.
    CFileInfoSet set;
    set.SetLibraryPath(m_libraryPath);
    if (const Status s = set.OpenLibrary(); s != kStatusOk) {
        return Outcome::Failure(s, set.LastError());
    }
    QElapsedTimer timer;
    timer.start();
    SearchIndexStatus status;
    if (Outcome inspected = InspectSearchIndex(set, status); !inspected.Ok()) {
        return inspected;
    }
    if (status.state == SearchIndexState::Missing || status.state == SearchIndexState::Stale) {
        qCInfo(lcLibrary, "making the search index %s",
               status.state == SearchIndexState::Missing ? "(none yet)" : "anew (out of date)");
        if (Outcome reset = ResetSearchIndex(set); !reset.Ok()) {
            return reset;
        }
    }
    // A step that fails (the file busy for longer than the busy timeout, most likely) is
    // tried again a few times before the build gives up until the next start.
    constexpr int kAttempts = 3;
    // Failures are counted over the whole build, not in a row: the third failed step ends it, even
    // with successes in between.
    int failures = 0;
    bool complete = status.state == SearchIndexState::Ready;
    while (!complete) {
        if (m_cancelIndex) {
            return Outcome::Cancel();
        }
        Outcome step = BuildSearchIndexStep(set, kSearchIndexChunk, complete);
        if (!step.Ok()) {
            if (++failures >= kAttempts) {
                return step;
            }
            // A pause before the same step is tried again, giving another writer time to release
            // the file.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    qCInfo(lcLibrary, "the search index is ready (%lld ms)",
           static_cast<long long>(timer.elapsed()));
    // Announced on the service's own thread.
    QMetaObject::invokeMethod(this, &CLibraryService::SearchIndexReady, Qt::QueuedConnection);
    return Outcome::Success();
}

Outcome CLibraryService::LoadBookmarks(std::vector<BookRecord>& bookmarks) const {
    bookmarks.clear();
    CBookSet set;
    set.SetLibraryPath(m_libraryPath);
    if (Outcome opened = OpenLibraryRows(set); !opened.Ok()) {
        return Logged("loading the bookmarks", std::move(opened));
    }
    // Every bookmark in the set is read into the list; on a failure the list keeps what was read
    // before it.
    Status moved;
    while ((moved = set.MoveNext()) == kStatusOk) {
        bookmarks.push_back(set.m_record);
    }
    return Logged("loading the bookmarks",
                  Failed(moved) ? Outcome::Failure(moved, set.LastError()) : Outcome::Success());
}

// Adds a bookmark to the link linkId, titled with the link's title; on success added holds the new
// record.
Outcome CLibraryService::AddBookmark(std::int32_t linkId, BookRecord& added) {
    const auto run = [&]() -> Outcome {
        CBookSet books;
        books.SetLibraryPath(m_libraryPath);
        if (const Status s = books.OpenLibrary(); s != kStatusOk) {
            return Outcome::Failure(s, books.LastError());
        }
        // Locked at once: no other writer may take the id between reading and inserting.
        CWriteBatch batch(books, CWriteBatch::Lock::Immediate);
        if (batch.Started() != kStatusOk) {
            return Outcome::Failure(batch.Started(), m_libraryPath + ": " + batch.LastError());
        }
        // The link is read inside the locked batch, so it cannot be deleted between this check and
        // the insert.
        CFileInfoSet link(FillIds(kLinkById, {linkId}));
        link.SetLibraryPath(m_libraryPath);
        if (Outcome opened = OpenLibraryRows(link); !opened.Ok()) {
            return opened;
        }
        if (const Status s = link.MoveFirst(); s != kStatusOk) {
            // A status that is neither OK nor a failure means no row came back: the link is gone,
            // and a message saying so replaces the empty driver error.
            return Outcome::Failure(s, Failed(s) ? link.LastError()
                                                 : "the link " + std::to_string(linkId) +
                                                       " is no longer in the library");
        }
        if (const Status s = books.OpenRows(); s != kStatusOk) {
            return Outcome::Failure(s, books.LastError());
        }
        // Read here rather than through NextNewId, which would take a failed read for an
        // empty table and hand out an id that is taken.
        const Status last = books.MoveLast();
        if (Failed(last)) {
            return Outcome::Failure(last, books.LastError());
        }
        BookRecord record;
        // The id follows the last row's: a last bookmark with id 41 gives 42. An empty table (not
        // OK, yet not failed) starts at 0.
        record.nId = last == kStatusOk ? books.m_record.nId + 1 : 0;
        record.chTitle = link.m_record.chTitle;
        // The link's title is fit to the bookmark's narrower title field before insert.
        FitTextField(record.chTitle, BookRecord::kTitleWidth);
        record.nDataId = link.m_record.nId;
        record.nClassId = link.m_record.nClassId;
        books.m_record = record;
        if (const Status s = books.Insert(); s != kStatusOk) {
            return Outcome::Failure(s, books.LastError());
        }
        if (const Status s = batch.Commit(); s != kStatusOk) {
            return Outcome::Failure(s, m_libraryPath + ": " + batch.LastError());
        }
        // added is set only after the commit, so a failed add leaves it as it was.
        added = std::move(record);
        return Outcome::Success();
    };
    return Logged("adding a bookmark", run());
}

Outcome CLibraryService::DeleteBookmark(std::int32_t bookmarkId) {
    const auto run = [&]() -> Outcome {
        CBookSet set(FillIds(kBookmarkById, {bookmarkId}));
        set.SetLibraryPath(m_libraryPath);
        std::optional<CWriteBatch> batch;
        if (Outcome opened = OpenRowsToWrite(set, batch); !opened.Ok()) {
            return opened;
        }
        const Status moved = set.MoveFirst();
        if (Failed(moved)) {
            return Outcome::Failure(moved, set.LastError());
        }
        // A bookmark that is already gone is no failure: the batch is committed with nothing
        // deleted.
        if (moved == kStatusOk) {
            if (const Status s = set.Delete(); s != kStatusOk) {
                return Outcome::Failure(s, set.LastError());
            }
        }
        // The rows are closed before the commit.
        set.CloseRows();
        if (const Status s = batch->Commit(); s != kStatusOk) {
            return Outcome::Failure(s, m_libraryPath + ": " + batch->LastError());
        }
        return Outcome::Success();
    };
    return Logged("deleting a bookmark", run());
}
