// The library service's link editing: moving links between items, deleting them and
// changing their stored order. Each operation is one write batch.
#include "library/LibraryService.h"

#include "health/PrintStore.h"
#include "links/DocumentTitle.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"

namespace {

// Runs work on a set opened on the library, inside one write batch that is committed only
// when the work succeeds.
Outcome InBatch(const std::string& library, const std::function<Outcome(CFileInfoSet&)>& work) {
    CFileInfoSet set;
    set.SetLibraryPath(library);
    if (const Status s = set.OpenLibrary(); s != kStatusOk) {
        return Outcome::Failure(s, set.LastError());
    }
    CWriteBatch batch(set, CWriteBatch::Lock::Immediate);
    if (batch.Started() != kStatusOk) {
        return Outcome::Failure(batch.Started(), batch.LastError());
    }
    if (Outcome done = work(set); !done.Ok()) {
        return done;
    }
    if (const Status s = batch.Commit(); s != kStatusOk) {
        return Outcome::Failure(s, library + ": " + batch.LastError());
    }
    return Outcome::Success();
}

// Makes the link the set's current row: Success, Absent when there is no such link.
Outcome ReadLink(CFileInfoSet& set, std::int32_t id) {
    set.SetStatement(kLinkByBoundId);
    set.BindText(std::to_string(id));
    if (const Status s = set.OpenRows(); s != kStatusOk) {
        return Outcome::Failure(s, set.LastError());
    }
    const Status read = set.MoveFirst();
    if (Failed(read)) {
        return Outcome::Failure(read, set.LastError());
    }
    return read == kStatusOk ? Outcome::Success() : Outcome::Absent();
}

// Makes each link that is still in the file the set's current row in turn and runs work on
// it; a link gone meanwhile is passed over. work returns false to end the walk.
Outcome ForEachStoredLink(CFileInfoSet& set, const std::vector<std::int32_t>& ids,
                          const std::function<Outcome(bool& more)>& work) {
    for (std::int32_t id : ids) {
        Outcome read = ReadLink(set, id);
        if (read.NotFound()) {
            continue;
        }
        if (!read.Ok()) {
            return read;
        }
        bool more = true;
        if (Outcome done = work(more); !done.Ok() || !more) {
            return done;
        }
    }
    return Outcome::Success();
}

Outcome Written(CFileInfoSet& set, Status s) {
    return s == kStatusOk ? Outcome::Success() : Outcome::Failure(s, set.LastError());
}

} // namespace

Outcome CLibraryService::MoveLinksToItem(const std::vector<std::int32_t>& linkIds,
                                         std::int32_t itemId, std::vector<FileInfoRecord>& moved) {
    moved.clear();
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        return ForEachStoredLink(set, linkIds, [&](bool& more) {
            if (set.m_record.nClassId == itemId) {
                more = false;
                return Outcome::Success();
            }
            set.m_record.nClassId = itemId;
            Outcome written = Written(set, set.Update());
            if (written.Ok()) {
                moved.push_back(set.m_record);
            }
            return written;
        });
    });
    if (!outcome.Ok()) {
        moved.clear();
    }
    return Logged("moving links", std::move(outcome));
}

Outcome CLibraryService::DeleteLinks(const std::vector<std::int32_t>& linkIds) {
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        return ForEachStoredLink(set, linkIds, [&](bool&) { return Written(set, set.Delete()); });
    });
    return Logged("deleting links", std::move(outcome));
}

Outcome CLibraryService::SwapLinkPositions(std::int32_t movingId, std::int32_t neighbourId,
                                           FileInfoRecord& moving, FileInfoRecord& neighbour) {
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        // Each link is read and written by its own id, never through a walk in stored
        // order: a walk would meet a row again after its position rose.
        FileInfoRecord* records[2] = {&moving, &neighbour};
        const std::int32_t ids[2] = {movingId, neighbourId};
        for (int i = 0; i < 2; ++i) {
            if (Outcome read = ReadLink(set, ids[i]); !read.Ok()) {
                return read;
            }
            *records[i] = set.m_record;
        }
        std::swap(moving.nIndex, neighbour.nIndex);
        for (int i = 0; i < 2; ++i) {
            if (Outcome read = ReadLink(set, ids[i]); !read.Ok()) {
                return read;
            }
            set.m_record.nIndex = records[i]->nIndex;
            if (Outcome w = Written(set, set.Update()); !w.Ok()) {
                return w;
            }
        }
        return Outcome::Success();
    });
    return outcome.NotFound() ? outcome : Logged("moving a link", std::move(outcome));
}

Outcome CLibraryService::UpdateLinkText(std::int32_t linkId, LinkText field,
                                        const std::string& text, FileInfoRecord& stored) {
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        if (Outcome read = ReadLink(set, linkId); !read.Ok()) {
            return read;
        }
        std::string& target = field == LinkText::Title    ? set.m_record.chTitle
                              : field == LinkText::Author ? set.m_record.chAuthor
                                                          : set.m_record.chKey;
        target = text;
        FitToWidths(set.m_record);
        stored = set.m_record;
        return Written(set, set.Update());
    });
    return outcome.NotFound() ? outcome : Logged("storing a link's text", std::move(outcome));
}

Outcome CLibraryService::MoveLinkToTop(std::int32_t linkId, FileInfoRecord& link) {
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        if (Outcome read = ReadLink(set, linkId); !read.Ok()) {
            return read;
        }
        set.m_record.nIndex = 0;
        link = set.m_record;
        return Written(set, set.Update());
    });
    return outcome.NotFound() ? outcome : Logged("moving a link to the top", std::move(outcome));
}

Outcome CLibraryService::RelinkLinks(const std::vector<LinkMove>& moves,
                                     std::vector<FileInfoRecord>& stored) {
    stored.clear();
    Outcome outcome = InBatch(m_libraryPath, [&](CFileInfoSet& set) {
        for (const LinkMove& move : moves) {
            Outcome read = ReadLink(set, move.nId);
            if (read.NotFound()) {
                continue;
            }
            if (!read.Ok()) {
                return read;
            }
            set.m_record.chPath = move.chPath;
            set.m_record.chExt = ExtractDocumentTitle(move.chPath, false).extension;
            FitToWidths(set.m_record);
            if (Outcome w = Written(set, set.Update()); !w.Ok()) {
                return w;
            }
            stored.push_back(set.m_record);
        }
        return Outcome::Success();
    });
    if (!outcome.Ok()) {
        stored.clear();
        return Logged("relinking links", std::move(outcome));
    }
    // The files' prints under their new paths, so that a file found by its name or date
    // today can be found by its content after its next move.
    Logged("keeping the prints of relinked files", KeepLinkPrints(m_libraryPath, stored));
    return outcome;
}
