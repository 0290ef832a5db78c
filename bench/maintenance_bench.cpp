// Compress of a large library against `sqlite3 FILE "VACUUM INTO 'copy'"` on the same file,
// and the export of 100,000 rows as a web page, measured in the same run.
// Arguments: [LINKS] [RUNS]. Each figure is the best of RUNS runs.
#include "BenchSupport.h"
#include "library/LibraryService.h"
#include "links/HtmlExport.h"
#include "platform/FileIo.h"
#include "store/DataFiles.h"
#include "store/LibraryFile.h"
#include "store/Provisioning.h"
#include "tree/ClassTreeText.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// links links over items items, bookmarks bookmarks, and the class tree naming the items.
void Fill(const std::string& path, int links, int items, int bookmarks) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO FileInfo VALUES (?, ?, ?, 'pdf', ?, 'Ada Lovelace', "
                             "'finance, archive', ?, 45000.5, ?)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < links; ++i) {
        const std::string title = "Quarterly report " + std::to_string(i);
        const std::string p = "/home/user/Documents/Archive " + std::to_string(i / 1000) +
                              "/report " + std::to_string(i) + ".pdf";
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, 10 + i % items);
        sqlite3_bind_int(insert, 3, i);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, 1000 + i);
        sqlite3_bind_text(insert, 6, p.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (int i = 0; i < bookmarks; ++i) {
        const std::string sql = "INSERT INTO Book VALUES (" + std::to_string(i) + ", 'mark " +
                                std::to_string(i) + "', " + std::to_string(i * 7) + ", 10)";
        Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::string tree = "(Index Directory\r\n";
    for (int i = 0; i < items; ++i) {
        if (i % 100 == 0) {
            tree +=
                (i > 0 ? ")\r\n(" : "(") + std::string("Class ") + std::to_string(i / 100) + "\r\n";
        }
        tree += "Item " + std::to_string(i) + "\r\n" + std::to_string(10 + i) + "\r\n";
    }
    tree += ")\r\n)\r\n";
    if (!WriteClassTreeText(path, tree).Ok()) {
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int links = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path dir = fs::temp_directory_path() / "tallowby-maintenance-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    const std::string lib = folder + kLibraryFileName;
    const std::string blank = folder + kBlankLibraryName;
    const std::string original = folder + "original.fif";
    const std::string templates = TALLOWBY_TEMPLATE_DIR;
    if (!CopyFileNoOverwrite(templates + kBlankLibraryName, blank) ||
        !CopyFileNoOverwrite(templates + kLibraryTemplateName, original)) {
        return 1;
    }
    Fill(original, links, 10000, 1000);
    std::printf("library: %d links, 10000 items, 1000 bookmarks, %.1f MB\n", links,
                static_cast<double>(fs::file_size(original)) / 1e6);

    double ours = 1e30;
    double vacuum = 1e30;
    for (int r = 0; r < runs; ++r) {
        fs::remove(lib);
        fs::copy_file(original, lib);
        CLibraryService service(lib);
        ours =
            std::min(ours, Seconds([&] {
                         if (!service.CompressLibrary(blank, folder + "InitBlank.bak", {}).Ok()) {
                             std::fprintf(stderr, "compress failed\n");
                         }
                     }));
        fs::remove(folder + "copy.fif");
        const std::string command =
            "sqlite3 '" + original + "' \"VACUUM INTO '" + folder + "copy.fif'\"";
        vacuum = std::min(vacuum, Seconds([&] {
                              if (std::system(command.c_str()) != 0) {
                                  std::fprintf(stderr, "VACUUM INTO failed\n");
                              }
                          }));
    }
    // The row copy alone, without the file's sync and rename.
    double rowsOnly = 1e30;
    for (int r = 0; r < runs; ++r) {
        const std::string work = folder + "rows-only.fif";
        fs::remove(work);
        fs::copy_file(blank, work);
        rowsOnly = std::min(rowsOnly, Seconds([&] { CopyLibraryRows(original, work, {}); }));
        fs::remove(work);
    }
    std::printf("%-40s %10s %10s %8s\n", "(best of runs)", "ours ms", "floor ms", "ratio");
    std::printf("%-40s %10.0f %10.0f %8.2f   (goal <= 1.5; floor: VACUUM INTO)\n", "Compress",
                1000 * ours, 1000 * vacuum, ours / vacuum);
    std::printf("%-40s %10.0f   (the rows copied, before the sync and rename)\n",
                "  of which the row copy", 1000 * rowsOnly);

    // The page of 100,000 rows, assembled and written beside its name.
    std::vector<HtmlRow> rows;
    for (int i = 0; i < 100000; ++i) {
        rows.push_back({"Quarterly report " + std::to_string(i) + " & <notes>",
                        "/home/user/Documents/Archive " + std::to_string(i / 1000) + "/report " +
                            std::to_string(i) + ".pdf"});
    }
    double page = 1e30;
    for (int r = 0; r < runs; ++r) {
        page = std::min(page, Seconds([&] {
                            std::string error;
                            WriteFileReplacing(folder + "page.htm", HtmlPage("Projects", rows),
                                               &error);
                        }));
    }
    std::printf("%-40s %10.0f %10s %8s   (goal <= 500 ms)\n", "Export of 100,000 rows", 1000 * page,
                "-", "-");
    fs::remove_all(dir);
    return 0;
}
