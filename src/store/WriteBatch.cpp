#include "store/WriteBatch.h"

#include "store/Connection.h"
#include "store/RowSet.h"

#include <sqlite3.h>

// Savepoints rather than BEGIN, so that a batch inside another one simply joins it.

bool CWriteBatch::Exec(const char* sql) {
    if (sqlite3_exec(m_connection->Handle(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) {
        return true;
    }
    m_lastError = sqlite3_errmsg(m_connection->Handle());
    return false;
}

CWriteBatch::CWriteBatch(CRowSet& set, Lock lock) : m_connection(set.Connection()) {
    bool ok = m_connection != nullptr;
    if (!ok) {
        m_lastError = "the library file is not open";
    }
    if (ok && lock == Lock::Immediate && sqlite3_get_autocommit(m_connection->Handle()) != 0) {
        ok = Exec("BEGIN IMMEDIATE");
        m_ownsTransaction = ok;
    }
    if (ok && !Exec("SAVEPOINT write_batch")) {
        ok = false;
        if (m_ownsTransaction) {
            sqlite3_exec(m_connection->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            m_ownsTransaction = false;
        }
    }
    m_started = ok ? kStatusOk : kStatusFail;
    m_done = !ok;
}

CWriteBatch::~CWriteBatch() {
    if (!m_done) {
        sqlite3* db = m_connection->Handle();
        sqlite3_exec(db, "ROLLBACK TO write_batch", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE write_batch", nullptr, nullptr, nullptr);
        if (m_ownsTransaction) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
}

Status CWriteBatch::Commit() {
    if (m_done) {
        return m_started == kStatusOk ? kStatusOk : kStatusFail;
    }
    if (!Exec("RELEASE write_batch")) {
        return kStatusFail; // still open: the destructor rolls it back
    }
    if (m_ownsTransaction && !Exec("COMMIT")) {
        // The savepoint is gone but the transaction stands: roll it back here.
        sqlite3_exec(m_connection->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        m_done = true;
        return kStatusFail;
    }
    m_done = true;
    return kStatusOk;
}

Outcome OpenRowsToWrite(CRowSet& set, std::optional<CWriteBatch>& batch) {
    if (const Status s = set.OpenLibrary(); s != kStatusOk) {
        return Outcome::Failure(s, set.LastError());
    }
    batch.emplace(set, CWriteBatch::Lock::Immediate);
    if (batch->Started() != kStatusOk) {
        return Outcome::Failure(batch->Started(), batch->LastError());
    }
    if (const Status s = set.OpenRows(); s != kStatusOk) {
        return Outcome::Failure(s, set.LastError());
    }
    return Outcome::Success();
}
