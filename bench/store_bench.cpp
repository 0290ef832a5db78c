// Times the store layer against the bare SQLite API on the same generated rows:
//  - appending links through CFileInfoSet (MoveLast, then Insert per row, one batch)
//  - reading one item's links in list order through MoveNext
// Each figure is the best of several runs on a fresh copy of the library template.
#include "BenchSupport.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kItem = 10;

std::vector<FileInfoRecord> MakeRows(int count) {
    std::vector<FileInfoRecord> rows(static_cast<size_t>(count));
    const char* exts[] = {"pdf", "txt", "html", "jpg", "odt", "png"};
    for (int i = 0; i < count; ++i) {
        FileInfoRecord& r = rows[static_cast<size_t>(i)];
        r.chExt = exts[i % 6];
        r.chTitle = "Quarterly report " + std::to_string(i) + " – résumé";
        r.chAuthor = "Ada Lovelace";
        r.chKey = "finance, archive, " + std::to_string(i % 97);
        r.chPath = "/home/user/Documents/Projects/Archive " + std::to_string(i / 1000) +
                   "/Quarterly report " + std::to_string(i) + "." + r.chExt;
        r.nClassId = kItem;
        r.nDataSize = 1000 + i * 37;
        r.nDate = 45000.5 + i / 1000.0;
    }
    return rows;
}

std::string FreshLibrary(const fs::path& dir, const std::string& name) {
    const std::string path = (dir / name).string();
    fs::remove(path);
    if (!CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, path)) {
        std::fprintf(stderr, "cannot copy the template to %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

void AppendThroughSet(const std::string& path, const std::vector<FileInfoRecord>& rows) {
    CFileInfoSet set;
    set.SetLibraryPath(path);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        std::exit(1);
    }
    std::int32_t next = set.NextNewId();
    CWriteBatch batch(set);
    for (const auto& row : rows) {
        set.m_record = row;
        set.m_record.nId = next;
        set.m_record.nIndex = next;
        ++next;
        if (set.Insert() != kStatusOk) {
            std::exit(1);
        }
    }
    if (batch.Commit() != kStatusOk) {
        std::exit(1);
    }
}

void AppendBare(const std::string& path, const std::vector<FileInfoRecord>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO FileInfo (nId, nClassId, nIndex, chExt, chTitle, chAuthor, "
                       "chKey, nDataSize, nDate, chPath) VALUES (?,?,?,?,?,?,?,?,?,?)",
                       -1, &s, nullptr);
    int id = 0;
    for (const auto& r : rows) {
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_int(s, 2, r.nClassId);
        sqlite3_bind_int(s, 3, id);
        sqlite3_bind_text(s, 4, r.chExt.data(), static_cast<int>(r.chExt.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 5, r.chTitle.data(), static_cast<int>(r.chTitle.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(s, 6, r.chAuthor.data(), static_cast<int>(r.chAuthor.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(s, 7, r.chKey.data(), static_cast<int>(r.chKey.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 8, r.nDataSize);
        sqlite3_bind_double(s, 9, r.nDate);
        sqlite3_bind_text(s, 10, r.chPath.data(), static_cast<int>(r.chPath.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::exit(1);
        }
        sqlite3_reset(s);
        ++id;
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

size_t ReadThroughSet(const std::string& path) {
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {kItem}));
    set.SetLibraryPath(path);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        std::exit(1);
    }
    size_t total = 0;
    while (set.MoveNext() == kStatusOk) {
        total += set.m_record.chTitle.size() + static_cast<size_t>(set.m_record.nId);
    }
    return total;
}

void Report(const char* what, double ours, double bare, double goal) {
    const double ratio = ours / bare;
    std::printf("%-44s ours %8.1f ms   bare %8.1f ms   ratio %.2f (goal <= %.1f) %s\n", what,
                ours * 1000, bare * 1000, ratio, goal, ratio <= goal ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path dir = fs::temp_directory_path() / ("tallowby-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto rows = MakeRows(count);

    const std::string ours = FreshLibrary(dir, "ours.fif");
    const std::string bare = FreshLibrary(dir, "bare.fif");
    const double appendOurs = Best(runs, [&] {
        FreshLibrary(dir, "ours.fif");
        return Seconds([&] { AppendThroughSet(ours, rows); });
    });
    const double appendBare = Best(runs, [&] {
        FreshLibrary(dir, "bare.fif");
        return Seconds([&] { AppendBare(bare, rows); });
    });
    std::printf("%d links, best of %d runs\n", count, runs);
    Report("append links (MoveLast + Insert, one batch)", appendOurs, appendBare, 1.5);

    size_t sink = 0;
    const double readOurs =
        Best(runs, [&] { return Seconds([&] { sink += ReadThroughSet(ours); }); });
    const double readBare = Best(runs, [&] {
        return Seconds([&] { sink += ReadBare(bare, FillIds(kLinksOfItemInOrder, {kItem})); });
    });
    Report("read one item's links in order (MoveNext)", readOurs, readBare, 1.5);

    fs::remove_all(dir);
    return sink == 0 ? 1 : 0;
}
