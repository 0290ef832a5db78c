// Times the link searches on a generated library of a million links: building the search
// index (time and file size), then each search through the index beside the plain scan of
// the table, and plocate over the same paths as the floor, all measured in this run.
// Arguments: [ROWS] [RUNS]. Each figure is the median of RUNS runs.
#include "BenchSupport.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "search/SearchPanel.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/SearchIndex.h"
#include "store/SearchPlan.h"

#include <QApplication>
#include <QComboBox>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The word with about 1% hits sits in the paths of one link in a hundred (and in some key
// words); the rare word in one in ten thousand.
constexpr const char* kCommonWord = "invoices";
constexpr const char* kRareWord = "zephyrine";
constexpr const char* kCommonTitle = "Meeting notes";

const char* const kFolders[] = {
    "Documents", "Downloads", "Music",     "Pictures",  "Videos", "Projects", "src",
    "build",     "notes",     "archive",   "2019",      "2020",   "2021",     "2022",
    "2023",      "backup",    "work",      "private",   "photos", "scans",    "taxes",
    "reports",   "drafts",    "old",       "new",       "shared", "clients",  "papers",
    "Été",       "Übersicht", "Проекты",   "Документы", "写真",   "café",     "résumés",
    "books",     "slides",    "templates", "assets",    "fonts",  "data",     "logs"};
const char* const kSyllables[] = {"ka", "lo", "mi", "ra", "to", "ne", "su", "vi", "de", "po",
                                  "an", "el", "or", "ti", "mu", "ba", "ge", "zo", "hy", "qu"};
const char* const kExts[] = {"pdf", "txt", "odt", "jpg", "png", "mp3", "html", "cpp", "xlsx"};
const char* const kUsers[] = {"anna", "boris", "chen", "dora", "emil", "fatima", "gus", "hana"};
const char* const kAuthors[] = {"Ada Lovelace", "Émile Zola",  "Лев Толстой",
                                "Grace Hopper", "Alan Turing", "Marie Curie"};
const char* const kKeyWords[] = {"finance", "family", "holiday", "work", "urgent", "music",
                                 "reading", "tax",    "photo",   "code", "école",  "отчёт"};

struct Generated {
    std::size_t commonRows = 0; // links whose path holds the common word
};

std::string Name(std::mt19937& rng) {
    std::string name;
    const int parts = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < parts; ++i) {
        name += kSyllables[rng() % std::size(kSyllables)];
    }
    return name;
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Fills the library with prepared inserts in one transaction and writes the same paths,
// one a line, to listPath.
void Generate(const std::string& path, const std::string& listPath, int count) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO FileInfo (nId, nClassId, nIndex, chExt, chTitle, "
                             "chAuthor, chKey, nDataSize, nDate, chPath) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    FILE* list = std::fopen(listPath.c_str(), "w");
    std::mt19937 rng(42);
    for (int i = 0; i < count; ++i) {
        std::string p = std::string("/home/") + kUsers[rng() % std::size(kUsers)];
        const int depth = 1 + static_cast<int>(rng() % 4);
        for (int d = 0; d < depth; ++d) {
            p += "/";
            p += kFolders[rng() % std::size(kFolders)];
        }
        if (i % 100 == 0) {
            p += std::string("/") + kCommonWord;
        }
        const std::string name = Name(rng);
        const char* ext = kExts[rng() % std::size(kExts)];
        p += "/" + name + (i % 10000 == 5 ? std::string("-") + kRareWord : "") + "." + ext;
        std::string title;
        if (i % 1000 == 7) {
            title = kCommonTitle;
        } else if (rng() % 10 < 3) {
            title = name + " " + kFolders[rng() % std::size(kFolders)];
        }
        const char* author = rng() % 10 == 0 ? kAuthors[rng() % std::size(kAuthors)] : "";
        std::string key;
        if (rng() % 5 == 0) {
            key = std::string(kKeyWords[rng() % std::size(kKeyWords)]) + ", " +
                  kKeyWords[rng() % std::size(kKeyWords)];
            if (i % 300 == 1) {
                key += std::string(", ") + kCommonWord;
            }
        }
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, i % 5000);
        sqlite3_bind_int(insert, 3, i);
        sqlite3_bind_text(insert, 4, ext, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, author, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 8, 1000 + i);
        sqlite3_bind_double(insert, 9, 45000.0 + i / 1000.0);
        sqlite3_bind_text(insert, 10, p.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        std::fprintf(list, "%s\n", p.c_str());
    }
    std::fclose(list);
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the plan through a query object, reading every row; returns the row count.
std::size_t RunPlan(const std::string& path, const SearchPlan& plan) {
    CFileInfoSet set(plan.statement);
    set.SetLibraryPath(path);
    for (const auto& p : plan.parameters) {
        set.BindText(p);
    }
    if (!OpenLibraryRows(set).Ok()) {
        std::fprintf(stderr, "search failed: %s\n", set.LastError().c_str());
        std::exit(1);
    }
    std::size_t rows = 0;
    while (set.MoveNext() == kStatusOk) {
        ++rows;
    }
    return rows;
}

struct Timed {
    double ms = 0;
    std::size_t rows = 0;
};

Timed TimePlan(const std::string& path, const SearchPlan& plan, int runs) {
    std::vector<double> times;
    Timed t;
    for (int i = 0; i < runs; ++i) {
        times.push_back(1000 * Seconds([&] { t.rows = RunPlan(path, plan); }));
    }
    t.ms = Median(times);
    return t;
}

Timed TimePlocate(const std::string& db, const std::string& word, int runs) {
    std::vector<double> times;
    Timed t;
    const std::string command = "plocate -i -d '" + db + "' '" + word + "'";
    for (int i = 0; i < runs; ++i) {
        times.push_back(1000 * Seconds([&] {
                            FILE* out = popen(command.c_str(), "r");
                            std::size_t lines = 0;
                            char buffer[65536];
                            std::size_t n;
                            while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
                                lines +=
                                    static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
                            }
                            pclose(out);
                            t.rows = lines;
                        }));
    }
    t.ms = Median(times);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir = fs::temp_directory_path() / "tallowby-search-bench";
    fs::create_directories(dir);
    const std::string path = (dir / "FileInfo.fif").string();
    const std::string list = (dir / "paths.txt").string();
    const std::string plocateDb = (dir / "paths.plocate.db").string();
    fs::remove(path);
    if (!CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, path)) {
        std::fprintf(stderr, "cannot copy the template to %s\n", path.c_str());
        return 1;
    }
    const double generated = Seconds([&] { Generate(path, list, count); });
    const auto sizeBefore = fs::file_size(path);
    std::printf("%d links generated in %.1f s; file %.1f MB\n", count, generated,
                static_cast<double>(sizeBefore) / 1e6);

    // Building, the way the service does it: one transaction per chunk.
    CFileInfoSet set;
    set.SetLibraryPath(path);
    if (set.OpenLibrary() != kStatusOk || !ResetSearchIndex(set).Ok()) {
        std::fprintf(stderr, "cannot make the index: %s\n", set.LastError().c_str());
        return 1;
    }
    double slowestChunk = 0;
    const double built = Seconds([&] {
        bool complete = false;
        while (!complete) {
            Outcome step;
            slowestChunk = std::max(
                slowestChunk, Seconds([&] { step = BuildSearchIndexStep(set, 20000, complete); }));
            if (!step.Ok()) {
                std::fprintf(stderr, "build step failed: %s\n", step.message.c_str());
                std::exit(1);
            }
        }
    });
    const auto sizeBuilt = fs::file_size(path);
    const double optimized = Seconds([&] {
        sqlite3_exec(set.Database(),
                     "INSERT INTO FileInfoSearch (FileInfoSearch) VALUES ('optimize')", nullptr,
                     nullptr, nullptr);
    });
    const auto sizeOptimized = fs::file_size(path);
    std::printf("index built in %.1f s (slowest 20000-row transaction %.0f ms); file %.1f MB "
                "= %.2fx (goal <= 2.5x)\n",
                built, 1000 * slowestChunk, static_cast<double>(sizeBuilt) / 1e6,
                static_cast<double>(sizeBuilt) / static_cast<double>(sizeBefore));
    std::printf("'optimize' afterwards: %.1f s; file %.1f MB = %.2fx\n", optimized,
                static_cast<double>(sizeOptimized) / 1e6,
                static_cast<double>(sizeOptimized) / static_cast<double>(sizeBefore));

    const double plocateBuilt = Seconds([&] {
        fs::remove(plocateDb);
        const std::string command =
            "plocate-build -l no --plaintext '" + list + "' '" + plocateDb + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "plocate-build failed\n");
        }
    });
    std::printf("plocate-build over the same paths: %.1f s\n\n", plocateBuilt);

    std::printf("%-28s %9s %10s %9s %10s %11s %9s\n", "search (median of runs)", "rows", "index ms",
                "scan rows", "scan ms", "plocate ms", "p. rows");
    const struct {
        const char* name;
        SearchKind kind;
    } kinds[] = {{"Key", SearchKind::Key},
                 {"Title", SearchKind::Title},
                 {"Author", SearchKind::Author},
                 {"Path", SearchKind::Path}};
    for (const char* word : {kCommonWord, kRareWord}) {
        const Timed floor = TimePlocate(plocateDb, word, runs);
        for (const auto& k : kinds) {
            const Timed indexed = TimePlan(path, PlanSearch(k.kind, word, true), runs);
            const Timed plain = TimePlan(path, PlanSearch(k.kind, word, false), runs);
            const std::string label = std::string(k.name) + " \"" + word + "\"";
            std::printf("%-28s %9zu %10.1f %9zu %10.1f %11.1f %9zu%s\n", label.c_str(),
                        indexed.rows, indexed.ms, plain.rows, plain.ms, floor.ms, floor.rows,
                        indexed.rows == plain.rows ? "" : "  ROWS DIFFER");
        }
    }
    const Timed exact =
        TimePlan(path, PlanSearch(SearchKind::TitleExact, kCommonTitle, true), runs);
    const Timed exactPlain =
        TimePlan(path, PlanSearch(SearchKind::TitleExact, kCommonTitle, false), runs);
    const std::string label = std::string("TitleExact \"") + kCommonTitle + "\"";
    std::printf("%-28s %9zu %10.1f %9zu %10.1f %11s   (goal <= 5 ms)\n", label.c_str(), exact.rows,
                exact.ms, exactPlain.rows, exactPlain.ms, "-");
    std::printf("\ngoal: every indexed key-word search <= plocate's time for the same word\n");

    // The whole key-word search as a click runs it: four searches through the service,
    // their rows put into the link list's model.
    std::printf("\n%-36s %9s %10s\n", "key-word search, click to model (median)", "rows", "ms");
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int qargc = 1;
        char name[] = "search_bench";
        char* qargv[] = {name, nullptr};
        QApplication app(qargc, qargv);
        CLibraryService service(path);
        CLinkListCtrl list;
        CSearchPanel panel(service, (dir / "DataSet.ini").string());
        panel.SetLinkList(&list);
        // "/home/_a" lists the links of two users of eight: a quarter of the library.
        for (const char* word : {kCommonWord, kRareWord, "/home/_a"}) {
            std::vector<double> times;
            int rows = 0;
            for (int r = 0; r < runs; ++r) {
                panel.KeyBox()->setEditText(QString::fromUtf8(word));
                times.push_back(1000 * Seconds([&] { panel.KeyWordSearch(); }));
                rows = list.RowCount();
            }
            std::printf("%-36s %9d %10.1f\n", (std::string("\"") + word + "\"").c_str(), rows,
                        Median(times));
        }
    }
    fs::remove_all(dir);
    return 0;
}
