#include "store/LibraryFile.h"

#include "platform/FileIo.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TableShape {
    const char* name;
    std::vector<const char*> columns;
};

const TableShape kTables[] = {
    {"FileInfo",
     {"nId", "nClassId", "nIndex", "chExt", "chTitle", "chAuthor", "chKey", "nDataSize", "nDate",
      "chPath"}},
    {"Book", {"nId", "chTitle", "nDataId", "nClassId"}},
    {"ItemDir", {"nId", "nSize", "chData"}},
};

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Db Open(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Db handle(db, &sqlite3_close);
    if (db != nullptr) {
        sqlite3_busy_timeout(db, 5000);
    }
    return handle;
}

// One prepared statement, finalized when it goes.
class Query {
public:
    Query(sqlite3* db, const std::string& sql) : m_db(db) {
        m_rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr);
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    sqlite3_stmt* operator*() const { return m_stmt; }
    bool Prepared() const { return m_rc == SQLITE_OK; }
    // A row (true) or the end; Failed() tells an error from the end.
    bool Step() {
        if (m_stmt == nullptr) {
            return false;
        }
        m_rc = sqlite3_step(m_stmt);
        return m_rc == SQLITE_ROW;
    }
    bool Failed() const { return m_rc != SQLITE_OK && m_rc != SQLITE_ROW && m_rc != SQLITE_DONE; }
    std::string Error() const { return sqlite3_errmsg(m_db); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc;
};

Outcome Fail(const std::string& message) {
    return Outcome::Failure(kStatusFail, message);
}

Outcome SqlFail(sqlite3* db, const std::string& what) {
    return Fail(what + ": " + sqlite3_errmsg(db));
}

bool Exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Number(sqlite3* db, const std::string& sql, bool& ok) {
    Query q(db, sql);
    if (!q.Step()) {
        ok = false;
        return 0;
    }
    return sqlite3_column_int64(*q, 0);
}

// Whether the schema named holds a table of that name.
bool HasTable(sqlite3* db, const char* schema, const char* table) {
    Query q(db, std::string("SELECT 1 FROM ") + schema +
                    ".sqlite_master WHERE type = 'table' AND name = ?");
    sqlite3_bind_text(*q, 1, table, -1, SQLITE_STATIC);
    return q.Step();
}

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void SyncFolder(const std::string& path) {
    const int fd = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

namespace {

enum class Shape { Missing, Other, Right };

// Whether the table of that schema has its columns in order, with nId as its integer
// primary key (the row's own id, never held twice).
Shape ShapeOf(sqlite3* db, const char* schema, const TableShape& table, bool& failed) {
    Query info(db, std::string("PRAGMA ") + schema + ".table_info(" + table.name + ")");
    const bool prepared = info.Prepared();
    std::size_t index = 0;
    bool shaped = prepared;
    while (info.Step()) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(*info, 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(*info, 2));
        const int key = sqlite3_column_int(*info, 5);
        shaped = shaped && index < table.columns.size() && name != nullptr &&
                 sqlite3_stricmp(name, table.columns[index]) == 0;
        if (shaped && index == 0) {
            shaped = key == 1 && type != nullptr && sqlite3_stricmp(type, "INTEGER") == 0;
        } else if (key != 0) {
            shaped = false;
        }
        ++index;
    }
    failed = !prepared || info.Failed();
    if (index == 0) {
        return Shape::Missing;
    }
    return shaped && index == table.columns.size() ? Shape::Right : Shape::Other;
}

} // namespace

Outcome CheckLibraryFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return Fail(Errno(path));
    }
    if (!S_ISREG(st.st_mode)) {
        return Fail(path + " is not a file");
    }
    Db db = Open(path, SQLITE_OPEN_READONLY);
    if (!db) {
        return Fail(path + ": cannot be opened");
    }
    for (const TableShape& table : kTables) {
        bool failed = false;
        const Shape shape = ShapeOf(db.get(), "main", table, failed);
        if (failed) {
            return SqlFail(db.get(), path + " is not a library");
        }
        if (shape == Shape::Missing) {
            return Fail(path + " is not a library: the table " + table.name + " is missing");
        }
        if (shape == Shape::Other) {
            return Fail(path + " is not a library of this program: the table " + table.name +
                        " has other columns");
        }
    }
    return Outcome::Success();
}

Outcome CopyLibraryRows(const std::string& from, const std::string& to,
                        const std::function<bool(std::int64_t, std::int64_t)>& progress) {
    Db handle = Open(to, SQLITE_OPEN_READWRITE);
    sqlite3* db = handle.get();
    if (db == nullptr || !Exec(db, "SELECT count(*) FROM sqlite_master")) {
        return SqlFail(db, to);
    }
    {
        Query attach(db, "ATTACH DATABASE ? AS src");
        sqlite3_bind_text(*attach, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        attach.Step();
        if (attach.Failed()) {
            return SqlFail(db, from);
        }
    }
    if (!Exec(db, "SELECT count(*) FROM src.sqlite_master")) {
        return SqlFail(db, from);
    }
    if (!HasTable(db, "src", "Book")) {
        return Fail(from + ": the table Book is missing");
    }
    // The copy is a scratch file until it is synced and renamed into place by the caller,
    // and is never used after a failure: it needs no journal and no syncing of its own.
    Exec(db, "PRAGMA main.journal_mode = OFF");
    Exec(db, "PRAGMA main.synchronous = OFF");
    if (!Exec(db, "BEGIN IMMEDIATE")) {
        return SqlFail(db, to);
    }
    // Anything that fails from here on leaves to as it was: the transaction rolls back.
    struct Rollback {
        sqlite3* db;
        bool armed = true;
        ~Rollback() {
            if (armed) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
    } rollback{db};

    bool ok = true;
    const bool links = HasTable(db, "src", "FileInfo");
    const std::int64_t total = links ? Number(db, "SELECT count(*) FROM src.FileInfo", ok) : 0;
    const std::int64_t before = Number(db, "SELECT count(*) FROM main.FileInfo", ok);
    const std::int64_t booksBefore = Number(db, "SELECT count(*) FROM main.Book", ok);
    if (!ok) {
        return SqlFail(db, "counting the rows");
    }
    if (links) {
        // Both tables in the same shape, so that SQLite moves whole records and the index
        // in table order, as a vacuum does, instead of rebuilding every row; the shape was
        // checked, so "*" names the same columns on both sides.
        bool failed = false;
        if (ShapeOf(db, "src", kTables[0], failed) != Shape::Right || failed) {
            return Fail(from + ": the table FileInfo has other columns");
        }
        struct Progress {
            const std::function<bool(std::int64_t, std::int64_t)>* report;
            std::int64_t total;
            std::int64_t calls = 0;
            bool cancelled = false;
        } state{&progress, total};
        // Called every kSteps machine steps; a copied link takes a few of them.
        constexpr int kSteps = 4000;
        sqlite3_progress_handler(
            db, kSteps,
            [](void* context) {
                auto* p = static_cast<Progress*>(context);
                const std::int64_t done = std::min(p->total, ++p->calls * kSteps / 4);
                if (*p->report && !(*p->report)(done, p->total)) {
                    p->cancelled = true;
                    return 1;
                }
                return 0;
            },
            &state);
        const bool copied = Exec(db, "INSERT INTO main.FileInfo SELECT * FROM src.FileInfo");
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        if (state.cancelled) {
            return Outcome::Cancel();
        }
        if (!copied) {
            return SqlFail(db, "copying the links");
        }
        if (progress && !progress(total, total)) {
            return Outcome::Cancel();
        }
    }
    if (HasTable(db, "src", "ItemDir")) {
        Query first(db, "SELECT nId, nSize, chData FROM src.ItemDir ORDER BY rowid LIMIT 1");
        if (first.Step()) {
            const std::int64_t size = sqlite3_column_int64(*first, 1);
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(*first, 2));
            const int length = sqlite3_column_bytes(*first, 2);
            // The bytes the stored size names, as far as the stored text reaches.
            const int kept =
                static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(size, length)));
            const bool templateRow = Number(db, "SELECT count(*) FROM main.ItemDir", ok) > 0;
            Query put(db,
                      templateRow
                          ? "UPDATE main.ItemDir SET nSize = ?2, chData = ?3 WHERE rowid = "
                            "(SELECT min(rowid) FROM main.ItemDir)"
                          : "INSERT INTO main.ItemDir (nId, nSize, chData) VALUES (?1, ?2, ?3)");
            sqlite3_bind_int64(*put, 1, sqlite3_column_int64(*first, 0));
            sqlite3_bind_int64(*put, 2, size);
            sqlite3_bind_blob(*put, 3, bytes != nullptr ? bytes : "", kept, SQLITE_TRANSIENT);
            put.Step();
            if (put.Failed()) {
                return SqlFail(db, "copying the class tree");
            }
        } else if (first.Failed()) {
            return SqlFail(db, "reading the class tree");
        }
    }
    bool bookFailed = false;
    if (ShapeOf(db, "src", kTables[1], bookFailed) != Shape::Right || bookFailed) {
        return Fail(from + ": the table Book has other columns");
    }
    if (!Exec(db, "INSERT INTO main.Book SELECT * FROM src.Book")) {
        return SqlFail(db, "copying the bookmarks");
    }
    const std::int64_t books = Number(db, "SELECT count(*) FROM src.Book", ok);
    if (!ok || Number(db, "SELECT count(*) FROM main.FileInfo", ok) != before + total ||
        Number(db, "SELECT count(*) FROM main.Book", ok) != booksBefore + books || !ok) {
        return Fail("the copy does not hold every row");
    }
    if (!Exec(db, "COMMIT")) {
        return SqlFail(db, to);
    }
    rollback.armed = false;
    Exec(db, "DETACH DATABASE src");
    return Outcome::Success();
}

Outcome CopyFileReplacing(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return Fail(Errno(from));
    }
    const auto slash = to.rfind('/');
    std::string temp =
        Folder(to) + "." + to.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int out = mkstemp(temp.data());
    if (out < 0) {
        const Outcome failed = Fail(Errno(Folder(to)));
        close(in);
        return failed;
    }
    fchmod(out, 0644);
    bool ok = CopyAll(in, out) && fsync(out) == 0;
    const int copyErrno = errno;
    close(in);
    ok = close(out) == 0 && ok;
    if (!ok) {
        unlink(temp.c_str());
        errno = copyErrno;
        return Fail(Errno(to));
    }
    if (rename(temp.c_str(), to.c_str()) != 0) {
        const Outcome failed = Fail(Errno(to));
        unlink(temp.c_str());
        return failed;
    }
    SyncFolder(to);
    return Outcome::Success();
}

Outcome MoveFileReplacing(const std::string& from, const std::string& to) {
    const int fd = open(from.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const Outcome failed = Fail(Errno(from));
        if (fd >= 0) {
            close(fd);
        }
        return failed;
    }
    close(fd);
    if (rename(from.c_str(), to.c_str()) != 0) {
        return Fail(Errno(to));
    }
    SyncFolder(to);
    return Outcome::Success();
}
