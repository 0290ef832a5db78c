#include "store/Connection.h"

#include "store/NoCaseText.h"
#include "store/SearchText.h"

#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_mutex;
std::map<std::string, std::weak_ptr<CLibraryConnection>>& Registry() {
    static std::map<std::string, std::weak_ptr<CLibraryConnection>> registry;
    return registry;
}

// The same file reached by two spellings of its path must share one connection; each
// thread has its own.
// Threads are told apart by a number of their own that is never given out again (a
// thread id can be reused once its thread has ended).
std::uint64_t ThreadNumber() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local const std::uint64_t number = ++counter;
    return number;
}

std::string KeyOf(const std::string& path) {
    std::ostringstream key;
    key << ThreadNumber() << '\n';
    char resolved[PATH_MAX];
    key << (realpath(path.c_str(), resolved) != nullptr ? resolved : path.c_str());
    return key.str();
}

sqlite3* OpenChecked(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const auto fail = [&] {
        if (error != nullptr) {
            *error = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
        }
        sqlite3_close(db);
        return nullptr;
    };
    // Every thread has connections of its own (KeyOf), so a connection is never used by two
    // threads at once and needs no lock of its own: without one, each step and column read
    // skips a lock and an unlock, a fifth of the time spent reading a long list of links.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        return fail();
    }
    // Set before the first read: a file another connection (the search index's worker)
    // is writing would otherwise fail the check below at once as "database is locked".
    sqlite3_busy_timeout(db, 5000);
    // Opening is lazy: only reading the schema tells a database from any other file.
    // Nothing is written to a file that fails here.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        InstallNoCaseText(db) != SQLITE_OK || InstallSearchFunctions(db) != SQLITE_OK) {
        return fail();
    }
    // A row that INSERT OR REPLACE removes must leave the search index too: without this,
    // SQLite skips the delete triggers for rows a REPLACE removes.
    sqlite3_exec(db, "PRAGMA recursive_triggers = ON", nullptr, nullptr, nullptr);
    // A batch of a hundred thousand links touches tens of megabytes of pages; a cache that
    // holds them keeps the batch from spilling to the file before it commits.
    sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    return db;
}

} // namespace

std::shared_ptr<CLibraryConnection> CLibraryConnection::Acquire(const std::string& path,
                                                                std::string* error) {
    if (path.empty()) {
        if (error != nullptr) {
            *error = "no library file";
        }
        return nullptr;
    }
    const std::string key = KeyOf(path);
    std::lock_guard lock(g_mutex);
    auto& registry = Registry();
    if (auto it = registry.find(key); it != registry.end()) {
        if (auto existing = it->second.lock()) {
            return existing;
        }
        registry.erase(it);
    }
    sqlite3* db = OpenChecked(path, error);
    if (db == nullptr) {
        return nullptr;
    }
    std::shared_ptr<CLibraryConnection> connection(new CLibraryConnection(db, key));
    registry[key] = connection;
    return connection;
}

void CLibraryConnection::ReleaseCache() {
    sqlite3_db_release_memory(m_db);
}

CLibraryConnection::~CLibraryConnection() {
    {
        std::lock_guard lock(g_mutex);
        auto& registry = Registry();
        auto it = registry.find(m_key);
        if (it != registry.end() && it->second.expired()) {
            registry.erase(it);
        }
    }
    sqlite3_close_v2(m_db);
}
