#pragma once

#include "store/Outcome.h"
#include "store/Status.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class CLibraryConnection;

// A text value as a field of that width keeps it: up to its first NUL, and at most
// width - 1 characters unless the width is kWhole.
void FitTextField(std::string& field, std::size_t width);

// The shape of one table: its name, its columns in table order and its default statement.
struct TableLayout {
    const char* name;
    std::vector<const char*> columns;
    const char* defaultStatement;
};

// A query object: opens a database file, runs one statement and walks, inserts, changes
// and deletes rows through its record. The subclasses bind their record by column
// position, so a statement must return the table's columns in table order (the default
// statement or "SELECT *"); OpenRows refuses a table whose columns stand otherwise.
//
// Lifecycle: construct → SetLibraryPath → OpenLibrary → OpenRows → Move.../Insert/Update/
// Delete → CloseRows → (new statement, OpenLibrary, OpenRows again) → destruction.
class CRowSet {
public:
    virtual ~CRowSet();
    CRowSet(const CRowSet&) = delete;
    CRowSet& operator=(const CRowSet&) = delete;

    void SetLibraryPath(std::string path) { m_libraryPath = std::move(path); }
    const std::string& LibraryPath() const { return m_libraryPath; }

    // An empty text runs the table's default statement. Clears bound parameters.
    void SetStatement(std::string text);
    const std::string& Statement() const { return m_statement; }
    // Binds the next "?" of the statement to text (bound when OpenRows runs).
    void BindText(std::string text) { m_parameters.push_back(std::move(text)); }

    Status OpenLibrary();
    Status OpenRows();
    Status MoveFirst();
    Status MoveNext();
    Status MoveLast();
    Status Insert();
    Status Update();
    Status Delete();
    void CloseRows();

    // The identifier for a new row: the last row's nId + 1, or 0 when there is no row.
    // Run on a set opened with the table's default statement; moves to its last row.
    std::int32_t NextNewId();

    // What SQLite (or the layout check) said about the last failure; empty when none.
    const std::string& LastError() const { return m_lastError; }

    bool IsLibraryOpen() const { return m_connection != nullptr; }
    bool AreRowsOpen() const { return m_rows != nullptr; }
    // The open connection, for a write batch; null before OpenLibrary.
    sqlite3* Database() const;
    const std::shared_ptr<CLibraryConnection>& Connection() const { return m_connection; }

protected:
    CRowSet(const TableLayout& layout, std::string statement);

    // Reads the current result row into the record (columns by position from 0).
    virtual void ReadRecord(sqlite3_stmt* row) = 0;
    // Binds the record's fields as parameters first .. first + column count - 1.
    virtual Status BindRecord(sqlite3_stmt* statement, int first) = 0;
    // The record's nId.
    virtual std::int64_t RecordId() const = 0;

    // Helpers for the subclasses: text fields keep at most width - 1 characters.
    static void ReadTextColumn(sqlite3_stmt* row, int column, std::string& field,
                               std::size_t width);
    static bool BindTextColumn(sqlite3_stmt* statement, int index, const std::string& field,
                               std::size_t width);

private:
    Status CheckLayout();
    Status Fetch();
    Status Prepare(const std::string& sql, sqlite3_stmt** statement);
    Status RunWrite(sqlite3_stmt* statement);
    // Keeps the connection's message for the failure just seen; returns kStatusFail.
    Status Failure();
    void ReleaseConnection();

    const TableLayout& m_layout;
    std::string m_libraryPath;
    std::string m_statement;
    std::vector<std::string> m_parameters;
    std::string m_lastError;

    std::shared_ptr<CLibraryConnection> m_connection;
    sqlite3_stmt* m_rows = nullptr;
    std::string m_rowsSql;
    // Statements closed by CloseRows, kept for reuse until the connection goes.
    static constexpr std::size_t kParkedStatements = 4;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_parked;
    bool m_layoutChecked = false;
    sqlite3_stmt* m_lastRow = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_delete = nullptr;

    bool m_hasCurrent = false;
    bool m_atEnd = false;
    std::int64_t m_currentId = 0;
};

// Opens the set's library file and rows (OpenLibrary, then OpenRows); a failure carries
// what SQLite or the layout check said.
Outcome OpenLibraryRows(CRowSet& set);
