/*
 * Keeps content prints of linked files in an SQLite file beside the library, keyed by path bytes,
 * size and stored date. Put writes a whole batch in one immediate transaction and rolls back on
 * any failed step. Get opens the file read-only on first use and keeps that connection and its
 * prepared query for later lookups, dropping them after an error. KeepLinkPrints prints the links
 * on two threads and puts every print that came back.
 */
#include "health/PrintStore.h"

#include "health/FilePrint.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS LinkPrint (chPath BLOB NOT NULL, nDataSize INTEGER NOT NULL, "
    "nDate REAL NOT NULL, print BLOB NOT NULL, PRIMARY KEY (chPath, nDataSize, nDate))";
// A row with the same path, size and date replaces the earlier print.
constexpr const char* kPutPrint =
    "INSERT OR REPLACE INTO LinkPrint (chPath, nDataSize, nDate, print) VALUES (?, ?, ?, ?)";
constexpr const char* kGetPrint =
    "SELECT print FROM LinkPrint WHERE chPath = ? AND nDataSize = ? AND nDate = ?";

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// sqlite3_open_v2 leaves db null only when it could not allocate a handle, hence the fixed
// message.
Outcome Failure(sqlite3* db, const std::string& path) {
    return Outcome::Failure(kStatusFail,
                            path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// Paths are bytes, not necessarily UTF-8: they are kept as blobs, compared byte for byte.
void BindKey(sqlite3_stmt* statement, const std::string& path, std::int64_t size, double date) {
    // SQLITE_STATIC binds without copying, so the caller's string must stay alive until the
    // statement is stepped and reset.
    sqlite3_bind_blob64(statement, 1, path.data(), path.size(), SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, size);
    sqlite3_bind_double(statement, 3, date);
}

} // namespace

struct CPrintStore::Reader {
    DbHandle db;
    StatementHandle get;
};

CPrintStore::CPrintStore(std::string path) : m_path(std::move(path)) {}

CPrintStore::~CPrintStore() = default;

// "/data/lib.cdb" gives "/data/LinkPrints.cdb"; a path without a slash gives the bare relative
// name.
std::string CPrintStore::PathBeside(const std::string& libraryPath) {
    const std::size_t slash = libraryPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : libraryPath.substr(0, slash + 1);
    return folder + "LinkPrints.cdb";
}

Outcome CPrintStore::Put(const std::vector<PrintEntry>& entries) {
    // An empty batch never opens or creates the file.
    if (entries.empty()) {
        return Outcome::Success();
    }
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbHandle db(raw);
    if (opened != SQLITE_OK) {
        return Failure(db.get(), m_path);
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db.get(), 5000);
    // BEGIN IMMEDIATE takes the write lock at once, so the batch is written whole or not at all.
    if (sqlite3_exec(db.get(), kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return Failure(db.get(), m_path);
    }
    const auto rollBack = [&] {
        // The message is taken before ROLLBACK so that it names the failing call, not the
        // rollback.
        Outcome failed = Failure(db.get(), m_path);
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return failed;
    };
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), kPutPrint, -1, &rawStatement, nullptr) != SQLITE_OK) {
        return rollBack();
    }
    StatementHandle put(rawStatement);
    for (const PrintEntry& entry : entries) {
        BindKey(put.get(), entry.chPath, entry.nDataSize, entry.nDate);
        sqlite3_bind_blob64(put.get(), 4, entry.print.data(), entry.print.size(), SQLITE_STATIC);
        if (sqlite3_step(put.get()) != SQLITE_DONE) {
            return rollBack();
        }
        // Reset and cleared bindings let the one prepared statement serve every entry.
        sqlite3_reset(put.get());
        sqlite3_clear_bindings(put.get());
    }
    put.reset();
    if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return rollBack();
    }
    return Outcome::Success();
}

Outcome CPrintStore::Get(const std::string& path, std::int64_t size, double date,
                         std::optional<std::string>& print) const {
    // Cleared first so that every early return means no print is known.
    print.reset();
    if (!m_reader) {
        sqlite3* raw = nullptr;
        const int opened = sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        DbHandle db(raw);
        if (opened != SQLITE_OK) {
            // No file yet: no print was ever put.
            return opened == SQLITE_CANTOPEN ? Outcome::Success() : Failure(db.get(), m_path);
        }
        sqlite3_busy_timeout(db.get(), 5000);
        sqlite3_stmt* rawStatement = nullptr;
        if (sqlite3_prepare_v2(db.get(), kGetPrint, -1, &rawStatement, nullptr) != SQLITE_OK) {
            // A file made by Put always has the table; one without it holds no prints yet.
            // It is not kept open, so that a table made later is seen.
            const std::string why = sqlite3_errmsg(db.get());
            if (why.find("no such table") != std::string::npos) {
                return Outcome::Success();
            }
            return Failure(db.get(), m_path);
        }
        // Kept only once the query is prepared; each failure above leaves m_reader empty, so the
        // next call tries again.
        m_reader = std::make_unique<Reader>(Reader{std::move(db), StatementHandle(rawStatement)});
    }
    sqlite3_stmt* get = m_reader->get.get();
    BindKey(get, path, size, date);
    const int stepped = sqlite3_step(get);
    Outcome outcome = Outcome::Success();
    if (stepped == SQLITE_ROW) {
        const void* bytes = sqlite3_column_blob(get, 0);
        const int length = sqlite3_column_bytes(get, 0);
        // Emplaced before the length check: a zero-length blob still yields a present, empty
        // print, even though sqlite3_column_blob gives null for it.
        print.emplace();
        if (length > 0) {
            print->assign(static_cast<const char*>(bytes), static_cast<std::size_t>(length));
        }
    } else if (stepped != SQLITE_DONE) {
        outcome = Failure(m_reader->db.get(), m_path);
    }
    sqlite3_reset(get);
    sqlite3_clear_bindings(get);
    if (!outcome.Ok()) {
        // Next Get reopens the file and prepares the query again.
        m_reader.reset(); // opened again at the next call
    }
    return outcome;
}

Outcome KeepLinkPrints(const std::string& libraryPath, const std::vector<FileInfoRecord>& links) {
    // One slot per link; fetch_add hands each index to exactly one thread, so no two threads write
    // the same slot.
    std::vector<std::optional<std::string>> prints(links.size());
    // Two readers: one file's read waits on the disk while the other's is hashed.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < links.size();) {
            prints[i] =
                FingerprintUnchangedFile(links[i].chPath, links[i].nDataSize, links[i].nDate);
        }
    };
    {
        // The jthread joins when this block ends, so every slot is filled before the loop below
        // reads them.
        std::jthread helper(work);
        work();
    }
    std::vector<PrintEntry> entries;
    entries.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (prints[i]) {
            entries.push_back(
                {links[i].chPath, links[i].nDataSize, links[i].nDate, std::move(*prints[i])});
        }
    }
    return CPrintStore(CPrintStore::PathBeside(libraryPath)).Put(entries);
}
