#pragma once

// The four query objects, one per table. Each holds its table's record in m_record.

#include "store/MemoryStream.h"
#include "store/Records.h"
#include "store/RowSet.h"

class CFileInfoSet : public CRowSet {
public:
    explicit CFileInfoSet(std::string statement = {});
    FileInfoRecord m_record;

protected:
    void ReadRecord(sqlite3_stmt* row) override;
    Status BindRecord(sqlite3_stmt* statement, int first) override;
    std::int64_t RecordId() const override { return m_record.nId; }
};

// Cuts the record's texts to what their columns keep, as storing it would.
void FitToWidths(FileInfoRecord& record);

class CBookSet : public CRowSet {
public:
    explicit CBookSet(std::string statement = {});
    BookRecord m_record;

protected:
    void ReadRecord(sqlite3_stmt* row) override;
    Status BindRecord(sqlite3_stmt* statement, int first) override;
    std::int64_t RecordId() const override { return m_record.nId; }
};

// Always runs its default statement. After a row is read, m_record.chData streams the
// stored bytes until the next row is fetched.
class CItemDirSet : public CRowSet {
public:
    CItemDirSet();
    ItemDirRecord m_record;

protected:
    void ReadRecord(sqlite3_stmt* row) override;
    Status BindRecord(sqlite3_stmt* statement, int first) override;
    std::int64_t RecordId() const override { return m_record.nId; }

private:
    CMemoryStream m_stored;
    std::vector<std::uint8_t> m_pending;
};

// The settings database: its path is the program folder + "SetLib.cdb" unless set.
class CDbSet : public CRowSet {
public:
    explicit CDbSet(std::string statement = {});
    DbRecord m_record;

protected:
    void ReadRecord(sqlite3_stmt* row) override;
    Status BindRecord(sqlite3_stmt* statement, int first) override;
    std::int64_t RecordId() const override { return m_record.nId; }
};
