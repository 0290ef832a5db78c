#include "store/WriteBatch.h"

#include "store/Connection.h"
#include "store/RowSet.h"

#include <sqlite3.h>

// Savepoints rather than BEGIN, so that a batch inside another one simply joins it.
namespace {
int Exec(const std::shared_ptr<CLibraryConnection>& c, const char* sql) {
    return sqlite3_exec(c->Handle(), sql, nullptr, nullptr, nullptr);
}
} // namespace

CWriteBatch::CWriteBatch(CRowSet& set) : m_connection(set.Connection()) {
    const bool ok = m_connection && Exec(m_connection, "SAVEPOINT write_batch") == SQLITE_OK;
    m_started = ok ? kStatusOk : kStatusFail;
    m_done = !ok;
}

CWriteBatch::~CWriteBatch() {
    if (!m_done) {
        Exec(m_connection, "ROLLBACK TO write_batch");
        Exec(m_connection, "RELEASE write_batch");
    }
}

Status CWriteBatch::Commit() {
    if (m_done) {
        return m_started == kStatusOk ? kStatusOk : kStatusFail;
    }
    if (Exec(m_connection, "RELEASE write_batch") != SQLITE_OK) {
        return kStatusFail; // still open: the destructor rolls it back
    }
    m_done = true;
    return kStatusOk;
}
