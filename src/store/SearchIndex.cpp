#include "store/SearchIndex.h"

#include "store/SearchPlan.h"
#include "store/Utf8Text.h"

#include "store/RowSet.h"
#include "store/WriteBatch.h"

#include <QChar>

#include <sqlite3.h>

#include <array>
#include <climits>
#include <string_view>

namespace {

// Each statement exactly as SQLite keeps it in sqlite_master (single spaces after the
// first two words, no "IF NOT EXISTS"), so that inspecting can compare the texts.
constexpr std::string_view kCreateSearch =
    "CREATE VIRTUAL TABLE FileInfoSearch USING fts5(chKey, chTitle, chAuthor, chPath, "
    "content='', detail=none, columnsize=0, tokenize='trigram case_sensitive 1')";
constexpr std::string_view kCreateTitleKey =
    "CREATE TABLE FileInfoTitleKey (nKey INTEGER NOT NULL, nId INTEGER NOT NULL, "
    "PRIMARY KEY (nKey, nId)) WITHOUT ROWID";
constexpr std::string_view kCreateState =
    "CREATE TABLE SearchIndexState (nFormat INTEGER NOT NULL, chUnicode TEXT NOT NULL, "
    "nCursor INTEGER NOT NULL, nComplete INTEGER NOT NULL)";

// A contentless table forgets what it indexed: removing a row means handing it the very
// values it was given, so the old values are removed before the new ones go in.
constexpr std::string_view kCreateInsertTrigger =
    "CREATE TRIGGER FileInfoSearchInsert AFTER INSERT ON FileInfo BEGIN "
    "INSERT INTO FileInfoSearch (rowid, chKey, chTitle, chAuthor, chPath) "
    "SELECT new.nId, search_fold(new.chKey), search_fold(new.chTitle), "
    "search_fold(new.chAuthor), search_fold(new.chPath) "
    "WHERE new.nId <= (SELECT nCursor FROM SearchIndexState); "
    "INSERT INTO FileInfoTitleKey (nKey, nId) SELECT search_title_key(new.chTitle), new.nId "
    "WHERE new.nId <= (SELECT nCursor FROM SearchIndexState); "
    "END";
constexpr std::string_view kCreateDeleteTrigger =
    "CREATE TRIGGER FileInfoSearchDelete AFTER DELETE ON FileInfo BEGIN "
    "INSERT INTO FileInfoSearch (FileInfoSearch, rowid, chKey, chTitle, chAuthor, chPath) "
    "SELECT 'delete', old.nId, search_fold(old.chKey), search_fold(old.chTitle), "
    "search_fold(old.chAuthor), search_fold(old.chPath) "
    "WHERE old.nId <= (SELECT nCursor FROM SearchIndexState); "
    "DELETE FROM FileInfoTitleKey WHERE nKey = search_title_key(old.chTitle) AND nId = old.nId; "
    "END";
// Bytes compared as bytes: any change of a text, even of letter case only, re-indexes the
// row, whatever a collation would call equal.
constexpr std::string_view kCreateUpdateTrigger =
    "CREATE TRIGGER FileInfoSearchUpdate AFTER UPDATE ON FileInfo WHEN "
    "old.nId IS NOT new.nId OR old.chKey IS NOT new.chKey COLLATE BINARY "
    "OR old.chTitle IS NOT new.chTitle COLLATE BINARY "
    "OR old.chAuthor IS NOT new.chAuthor COLLATE BINARY "
    "OR old.chPath IS NOT new.chPath COLLATE BINARY BEGIN "
    "INSERT INTO FileInfoSearch (FileInfoSearch, rowid, chKey, chTitle, chAuthor, chPath) "
    "SELECT 'delete', old.nId, search_fold(old.chKey), search_fold(old.chTitle), "
    "search_fold(old.chAuthor), search_fold(old.chPath) "
    "WHERE old.nId <= (SELECT nCursor FROM SearchIndexState); "
    "DELETE FROM FileInfoTitleKey WHERE nKey = search_title_key(old.chTitle) AND nId = old.nId; "
    "INSERT INTO FileInfoSearch (rowid, chKey, chTitle, chAuthor, chPath) "
    "SELECT new.nId, search_fold(new.chKey), search_fold(new.chTitle), "
    "search_fold(new.chAuthor), search_fold(new.chPath) "
    "WHERE new.nId <= (SELECT nCursor FROM SearchIndexState); "
    "INSERT INTO FileInfoTitleKey (nKey, nId) SELECT search_title_key(new.chTitle), new.nId "
    "WHERE new.nId <= (SELECT nCursor FROM SearchIndexState); "
    "END";

struct SchemaObject {
    const char* type;
    const char* name;
    std::string_view sql;
};

const std::array<SchemaObject, 6>& Objects() {
    static const std::array<SchemaObject, 6> objects = {{
        {"table", "SearchIndexState", kCreateState},
        {"table", "FileInfoSearch", kCreateSearch},
        {"table", "FileInfoTitleKey", kCreateTitleKey},
        {"trigger", "FileInfoSearchInsert", kCreateInsertTrigger},
        {"trigger", "FileInfoSearchDelete", kCreateDeleteTrigger},
        {"trigger", "FileInfoSearchUpdate", kCreateUpdateTrigger},
    }};
    return objects;
}

// Folding follows Qt's Unicode tables; an index folded by other tables is of no use.
std::string UnicodeStamp() {
    return std::to_string(static_cast<int>(QChar::currentUnicodeVersion()));
}

// Runs one statement with integer or text parameters bound in order; the first result
// column of each row goes to onRow.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : m_db(db) {
        m_rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(std::int64_t value) {
        if (m_rc == SQLITE_OK) {
            m_rc = sqlite3_bind_int64(m_stmt, ++m_bound, value);
        }
        return *this;
    }
    Statement& Bind(const std::string& value) {
        if (m_rc == SQLITE_OK) {
            m_rc = sqlite3_bind_text(m_stmt, ++m_bound, value.data(),
                                     static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    // Steps once; true when a row came.
    bool Step() {
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW) {
            return false;
        }
        m_rc = sqlite3_step(m_stmt);
        return m_rc == SQLITE_ROW;
    }
    bool Failed() const { return m_rc != SQLITE_OK && m_rc != SQLITE_ROW && m_rc != SQLITE_DONE; }
    sqlite3_stmt* Handle() const { return m_stmt; }
    Outcome Result() const {
        return Failed() ? Outcome::Failure(kStatusFail, sqlite3_errmsg(m_db)) : Outcome::Success();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
    int m_bound = 0;
};

Outcome Exec(sqlite3* db, std::string_view sql) {
    Statement s(db, sql);
    while (s.Step()) {
    }
    return s.Result();
}

Outcome NotOpen() {
    return Outcome::Failure(kStatusNotOpen, "the library file is not open");
}

} // namespace

Outcome InspectSearchIndex(CRowSet& set, SearchIndexStatus& status) {
    status = {};
    sqlite3* db = set.Database();
    if (db == nullptr) {
        return NotOpen();
    }
    int present = 0;
    bool altered = false;
    for (const SchemaObject& object : Objects()) {
        Statement s(db, "SELECT sql FROM sqlite_master WHERE type = ? AND name = ?");
        s.Bind(std::string(object.type)).Bind(std::string(object.name));
        if (s.Step()) {
            ++present;
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.Handle(), 0));
            altered = altered || sql == nullptr || object.sql != sql;
        }
        if (s.Failed()) {
            return s.Result();
        }
    }
    if (present == 0) {
        status.state = SearchIndexState::Missing;
        return Outcome::Success();
    }
    status.state = SearchIndexState::Stale;
    if (altered || present != static_cast<int>(Objects().size())) {
        return Outcome::Success();
    }
    Statement s(db, "SELECT nFormat, chUnicode, nCursor, nComplete FROM SearchIndexState");
    if (!s.Step()) {
        return s.Result(); // no state row: stale
    }
    sqlite3_stmt* row = s.Handle();
    const auto* unicode = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
    const bool current = sqlite3_column_int64(row, 0) == kSearchIndexFormat && unicode != nullptr &&
                         UnicodeStamp() == unicode;
    const std::int64_t cursor = sqlite3_column_int64(row, 2);
    const bool complete = sqlite3_column_int64(row, 3) != 0;
    if (s.Step() || !current) {
        return s.Result(); // more than one state row, or another stamp
    }
    status.state = complete ? SearchIndexState::Ready : SearchIndexState::Building;
    status.cursor = cursor;
    return Outcome::Success();
}

Outcome ResetSearchIndex(CRowSet& set) {
    sqlite3* db = set.Database();
    if (db == nullptr) {
        return NotOpen();
    }
    CWriteBatch batch(set, CWriteBatch::Lock::Immediate);
    if (batch.Started() != kStatusOk) {
        return Outcome::Failure(batch.Started(), batch.LastError());
    }
    // Triggers first: they name the tables dropped after them.
    for (auto it = Objects().rbegin(); it != Objects().rend(); ++it) {
        const std::string drop = std::string("DROP ") + it->type + " IF EXISTS " + it->name;
        if (Outcome dropped = Exec(db, drop); !dropped.Ok()) {
            return dropped;
        }
    }
    for (const SchemaObject& object : Objects()) {
        if (Outcome created = Exec(db, object.sql); !created.Ok()) {
            return created;
        }
    }
    Statement state(db, "INSERT INTO SearchIndexState (nFormat, chUnicode, nCursor, nComplete) "
                        "VALUES (?, ?, ?, 0)");
    state.Bind(kSearchIndexFormat).Bind(UnicodeStamp()).Bind(std::int64_t{INT64_MIN});
    state.Step();
    if (state.Failed()) {
        return state.Result();
    }
    if (const Status s = batch.Commit(); s != kStatusOk) {
        return Outcome::Failure(s, batch.LastError());
    }
    return Outcome::Success();
}

Outcome BuildSearchIndexStep(CRowSet& set, int maxRows, bool& complete) {
    complete = false;
    sqlite3* db = set.Database();
    if (db == nullptr) {
        return NotOpen();
    }
    CWriteBatch batch(set, CWriteBatch::Lock::Immediate);
    if (batch.Started() != kStatusOk) {
        return Outcome::Failure(batch.Started(), batch.LastError());
    }
    // Inspected inside the transaction, so the cursor cannot move under this step.
    SearchIndexStatus status;
    if (Outcome inspected = InspectSearchIndex(set, status); !inspected.Ok()) {
        return inspected;
    }
    if (status.state == SearchIndexState::Ready) {
        complete = true;
        return Outcome::Success();
    }
    if (status.state != SearchIndexState::Building) {
        return Outcome::Failure(kStatusFail, "the search index is missing or out of date");
    }
    const std::int64_t from = status.cursor;
    Statement range(db, "SELECT count(*), max(nId) FROM "
                        "(SELECT nId FROM FileInfo WHERE nId > ? ORDER BY nId LIMIT ?)");
    range.Bind(from).Bind(std::int64_t{maxRows});
    if (!range.Step()) {
        return range.Result();
    }
    const std::int64_t count = sqlite3_column_int64(range.Handle(), 0);
    const std::int64_t to = count > 0 ? sqlite3_column_int64(range.Handle(), 1) : from;
    Statement fill(db, "INSERT INTO FileInfoSearch (rowid, chKey, chTitle, chAuthor, chPath) "
                       "SELECT nId, search_fold(chKey), search_fold(chTitle), "
                       "search_fold(chAuthor), search_fold(chPath) "
                       "FROM FileInfo WHERE nId > ? AND nId <= ? ORDER BY nId");
    fill.Bind(from).Bind(to).Step();
    if (fill.Failed()) {
        return fill.Result();
    }
    Statement keys(db, "INSERT INTO FileInfoTitleKey (nKey, nId) "
                       "SELECT search_title_key(chTitle), nId FROM FileInfo "
                       "WHERE nId > ? AND nId <= ?");
    keys.Bind(from).Bind(to).Step();
    if (keys.Failed()) {
        return keys.Result();
    }
    // Fewer rows than asked for: none is left, and from now on the triggers index every row.
    complete = count < maxRows;
    Statement advance(db, "UPDATE SearchIndexState SET nCursor = ?, nComplete = ?");
    advance.Bind(complete ? std::int64_t{INT64_MAX} : to).Bind(std::int64_t{complete ? 1 : 0});
    advance.Step();
    if (advance.Failed()) {
        return advance.Result();
    }
    if (const Status s = batch.Commit(); s != kStatusOk) {
        complete = false;
        return Outcome::Failure(s, batch.LastError());
    }
    return Outcome::Success();
}

bool SearchIndexNarrows(CRowSet& set, std::string_view text) {
    sqlite3* db = set.Database();
    const std::string match = SearchMatchExpression(text);
    if (db == nullptr || match.empty()) {
        return false;
    }
    // Two lookups at the ends of the table: min and max in one expression would scan it.
    Statement span(db, "SELECT (SELECT max(nId) FROM FileInfo) - (SELECT min(nId) FROM FileInfo) "
                       "+ 1");
    const std::int64_t rows = span.Step() ? sqlite3_column_int64(span.Handle(), 0) : 0;
    // Counting stops at the limit, so a text found everywhere costs little to tell.
    const std::int64_t limit = rows / 8;
    Statement count(db, "SELECT count(*) FROM (SELECT 1 FROM FileInfoSearch "
                        "WHERE FileInfoSearch MATCH ? LIMIT ?)");
    count.Bind(match).Bind(limit + 1);
    if (!count.Step()) {
        return true; // the count cannot be read: the index still gives the right rows
    }
    return sqlite3_column_int64(count.Handle(), 0) <= limit;
}
