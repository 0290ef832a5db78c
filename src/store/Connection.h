#pragma once

#include <memory>
#include <string>

struct sqlite3;

// One open database file, shared by every query object that has the same file open at the
// same time. Sharing one connection is what lets a caller walk the rows of one query object
// while another changes rows of the same file, and lets a write batch span them all. The
// file is closed when the last query object lets go of it.
class CLibraryConnection {
public:
    // Opens (or joins) the database at path. Fails for a missing file, a file that is not
    // a database, or one that cannot be read, with SQLite's words in error when given.
    // Never creates a file. Connections are shared per thread: a worker thread gets a
    // connection of its own, so its transaction never takes in the interface thread's
    // writes, and the other way round.
    static std::shared_ptr<CLibraryConnection> Acquire(const std::string& path,
                                                       std::string* error = nullptr);

    ~CLibraryConnection();
    CLibraryConnection(const CLibraryConnection&) = delete;
    CLibraryConnection& operator=(const CLibraryConnection&) = delete;

    sqlite3* Handle() const { return m_db; }
    // Frees the pages the connection keeps cached and no statement uses: a long read of a
    // table in many short reads would otherwise keep every page it has read.
    void ReleaseCache();
    const std::string& Key() const { return m_key; }

private:
    CLibraryConnection(sqlite3* db, std::string key) : m_db(db), m_key(std::move(key)) {}

    sqlite3* m_db;
    std::string m_key;
};
