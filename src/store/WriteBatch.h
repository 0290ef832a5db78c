#pragma once

#include "store/Status.h"

#include <memory>

class CRowSet;
class CLibraryConnection;

// Makes every write to a library file between its construction and Commit() land
// together, or none of them: the batch is rolled back when it is destroyed uncommitted.
// It covers every query object that has the same file open meanwhile. Batches nest; only
// the outermost one commits to the file.
class CWriteBatch {
public:
    // set must have its library open.
    explicit CWriteBatch(CRowSet& set);
    ~CWriteBatch();
    CWriteBatch(const CWriteBatch&) = delete;
    CWriteBatch& operator=(const CWriteBatch&) = delete;

    // kStatusOk when the batch began.
    Status Started() const { return m_started; }
    Status Commit();

private:
    std::shared_ptr<CLibraryConnection> m_connection;
    Status m_started;
    bool m_done = false;
};
