#include "library/BackgroundLinkRead.h"

#include "library/LibraryService.h"
#include "store/Connection.h"
#include "store/QuerySets.h"
#include "store/Statements.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct CBackgroundLinkRead::Shared {
    std::mutex mutex;
    std::condition_variable room;
    int waiting = 0; // pages posted to the context and not yet handed over
    // Set by the owner, under the mutex: no page is handed over after it, and the page in
    // hand is left unfinished.
    std::atomic<bool> stopped{false};
    PageHandler onPage; // called on the context's thread only
};

namespace {

// Up to pageRows links after `after`; the page is the last one when it is short or failed.
// Stops early once stop is set.
void ReadPage(const std::string& libraryPath, std::int32_t itemId, LinkPlace after, LinkPlace upTo,
              int pageRows, const std::atomic<bool>& stop, LinkPage& page) {
    CFileInfoSet set(FillIds(kLinksOfItemBetween,
                             {itemId, after.nIndex, after.nId, upTo.nIndex, upTo.nId, pageRows}));
    set.SetLibraryPath(libraryPath);
    page.outcome = OpenLibraryRows(set);
    if (page.outcome.Ok()) {
        Status moved = kStatusOk;
        while (!stop && (moved = set.MoveNext()) == kStatusOk) {
            page.rows.Append(set.m_record);
            page.lastPlace = {set.m_record.nIndex, set.m_record.nId};
        }
        if (Failed(moved)) {
            page.outcome = Outcome::Failure(moved, set.LastError());
        }
    }
    if (!page.outcome.Ok()) {
        qCWarning(lcLibrary, "loading an item's links failed (0x%08x): %s",
                  static_cast<unsigned>(page.outcome.status), page.outcome.message.c_str());
    }
    page.last = !page.outcome.Ok() || page.rows.Size() < static_cast<std::size_t>(pageRows);
}

} // namespace

CBackgroundLinkRead::CBackgroundLinkRead(std::string libraryPath, std::int32_t itemId,
                                         LinkPlace after, LinkPlace upTo, int pageRows,
                                         QObject* context, PageHandler onPage)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->onPage = std::move(onPage);
    m_worker = std::thread([shared = m_shared, path = std::move(libraryPath), itemId, after, upTo,
                            pageRows, context]() mutable {
        // Holds this thread's connection, which every page's set joins, until the read ends.
        CFileInfoSet connection;
        connection.SetLibraryPath(path);
        connection.OpenLibrary();
        for (;;) {
            {
                std::unique_lock lock(shared->mutex);
                shared->room.wait(lock,
                                  [&] { return shared->stopped || shared->waiting < kPagesAhead; });
                if (shared->stopped) {
                    return;
                }
                ++shared->waiting;
            }
            auto page = std::make_shared<LinkPage>();
            ReadPage(path, itemId, after, upTo, pageRows, shared->stopped, *page);
            if (shared->stopped) {
                return;
            }
            if (!page->rows.Empty()) {
                after = page->lastPlace;
            }
            if (connection.IsLibraryOpen()) {
                connection.Connection()->ReleaseCache();
            }
            const bool last = page->last;
            QMetaObject::invokeMethod(
                context,
                [shared, page] {
                    {
                        std::lock_guard lock(shared->mutex);
                        --shared->waiting;
                        if (shared->stopped) {
                            return;
                        }
                    }
                    shared->room.notify_one();
                    shared->onPage(*page);
                },
                Qt::QueuedConnection);
            if (last) {
                return;
            }
        }
    });
}

CBackgroundLinkRead::~CBackgroundLinkRead() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopped = true;
    }
    m_shared->room.notify_one();
    m_worker.join();
}
