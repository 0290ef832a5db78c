#pragma once

#include "library/BackgroundLinkRead.h"
#include "links/AddFiles.h"
#include "store/Outcome.h"
#include "store/Records.h"
#include "store/Statements.h"
#include "tree/ClassTreeText.h"

#include <QLoggingCategory>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CFileInfoSet;

// What a check of every link of the library found.
struct LinkHealthReport {
    std::vector<std::int32_t> brokenIds; // links whose files are missing, in table order
    std::size_t total = 0;               // links looked at
    std::size_t unknown = 0;             // links whose file systems did not say
    std::vector<std::string> hungFileSystems;
};

// A new path for a link whose file moved.
struct LinkMove {
    std::int32_t nId = 0;
    std::string chPath;
};

// The texts of a link that are edited in place.
enum class LinkText { Title, Author, KeyWords };

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

// Everything the windows do with the library file goes through here: widgets render and
// call it, and never open query objects themselves. Each call opens what it needs, works
// and lets go (no connection outlives one operation), and returns an Outcome that carries
// SQLite's message when it fails; failures are also logged under "tallowby.library".
class CLibraryService : public QObject {
    Q_OBJECT
public:
    explicit CLibraryService(std::string libraryPath, QObject* parent = nullptr);
    // Stops the search index work (after the chunk in hand) and waits for it.
    ~CLibraryService() override;

    const std::string& LibraryPath() const { return m_libraryPath; }

    // Whether the library file can be used: it opens as a database and holds the three
    // tables with their columns. Reads only; the file is never changed here.
    Outcome CheckLibrary() const;
    // Puts a new library in place of an unusable one, when the user asks for it: the old
    // file is kept beside it under a new name (keptAs), and a copy of templatePath takes
    // its place.
    Outcome StartNewLibrary(const std::string& templatePath, std::string& keptAs);

    // The class tree text of the library (NoRow for a library that has none yet).
    TreeTextRead ReadClassTree(std::string& text, Outcome* outcome = nullptr) const;
    // Stores the whole class tree text; announces it on success.
    Outcome SaveClassTree(const std::string& text);
    // Deletes every link of the given items and stores the tree text that no longer holds
    // them, in one transaction: either both land or neither does.
    Outcome DeleteNodes(const std::vector<std::int32_t>& itemIds, const std::string& treeText);

    // Walks the links of an item in their stored order.
    Outcome ForEachLinkOfItem(std::int32_t itemId,
                              const std::function<void(const FileInfoRecord&)>& visit) const;
    // The links of an item in their stored order.
    Outcome LoadItemLinks(std::int32_t itemId, std::vector<FileInfoRecord>& links) const;

    // An item's links a page at a time, in the order ForEachLinkOfItem gives, without
    // holding the file between pages. Up to limit links from the first; count receives how many
    // were visited.
    Outcome ForEachFirstLinkOfItem(std::int32_t itemId, int limit,
                                   const std::function<void(const FileInfoRecord&)>& visit,
                                   int& count) const;
    // The item's last link (nothing when it has none).
    Outcome LastLinkOfItem(std::int32_t itemId, std::optional<LinkPlace>& last) const;
    // Up to limit links after `after`, up to and including `upTo`.
    Outcome ForEachLinkOfItemBetween(std::int32_t itemId, LinkPlace after, LinkPlace upTo,
                                     int limit,
                                     const std::function<void(const FileInfoRecord&)>& visit,
                                     int& count) const;
    // The same links, read in the background pageRows at a time and handed to onPage on
    // context's thread (see CBackgroundLinkRead). The read does not hold the service.
    std::unique_ptr<CBackgroundLinkRead>
    ReadLinksOfItemInBackground(std::int32_t itemId, LinkPlace after, LinkPlace upTo, int pageRows,
                                QObject* context, CBackgroundLinkRead::PageHandler onPage) const;

    // Adds one link per file to an item, all in one transaction (see AddFilesToNode).
    // Safe to call from a worker thread, which works through a connection of its own.
    // Then keeps the added files' prints beside the library (KeepLinkPrints), so that a
    // link can find its file again after a move; a failure there is only logged.
    Outcome AddFiles(const std::vector<std::string>& paths, const AddFilesOptions& options,
                     std::vector<FileInfoRecord>& added,
                     const std::function<bool(std::size_t done)>& progress = {}) const;

    // Walks the links that a search of that kind finds for text, in the order of a scan of
    // the table. The text is matched as typed: "%" and "_" act as wildcards, letter case
    // is ignored. Uses the search index when it is ready (same rows, found faster).
    Outcome SearchLinks(SearchKind kind, const std::string& text,
                        const std::function<void(const FileInfoRecord&)>& visit) const;
    // The searches of several kinds in turn, their links one after the other, with the file
    // opened and the index looked at once. The outcome is the first search's; a failure of
    // another is logged.
    Outcome SearchLinksInTurn(const std::vector<SearchKind>& kinds, const std::string& text,
                              const std::function<void(const FileInfoRecord&)>& visit) const;

    // Link editing. Each call is one transaction: all of its rows land or none do.

    // Moves links into an item, in the order given: a link no longer in the file is passed
    // over, and the first link already in the item ends the move there. moved receives
    // the links moved, as now stored.
    Outcome MoveLinksToItem(const std::vector<std::int32_t>& linkIds, std::int32_t itemId,
                            std::vector<FileInfoRecord>& moved);
    // Deletes links; one already gone counts as deleted. The linked files stay.
    Outcome DeleteLinks(const std::vector<std::int32_t>& linkIds);
    // Exchanges the stored positions (nIndex) of two links; Absent when either is gone.
    // The two receive the links as now stored.
    Outcome SwapLinkPositions(std::int32_t movingId, std::int32_t neighbourId,
                              FileInfoRecord& moving, FileInfoRecord& neighbour);
    // Stores a text typed for a link, cut to what its column keeps; Absent when the link
    // is gone. stored receives the link as now stored.
    Outcome UpdateLinkText(std::int32_t linkId, LinkText field, const std::string& text,
                           FileInfoRecord& stored);
    // Gives a link the stored position 0; Absent when it is gone.
    Outcome MoveLinkToTop(std::int32_t linkId, FileInfoRecord& link);

    // Link health.

    // Looks at the file of every link, on worker threads, while the links are read.
    // progress(checked, total) runs on the calling thread now and then and may cancel.
    // Safe to call from a worker thread.
    Outcome CheckLinks(LinkHealthReport& report,
                       const std::function<bool(std::size_t, std::size_t)>& progress = {}) const;
    // Walks the links whose ids are given (ascending), in table order.
    Outcome ForEachLinkAmong(const std::vector<std::int32_t>& ascendingIds,
                             const std::function<void(const FileInfoRecord&)>& visit) const;
    // Gives links new paths, in one transaction: each link keeps its title, key words,
    // author, id, item and place; its extension follows the new name. A link gone meanwhile
    // is passed over. stored receives the links as now stored.
    Outcome RelinkLinks(const std::vector<LinkMove>& moves, std::vector<FileInfoRecord>& stored);

    // Every bookmark, in the table's order.
    Outcome LoadBookmarks(std::vector<BookRecord>& bookmarks) const;
    // Bookmarks the link linkId as it is stored now: a new Book row with the next free id,
    // the link's title, its id and its item's id. added is the row as stored. Fails, adding
    // nothing, when the link is no longer in the library.
    Outcome AddBookmark(std::int32_t linkId, BookRecord& added);
    // Deletes the Book row bookmarkId; a row that is already gone counts as deleted.
    Outcome DeleteBookmark(std::int32_t bookmarkId);

    // Rows indexed per transaction: other writers to the file wait at most that long.
    static constexpr int kSearchIndexChunk = 20000;
    // Makes the search index ready in the background and returns at once: a worker thread
    // with a connection of its own makes the index anew when it is missing or out of date,
    // then indexes the rows not yet indexed, kSearchIndexChunk per transaction. Searches
    // scan the table until the index is ready. Calling it again (after the library file
    // was replaced, say) first stops the work in hand.
    void PrepareSearchIndex();
    // Waits for the work PrepareSearchIndex started; its outcome (success when none ran).
    Outcome WaitForSearchIndex();
    // Stops that work after the chunk in hand and waits for it; its connection is closed.
    void StopSearchIndex();

    // Maintenance of the library file as a whole. The caller stops the search index work
    // first (StopSearchIndex) and prepares it again afterwards, so that no connection of
    // this program holds the old file when it is replaced. The file is replaced by a rename
    // of a complete, synced file: a failure at any step leaves the library as it was.

    // Copies every row into a copy of the blank library at workPath, checks the counts and
    // puts the copy in place of the library. progress(done, total) may cancel. Safe to run
    // on a worker thread.
    Outcome CompressLibrary(const std::string& blankPath, const std::string& workPath,
                            const std::function<bool(std::int64_t, std::int64_t)>& progress) const;
    // A copy of the library at target, holding every committed change.
    Outcome BackupLibrary(const std::string& target) const;
    // Puts a copy of the library file at source in place of the library, once it is known
    // to be a library; replaced says whether it was. Choosing the library itself changes
    // nothing.
    Outcome LoadLibraryFile(const std::string& source, bool& replaced) const;

signals:
    // The class tree text just stored.
    void ClassTreeSaved(const std::string& text);
    // The search index is complete; searches use it from now on.
    void SearchIndexReady();

private:
    // Walks the rows of a set not yet opened on the library.
    Outcome WalkLinks(CFileInfoSet& set, const char* what,
                      const std::function<void(const FileInfoRecord&)>& visit) const;
    Outcome Logged(const char* what, Outcome outcome) const;
    // The worker's body: inspects, resets when needed and builds until done or cancelled.
    Outcome BuildSearchIndex();

    std::string m_libraryPath;
    std::thread m_indexWorker;
    std::atomic<bool> m_cancelIndex{false};
    Outcome m_indexOutcome; // the worker's result, read once it has been joined
};
