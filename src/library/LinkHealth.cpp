// The library service's link health: looking at every link's file.
#include "library/LibraryService.h"

#include "health/LinkCheck.h"
#include "store/Connection.h"
#include "store/QuerySets.h"
#include "store/Statements.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// How many links the library holds; 0 when it cannot tell (the check still runs).
std::size_t CountLinks(const std::string& library) {
    const auto connection = CLibraryConnection::Acquire(library);
    if (!connection) {
        return 0;
    }
    sqlite3_stmt* statement = nullptr;
    std::size_t count = 0;
    if (sqlite3_prepare_v2(connection->Handle(), "SELECT count(*) FROM FileInfo", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        count = static_cast<std::size_t>(
            std::max<sqlite3_int64>(0, sqlite3_column_int64(statement, 0)));
    }
    sqlite3_finalize(statement);
    return count;
}

} // namespace

Outcome
CLibraryService::CheckLinks(LinkHealthReport& report,
                            const std::function<bool(std::size_t, std::size_t)>& progress) const {
    report = {};
    std::string error;
    const auto connection = CLibraryConnection::Acquire(m_libraryPath, &error);
    if (!connection) {
        return Logged("checking links",
                      Outcome::Failure(kStatusFail, m_libraryPath + ": " + error));
    }
    const std::size_t expected = progress ? CountLinks(m_libraryPath) : 0;
    // Asked once before any work, so that a check cancelled at once does nothing however
    // few links there are.
    if (progress && !progress(0, expected)) {
        return Outcome::Cancel();
    }
    // Only the id and the path are read: the check is bound by how fast the files can be
    // looked at, and the files are looked at while the rows are still being read.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection->Handle(), "SELECT nId, chPath FROM FileInfo", -1, &statement,
                           nullptr) != SQLITE_OK) {
        return Logged("checking links",
                      Outcome::Failure(kStatusFail, sqlite3_errmsg(connection->Handle())));
    }
    CLinkCheck check;
    std::vector<std::int32_t> ids;
    ids.reserve(expected);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(statement, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        check.Add(text == nullptr
                      ? std::string_view()
                      : std::string_view(
                            text, static_cast<std::size_t>(sqlite3_column_bytes(statement, 1))));
        if ((ids.size() & 0x3fff) == 0) {
            check.Watch();
            if (progress && !progress(check.Checked(), std::max(expected, ids.size()))) {
                sqlite3_finalize(statement);
                return Outcome::Cancel();
            }
        }
    }
    const std::string readError =
        rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(connection->Handle());
    sqlite3_finalize(statement);
    if (!readError.empty()) {
        return Logged("checking links", Outcome::Failure(kStatusFail, readError));
    }
    LinkCheckResult result = check.Finish([&](std::size_t checked, std::size_t added) {
        return !progress || progress(checked, added);
    });
    if (result.cancelled) {
        return Outcome::Cancel();
    }
    report.total = ids.size();
    report.unknown = result.unknown;
    report.hungFileSystems = std::move(result.hungFileSystems);
    report.brokenIds.reserve(result.missing);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (result.states[i] == FileState::Missing) {
            report.brokenIds.push_back(ids[i]);
        }
    }
    return Outcome::Success();
}

Outcome
CLibraryService::ForEachLinkAmong(const std::vector<std::int32_t>& ascendingIds,
                                  const std::function<void(const FileInfoRecord&)>& visit) const {
    CFileInfoSet set;
    return WalkLinks(set, "listing links", [&](const FileInfoRecord& r) {
        if (std::binary_search(ascendingIds.begin(), ascendingIds.end(), r.nId)) {
            visit(r);
        }
    });
}
