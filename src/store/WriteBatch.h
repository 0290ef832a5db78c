#pragma once

#include "store/Outcome.h"
#include "store/Status.h"

#include <memory>
#include <optional>
#include <string>

class CRowSet;
class CLibraryConnection;

// Makes every write to a library file between its construction and Commit() land
// together, or none of them: the batch is rolled back when it is destroyed uncommitted.
// It covers every query object that has the same file open meanwhile. Batches nest; only
// the outermost one commits to the file.
class CWriteBatch {
public:
    enum class Lock {
        Deferred, // the file is locked by the first write
        // The file is locked for writing at once, so that what the batch reads first (the
        // next free id) cannot change under it before it writes.
        Immediate,
    };

    // set must have its library open.
    explicit CWriteBatch(CRowSet& set, Lock lock = Lock::Deferred);
    ~CWriteBatch();
    CWriteBatch(const CWriteBatch&) = delete;
    CWriteBatch& operator=(const CWriteBatch&) = delete;

    // kStatusOk when the batch began.
    Status Started() const { return m_started; }
    Status Commit();
    // What SQLite said when the batch could not begin or commit.
    const std::string& LastError() const { return m_lastError; }

private:
    bool Exec(const char* sql);

    std::shared_ptr<CLibraryConnection> m_connection;
    Status m_started;
    bool m_done = false;
    bool m_ownsTransaction = false; // began one with BEGIN IMMEDIATE
    std::string m_lastError;
};

// Opens set's library, locks it for writing with a batch made into batch, and only then
// opens set's rows, so that a row read can be written back. A connection that is reading
// cannot wait for another one's write to end (it is told at once that the file is locked);
// this waits as long as any write to the library does.
Outcome OpenRowsToWrite(CRowSet& set, std::optional<CWriteBatch>& batch);
