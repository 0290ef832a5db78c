// Link health, each figure beside its floor in the same run:
// - "Check Links" on a large library against a bare parallel stat of the same paths. Half
//   the links name files under /usr, half name files that are gone.
// - The search of Relink for 10,000 files whose folders moved, with /usr among the roots,
//   against a bare `find` walk of the same roots.
// Arguments: [LINKS] [RUNS] [MOVED FILES]. Each figure is the best of RUNS runs.
#include "BenchSupport.h"
#include "health/RelinkFinder.h"
#include "library/LibraryService.h"
#include "store/DataFiles.h"
#include "store/OleDate.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Up to limit regular files under root.
std::vector<std::string> FilesUnder(const std::string& root, std::size_t limit) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(root, fs::directory_options::skip_permission_denied, ec),
         end;
         it != end && files.size() < limit; it.increment(ec)) {
        if (ec) {
            break;
        }
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            files.push_back(it->path().string());
        }
    }
    return files;
}

// Links alternate between present and gone in runs of `run` links: 1 mixes them link by link,
// 1,000 is a library whose folders of 1,000 links each are either there or gone.
std::vector<std::string> Fill(const std::string& library, int links, int run) {
    const std::vector<std::string> existing = FilesUnder("/usr", static_cast<std::size_t>(links));
    if (existing.empty()) {
        std::fprintf(stderr, "no files under /usr\n");
        std::exit(1);
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(links));
    sqlite3* db = nullptr;
    Check(sqlite3_open(library.c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO FileInfo VALUES (?, ?, ?, 'pdf', ?, 'Ada Lovelace', "
                             "'finance, archive', 1000, 45000.5, ?)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < links; ++i) {
        const std::string path = (i / run) % 2 == 0
                                     ? existing[static_cast<std::size_t>(i) % existing.size()]
                                     : "/home/user/Moved away " + std::to_string(i / 1000) +
                                           "/report " + std::to_string(i) + ".pdf";
        const std::string title = "Report " + std::to_string(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, 10 + i % 100);
        sqlite3_bind_int(insert, 3, i);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, path.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        paths.push_back(path);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return paths;
}

// The floor: the same paths, already in memory, each stat'ed once by a few threads.
std::size_t BareStat(const std::vector<std::string>& paths, unsigned threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> missing{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            std::size_t gone = 0;
            for (std::size_t i; (i = next.fetch_add(256)) < paths.size();) {
                for (std::size_t j = i; j < std::min(paths.size(), i + 256); ++j) {
                    struct stat st {};
                    gone += ::stat(paths[j].c_str(), &st) != 0 ? 1 : 0;
                }
            }
            missing += gone;
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    return missing;
}

} // namespace

void Measure(const std::string& library, int links, int run, int runs) {
    const std::vector<std::string> paths = Fill(library, links, run);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The floor is the faster of one and two threads per processor.
    std::size_t bareMissing = 0;
    unsigned bareThreads = cores;
    double bare = 1e30;
    for (const unsigned threads : {cores, cores * 2}) {
        const double t =
            Best(runs, [&] { return Seconds([&] { bareMissing = BareStat(paths, threads); }); });
        if (t < bare) {
            bare = t;
            bareThreads = threads;
        }
    }
    CLibraryService service(library);
    LinkHealthReport report;
    const double check = Best(runs, [&] {
        return Seconds([&] {
            if (!service.CheckLinks(report).Ok()) {
                std::fprintf(stderr, "the check failed\n");
                std::exit(1);
            }
        });
    });
    std::printf("Check Links, %d links, present and gone in runs of %d (%zu broken; bare stat "
                "found %zu missing)\n",
                links, run, report.brokenIds.size(), bareMissing);
    std::printf("  bare parallel stat (%u threads): %8.1f ms\n", bareThreads, bare * 1000);
    std::printf("  Check Links (read and check):    %8.1f ms  = %.2fx the floor (goal <= 1.5x)\n",
                check * 1000, check / bare);
}

// files files in folders of 100 under dir/old/, then each folder moved whole to
// dir/moved/<n>/<folder> renamed: the broken links as they were stored.
std::vector<BrokenLink> MovedFiles(const fs::path& dir, int files) {
    std::vector<BrokenLink> broken;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = dir / "old" / ("folder " + std::to_string(i / 100));
        if (i % 100 == 0) {
            fs::create_directories(folder);
        }
        const fs::path file = folder / ("paper " + std::to_string(i) + ".pdf");
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const std::string content(static_cast<std::size_t>(100 + i % 3000), 'x');
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        struct stat st {};
        ::stat(file.c_str(), &st);
        broken.push_back({i, file.string(), st.st_size, OleDateFromTime(st.st_mtime)});
    }
    for (int f = 0; f < (files + 99) / 100; ++f) {
        const fs::path to = dir / "moved" / std::to_string(f % 10);
        fs::create_directories(to);
        fs::rename(dir / "old" / ("folder " + std::to_string(f)),
                   to / ("renamed " + std::to_string(f)));
    }
    return broken;
}

void MeasureRelink(const fs::path& dir, int files, int runs) {
    const std::vector<BrokenLink> broken = MovedFiles(dir, files);
    const std::vector<MovedFolder> folders = FindMovedFolders(broken);
    const std::vector<std::string> roots = {"/usr/", (dir / "moved").string() + "/"};
    const std::string find = "find /usr/ '" + roots[1] + "' >/dev/null 2>&1";
    const double bare = Best(runs, [&] { return Seconds([&] { std::system(find.c_str()); }); });
    RelinkFound found;
    const double search = Best(runs, [&] {
        return Seconds([&] {
            RelinkSearch options;
            options.roots = roots;
            found = SearchMovedFiles(broken, folders, options);
        });
    });
    std::size_t unique = 0;
    for (const RelinkProposal& p : found.files) {
        unique += p.unique ? 1 : 0;
    }
    std::size_t placed = 0;
    for (const auto& places : found.folderPlaces) {
        placed += places.empty() ? 0 : 1;
    }
    std::printf("Relink search, %d files in %zu moved folders, roots /usr/ and the new places\n",
                files, folders.size());
    std::printf("  (%zu files found with one sure candidate, %zu folders given a place)\n", unique,
                placed);
    std::printf("  bare find walk of the roots:     %8.1f ms\n", bare * 1000);
    std::printf("  Relink search (walk and match):  %8.1f ms  = %.2fx the floor (goal <= 2x)\n",
                search * 1000, search / bare);
}

int main(int argc, char** argv) {
    const int links = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const int moved = argc > 3 ? std::atoi(argv[3]) : 10000;
    const fs::path dir =
        fs::temp_directory_path() / ("linkhealth_bench_" + std::to_string(getpid()));
    for (const int run : {1000, 1}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string library = (dir / "FileInfo.fif").string();
        fs::copy_file(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, library);
        Measure(library, links, run, runs);
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    MeasureRelink(dir, moved, runs);
    fs::remove_all(dir);
    return 0;
}
