#include "store/RowSet.h"

#include "store/Connection.h"
#include "store/Records.h"
#include "store/Utf8Text.h"

#include <sqlite3.h>

#include <algorithm>

#include <cstring>

namespace {

void Finalize(sqlite3_stmt*& statement) {
    sqlite3_finalize(statement);
    statement = nullptr;
}

std::string ColumnList(const TableLayout& layout) {
    std::string list;
    for (const char* column : layout.columns) {
        if (!list.empty()) {
            list += ", ";
        }
        list += column;
    }
    return list;
}

} // namespace

CRowSet::CRowSet(const TableLayout& layout, std::string statement)
    : m_layout(layout), m_statement(std::move(statement)) {}

CRowSet::~CRowSet() {
    ReleaseConnection();
}

void CRowSet::SetStatement(std::string text) {
    m_statement = std::move(text);
    m_parameters.clear();
}

sqlite3* CRowSet::Database() const {
    return m_connection ? m_connection->Handle() : nullptr;
}

void CRowSet::ReleaseConnection() {
    CloseRows();
    for (auto& [sql, statement] : m_parked) {
        sqlite3_finalize(statement);
    }
    m_parked.clear();
    m_layoutChecked = false;
    Finalize(m_lastRow);
    Finalize(m_insert);
    Finalize(m_update);
    Finalize(m_delete);
    m_connection.reset();
}

void FitTextField(std::string& field, std::size_t width) {
    if (const auto nul = field.find('\0'); nul != std::string::npos) {
        field.resize(nul);
    }
    if (width != kWhole) {
        CutToChars(field, width - 1);
    }
}

Status CRowSet::OpenLibrary() {
    ReleaseConnection();
    m_lastError.clear();
    m_connection = CLibraryConnection::Acquire(m_libraryPath, &m_lastError);
    return m_connection ? kStatusOk : kStatusFail;
}

Status CRowSet::Failure() {
    const char* message = Database() != nullptr ? sqlite3_errmsg(Database()) : nullptr;
    m_lastError = message != nullptr ? message : "the library file is not open";
    return kStatusFail;
}

Status CRowSet::Prepare(const std::string& sql, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v3(Database(), sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) {
        Failure();
        Finalize(*statement);
        return kStatusFail;
    }
    return kStatusOk;
}

// The record is bound by position, so the table must hold exactly its columns in order.
Status CRowSet::CheckLayout() {
    sqlite3_stmt* info = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + m_layout.name + ")";
    if (Failed(Prepare(sql, &info))) {
        return kStatusBadLayout;
    }
    std::size_t index = 0;
    bool ok = true;
    while (ok && sqlite3_step(info) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
        ok = index < m_layout.columns.size() && name != nullptr &&
             sqlite3_stricmp(name, m_layout.columns[index]) == 0;
        ++index;
    }
    sqlite3_finalize(info);
    if (!ok || index != m_layout.columns.size()) {
        m_lastError = std::string("the table ") + m_layout.name +
                      (index == 0 ? " is missing" : " does not have the expected columns");
        return kStatusBadLayout;
    }
    return kStatusOk;
}

Status CRowSet::OpenRows() {
    if (!m_connection) {
        return kStatusNotOpen;
    }
    CloseRows();
    // The table's layout is checked once per connection.
    if (!m_layoutChecked) {
        if (const Status s = CheckLayout(); Failed(s)) {
            return s;
        }
        m_layoutChecked = true;
    }
    std::string sql = m_statement.empty() ? m_layout.defaultStatement : m_statement;
    // A statement run again (the same link statement for each of many ids) is taken from
    // those kept by CloseRows instead of being compiled anew.
    const auto parked = std::find_if(m_parked.begin(), m_parked.end(),
                                     [&](const auto& p) { return p.first == sql; });
    if (parked != m_parked.end()) {
        m_rows = parked->second;
        m_parked.erase(parked);
    } else {
        if (Failed(Prepare(sql, &m_rows))) {
            return kStatusFail;
        }
        if (sqlite3_column_count(m_rows) != static_cast<int>(m_layout.columns.size())) {
            Finalize(m_rows);
            m_lastError = "the statement does not return the table's columns";
            return kStatusBadLayout;
        }
    }
    m_rowsSql = std::move(sql);
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        const std::string& p = m_parameters[i];
        if (sqlite3_bind_text(m_rows, static_cast<int>(i + 1), p.data(), static_cast<int>(p.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            Failure();
            Finalize(m_rows);
            return kStatusFail;
        }
    }
    m_hasCurrent = false;
    m_atEnd = false;
    return kStatusOk;
}

void CRowSet::CloseRows() {
    if (m_rows != nullptr) {
        // Kept, reset and unbound, for the next OpenRows of the same statement.
        sqlite3_reset(m_rows);
        sqlite3_clear_bindings(m_rows);
        if (m_parked.size() >= kParkedStatements) {
            sqlite3_finalize(m_parked.front().second);
            m_parked.erase(m_parked.begin());
        }
        m_parked.emplace_back(std::move(m_rowsSql), m_rows);
        m_rows = nullptr;
    }
    m_hasCurrent = false;
    m_atEnd = false;
}

Status CRowSet::Fetch() {
    m_hasCurrent = false;
    const int rc = sqlite3_step(m_rows);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
        return kStatusEndOfRows;
    }
    if (rc != SQLITE_ROW) {
        m_atEnd = true;
        return Failure();
    }
    m_currentId = sqlite3_column_int64(m_rows, 0);
    m_hasCurrent = true;
    ReadRecord(m_rows);
    return kStatusOk;
}

Status CRowSet::MoveFirst() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    sqlite3_reset(m_rows);
    m_atEnd = false;
    return Fetch();
}

Status CRowSet::MoveNext() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    if (m_atEnd) {
        m_hasCurrent = false;
        return kStatusEndOfRows;
    }
    return Fetch();
}

Status CRowSet::MoveLast() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    m_hasCurrent = false;
    if (m_statement.empty()) {
        // The default statement scans the whole table in rowid order, so its last row is
        // the one with the largest rowid: found at once instead of by walking every row.
        if (!m_lastRow) {
            const std::string sql = std::string("SELECT ") + ColumnList(m_layout) + " FROM " +
                                    m_layout.name + " ORDER BY rowid DESC LIMIT 1";
            if (Failed(Prepare(sql, &m_lastRow))) {
                return kStatusFail;
            }
        }
        sqlite3_reset(m_rows);
        m_atEnd = true;
        const int rc = sqlite3_step(m_lastRow);
        Status status = kStatusEndOfRows;
        if (rc == SQLITE_ROW) {
            m_currentId = sqlite3_column_int64(m_lastRow, 0);
            m_hasCurrent = true;
            ReadRecord(m_lastRow);
            status = kStatusOk;
        } else if (rc != SQLITE_DONE) {
            status = Failure();
        }
        sqlite3_reset(m_lastRow);
        return status;
    }

    // Any other statement: count its rows, then read the last one.
    sqlite3_reset(m_rows);
    std::int64_t count = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(m_rows)) == SQLITE_ROW) {
        ++count;
    }
    sqlite3_reset(m_rows);
    m_atEnd = true;
    if (rc != SQLITE_DONE) {
        return Failure();
    }
    if (count == 0) {
        return kStatusEndOfRows;
    }
    for (std::int64_t i = 1; i < count; ++i) {
        if (sqlite3_step(m_rows) != SQLITE_ROW) {
            return kStatusFail;
        }
    }
    const Status status = Fetch();
    m_atEnd = true;
    return status;
}

std::int32_t CRowSet::NextNewId() {
    return MoveLast() == kStatusOk ? static_cast<std::int32_t>(RecordId() + 1) : 0;
}

Status CRowSet::RunWrite(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    // The message belongs to the failed step; reset would replace it.
    const Status status = rc == SQLITE_DONE ? kStatusOk : Failure();
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return status;
}

Status CRowSet::Insert() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    if (!m_insert) {
        std::string marks;
        for (std::size_t i = 0; i < m_layout.columns.size(); ++i) {
            marks += i == 0 ? "?" : ", ?";
        }
        const std::string sql = std::string("INSERT INTO ") + m_layout.name + " (" +
                                ColumnList(m_layout) + ") VALUES (" + marks + ")";
        if (Failed(Prepare(sql, &m_insert))) {
            return kStatusFail;
        }
    }
    if (Failed(BindRecord(m_insert, 1))) {
        sqlite3_clear_bindings(m_insert);
        return kStatusFail;
    }
    return RunWrite(m_insert);
}

// The current row is found again by the nId it was read with (the first column of every
// table, its primary key), so changing nId through Update moves the row to the new id.
Status CRowSet::Update() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    if (!m_hasCurrent) {
        return kStatusNoCurrentRow;
    }
    const int count = static_cast<int>(m_layout.columns.size());
    if (!m_update) {
        std::string sql = std::string("UPDATE ") + m_layout.name + " SET ";
        for (int i = 0; i < count; ++i) {
            sql += (i == 0 ? "" : ", ") + std::string(m_layout.columns[i]) + " = ?";
        }
        sql += std::string(" WHERE ") + m_layout.columns[0] + " = ?";
        if (Failed(Prepare(sql, &m_update))) {
            return kStatusFail;
        }
    }
    if (Failed(BindRecord(m_update, 1)) ||
        sqlite3_bind_int64(m_update, count + 1, m_currentId) != SQLITE_OK) {
        sqlite3_clear_bindings(m_update);
        return kStatusFail;
    }
    const Status status = RunWrite(m_update);
    if (status == kStatusOk) {
        m_currentId = RecordId();
    }
    return status;
}

Status CRowSet::Delete() {
    if (!m_rows) {
        return kStatusNotOpen;
    }
    if (!m_hasCurrent) {
        return kStatusNoCurrentRow;
    }
    if (!m_delete) {
        const std::string sql =
            std::string("DELETE FROM ") + m_layout.name + " WHERE " + m_layout.columns[0] + " = ?";
        if (Failed(Prepare(sql, &m_delete))) {
            return kStatusFail;
        }
    }
    sqlite3_bind_int64(m_delete, 1, m_currentId);
    const Status status = RunWrite(m_delete);
    if (status == kStatusOk) {
        m_hasCurrent = false;
    }
    return status;
}

void CRowSet::ReadTextColumn(sqlite3_stmt* row, int column, std::string& field, std::size_t width) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    if (text == nullptr) {
        field.clear();
        return;
    }
    field.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
    FitTextField(field, width);
}

bool CRowSet::BindTextColumn(sqlite3_stmt* statement, int index, const std::string& field,
                             std::size_t width) {
    const bool fits =
        (width == kWhole || field.size() < width) && field.find('\0') == std::string::npos;
    if (fits) {
        return sqlite3_bind_text(statement, index, field.data(), static_cast<int>(field.size()),
                                 SQLITE_STATIC) == SQLITE_OK;
    }
    std::string cut = field;
    FitTextField(cut, width);
    return sqlite3_bind_text(statement, index, cut.data(), static_cast<int>(cut.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

Outcome OpenLibraryRows(CRowSet& set) {
    Status status = set.OpenLibrary();
    if (status == kStatusOk) {
        status = set.OpenRows();
    }
    return status == kStatusOk ? Outcome::Success() : Outcome::Failure(status, set.LastError());
}
