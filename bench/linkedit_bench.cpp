// Moving and deleting many links: Cut Link and Paste Link of 100,000 links from one item to
// another, and Delete Link of 100,000 selected links, each through the real commands of the
// link list, against the bare SQLite UPDATE / DELETE of the same rows by id in one
// transaction, measured in the same run. Runs on the offscreen platform.
// Arguments: [LINKS] [RUNS]. Each figure is the best of RUNS runs.
#include "BenchSupport.h"
#include "commands/CommandIds.h"
#include "commands/CommandRegistry.h"
#include "library/LibraryService.h"
#include "links/LinkEditController.h"
#include "links/LinkListCtrl.h"
#include "store/DataFiles.h"
#include "store/NoCaseText.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/SearchText.h"
#include "store/WriteBatch.h"

#include <QApplication>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSource = 10;
constexpr int kTarget = 11;

// A fresh library with count links in the source item and a few in the target.
std::vector<std::int32_t> Fill(const std::string& path, int count) {
    fs::remove(path);
    if (!CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, path)) {
        std::exit(1);
    }
    CFileInfoSet set;
    set.SetLibraryPath(path);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        std::exit(1);
    }
    CWriteBatch batch(set);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < count + 10; ++i) {
        FileInfoRecord& r = set.m_record;
        r.nId = i;
        r.nIndex = i;
        r.nClassId = i < count ? kSource : kTarget;
        r.chExt = "pdf";
        r.chTitle = "Quarterly report " + std::to_string(i);
        r.chKey = "finance, archive";
        r.chPath = "/home/user/Documents/report " + std::to_string(i) + ".pdf";
        if (set.Insert() != kStatusOk) {
            std::exit(1);
        }
        if (i < count) {
            ids.push_back(i);
        }
    }
    batch.Commit();
    return ids;
}

// The same rows changed with bare SQLite: one prepared statement, one transaction.
double Bare(const std::string& path, const char* sql, const std::vector<std::int32_t>& ids,
            bool withItem) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The functions the search index's triggers call, so that its upkeep is paid here too.
    InstallNoCaseText(db);
    InstallSearchFunctions(db);
    const double seconds = Seconds([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        for (std::int32_t id : ids) {
            int k = 1;
            if (withItem) {
                sqlite3_bind_int(s, k++, kTarget);
            }
            sqlite3_bind_int(s, k, id);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / "tallowby-linkedit-bench";
    fs::create_directories(dir);
    const std::string path = (dir / "FileInfo.fif").string();

    CCommandRegistry registry;
    CLinkListCtrl list;
    list.resize(1000, 700);
    list.show();
    int item = kSource;
    bool indexed = false;
    std::unique_ptr<CLibraryService> service;
    std::unique_ptr<CLinkEditController> edits;
    const auto open = [&] {
        const std::vector<std::int32_t> ids = Fill(path, count);
        edits.reset();
        service = std::make_unique<CLibraryService>(path);
        if (indexed) {
            service->PrepareSearchIndex();
            service->WaitForSearchIndex();
        }
        list.SetService(service.get());
        edits = std::make_unique<CLinkEditController>(
            registry, &list, *service, [&] { return std::optional<std::int32_t>(item); });
        edits->SetDeleteQuestion([](const QString&) { return true; });
        item = kSource;
        list.LoadNodeLinks(kSource, -1);
        return ids;
    };

    std::printf("%-48s %10s %10s %8s\n", "links moved or deleted (best of runs)", "ours ms",
                "bare ms", "ratio");
    for (bool withIndex : {false, true}) {
        indexed = withIndex;
        double paste = 1e30, bareUpdate = 1e30, erase = 1e30, bareDelete = 1e30;
        double serviceDelete = 1e30;
        for (int r = 0; r < runs; ++r) {
            open();
            list.selectAll();
            edits->OnCutLink();
            item = kTarget;
            list.LoadNodeLinks(kTarget, -1);
            paste = std::min(paste, Seconds([&] { edits->OnPasteLink(); }));
            if (list.RowCount() != count + 10) {
                std::fprintf(stderr, "paste listed %d rows\n", list.RowCount());
            }
            bareUpdate = std::min(
                bareUpdate, Bare(path, "UPDATE FileInfo SET nClassId=? WHERE nId=?", open(), true));

            open();
            list.selectAll();
            erase = std::min(erase, Seconds([&] { edits->OnDeleteLink(); }));
            if (list.RowCount() != 0) {
                std::fprintf(stderr, "delete left %d rows\n", list.RowCount());
            }
            bareDelete =
                std::min(bareDelete, Bare(path, "DELETE FROM FileInfo WHERE nId=?", open(), false));
            const std::vector<std::int32_t> ids = open();
            serviceDelete = std::min(serviceDelete, Seconds([&] { service->DeleteLinks(ids); }));
        }
        const char* library = withIndex ? "with the search index" : "without the search index";
        std::printf("%s\n", library);
        std::printf("  %-46s %10.0f %10.0f %8.2f   (goal <= 2)\n",
                    (std::to_string(count) + " cut and pasted to another item").c_str(),
                    1000 * paste, 1000 * bareUpdate, paste / bareUpdate);
        std::printf("  %-46s %10.0f %10.0f %8.2f   (goal <= 2)\n",
                    (std::to_string(count) + " selected and deleted").c_str(), 1000 * erase,
                    1000 * bareDelete, erase / bareDelete);
        std::printf("  %-46s %10.0f   (the library service alone, no list)\n",
                    "  of which the file's part", 1000 * serviceDelete);
    }
    edits.reset();
    service.reset();
    fs::remove_all(dir);
    return 0;
}
