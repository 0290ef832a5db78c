#include "store/QuerySets.h"

#include "platform/ProgramFolder.h"
#include "store/DataFiles.h"
#include "store/Statements.h"
#include "store/Utf8Text.h"

#include <sqlite3.h>

namespace {

const TableLayout kFileInfoLayout{"FileInfo",
                                  {"nId", "nClassId", "nIndex", "chExt", "chTitle", "chAuthor",
                                   "chKey", "nDataSize", "nDate", "chPath"},
                                  kFileInfoDefault};
const TableLayout kBookLayout{"Book", {"nId", "chTitle", "nDataId", "nClassId"}, kBookDefault};
const TableLayout kItemDirLayout{"ItemDir", {"nId", "nSize", "chData"}, kItemDirDefault};
const TableLayout kDbLayout{"Db", {"nId", "chName", "chPath", "chType"}, kDbDefault};

std::int32_t Int32(sqlite3_stmt* row, int column) {
    return static_cast<std::int32_t>(sqlite3_column_int64(row, column));
}

bool BindInt(sqlite3_stmt* statement, int index, std::int64_t value) {
    return sqlite3_bind_int64(statement, index, value) == SQLITE_OK;
}

Status Result(bool ok) {
    return ok ? kStatusOk : kStatusFail;
}

} // namespace

CFileInfoSet::CFileInfoSet(std::string statement)
    : CRowSet(kFileInfoLayout, std::move(statement)) {}

void CFileInfoSet::ReadRecord(sqlite3_stmt* row) {
    FileInfoRecord& r = m_record;
    r.nId = Int32(row, 0);
    r.nClassId = Int32(row, 1);
    r.nIndex = Int32(row, 2);
    ReadTextColumn(row, 3, r.chExt, FileInfoRecord::kExtWidth);
    ReadTextColumn(row, 4, r.chTitle, FileInfoRecord::kTitleWidth);
    ReadTextColumn(row, 5, r.chAuthor, FileInfoRecord::kAuthorWidth);
    ReadTextColumn(row, 6, r.chKey, FileInfoRecord::kKeyWidth);
    r.nDataSize = sqlite3_column_int64(row, 7);
    r.nDate = sqlite3_column_double(row, 8);
    ReadTextColumn(row, 9, r.chPath, FileInfoRecord::kPathWidth);
}

Status CFileInfoSet::BindRecord(sqlite3_stmt* s, int first) {
    const FileInfoRecord& r = m_record;
    return Result(BindInt(s, first, r.nId) && BindInt(s, first + 1, r.nClassId) &&
                  BindInt(s, first + 2, r.nIndex) &&
                  BindTextColumn(s, first + 3, r.chExt, FileInfoRecord::kExtWidth) &&
                  BindTextColumn(s, first + 4, r.chTitle, FileInfoRecord::kTitleWidth) &&
                  BindTextColumn(s, first + 5, r.chAuthor, FileInfoRecord::kAuthorWidth) &&
                  BindTextColumn(s, first + 6, r.chKey, FileInfoRecord::kKeyWidth) &&
                  BindInt(s, first + 7, r.nDataSize) &&
                  sqlite3_bind_double(s, first + 8, r.nDate) == SQLITE_OK &&
                  BindTextColumn(s, first + 9, r.chPath, FileInfoRecord::kPathWidth));
}

void FitToWidths(FileInfoRecord& r) {
    FitTextField(r.chExt, FileInfoRecord::kExtWidth);
    FitTextField(r.chTitle, FileInfoRecord::kTitleWidth);
    FitTextField(r.chAuthor, FileInfoRecord::kAuthorWidth);
    FitTextField(r.chKey, FileInfoRecord::kKeyWidth);
    FitTextField(r.chPath, FileInfoRecord::kPathWidth);
}

CBookSet::CBookSet(std::string statement) : CRowSet(kBookLayout, std::move(statement)) {}

void CBookSet::ReadRecord(sqlite3_stmt* row) {
    m_record.nId = Int32(row, 0);
    ReadTextColumn(row, 1, m_record.chTitle, BookRecord::kTitleWidth);
    m_record.nDataId = Int32(row, 2);
    m_record.nClassId = Int32(row, 3);
}

Status CBookSet::BindRecord(sqlite3_stmt* s, int first) {
    return Result(BindInt(s, first, m_record.nId) &&
                  BindTextColumn(s, first + 1, m_record.chTitle, BookRecord::kTitleWidth) &&
                  BindInt(s, first + 2, m_record.nDataId) &&
                  BindInt(s, first + 3, m_record.nClassId));
}

CItemDirSet::CItemDirSet() : CRowSet(kItemDirLayout, {}) {}

void CItemDirSet::ReadRecord(sqlite3_stmt* row) {
    m_record.nId = Int32(row, 0);
    m_record.nSize = Int32(row, 1);
    m_stored.Assign(sqlite3_column_blob(row, 2),
                    static_cast<std::size_t>(sqlite3_column_bytes(row, 2)));
    m_record.chData = &m_stored;
}

// The engine takes the value from the record's stream: all bytes the stream still holds.
// A record still pointing at the stream of the row just read writes that row's bytes.
Status CItemDirSet::BindRecord(sqlite3_stmt* s, int first) {
    m_pending.clear();
    if (m_record.chData == &m_stored) {
        m_pending = m_stored.Bytes();
    } else if (m_record.chData != nullptr) {
        std::uint8_t chunk[65536];
        for (;;) {
            std::size_t got = 0;
            const Status status = m_record.chData->Read(chunk, sizeof chunk, &got);
            if (Failed(status)) {
                return status;
            }
            m_pending.insert(m_pending.end(), chunk, chunk + got);
            if (got < sizeof chunk) {
                break;
            }
        }
    }
    // A zero-length blob, not NULL: an empty class tree text stays an empty value.
    const bool blobOk = m_pending.empty()
                            ? sqlite3_bind_zeroblob(s, first + 2, 0) == SQLITE_OK
                            : sqlite3_bind_blob64(s, first + 2, m_pending.data(), m_pending.size(),
                                                  SQLITE_STATIC) == SQLITE_OK;
    return Result(BindInt(s, first, m_record.nId) && BindInt(s, first + 1, m_record.nSize) &&
                  blobOk);
}

CDbSet::CDbSet(std::string statement) : CRowSet(kDbLayout, std::move(statement)) {
    SetLibraryPath(GetProgramFolder() + kSettingsDatabaseName);
}

void CDbSet::ReadRecord(sqlite3_stmt* row) {
    m_record.nId = Int32(row, 0);
    ReadTextColumn(row, 1, m_record.chName, DbRecord::kNameWidth);
    ReadTextColumn(row, 2, m_record.chPath, DbRecord::kPathWidth);
    ReadTextColumn(row, 3, m_record.chType, DbRecord::kTypeWidth);
}

Status CDbSet::BindRecord(sqlite3_stmt* s, int first) {
    return Result(BindInt(s, first, m_record.nId) &&
                  BindTextColumn(s, first + 1, m_record.chName, DbRecord::kNameWidth) &&
                  BindTextColumn(s, first + 2, m_record.chPath, DbRecord::kPathWidth) &&
                  BindTextColumn(s, first + 3, m_record.chType, DbRecord::kTypeWidth));
}
