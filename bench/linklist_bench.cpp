// Opening an item with many links: LoadNodeLinks until the model holds every row, against
// the bare SQLite read of the same rows (every column read into owned strings), in the
// same run. Runs on the offscreen platform.
#include "BenchSupport.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"

#include <QApplication>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kItem = 10;

void Fill(const std::string& path, int count) {
    CFileInfoSet set;
    set.SetLibraryPath(path);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        std::exit(1);
    }
    CWriteBatch batch(set);
    const char* exts[] = {"pdf", "txt", "html", "jpg", "odt", "png"};
    for (int i = 0; i < count; ++i) {
        FileInfoRecord& r = set.m_record;
        r.nId = i;
        r.nIndex = count - i; // stored order differs from id order
        r.nClassId = kItem;
        r.chExt = exts[i % 6];
        r.chTitle = "Quarterly report " + std::to_string(i);
        r.chAuthor = "Ada Lovelace";
        r.chKey = "finance, archive";
        r.chPath = "/home/user/Documents/Archive " + std::to_string(i / 1000) + "/report " +
                   std::to_string(i) + "." + r.chExt;
        r.nDataSize = 1000 + i;
        r.nDate = 45000.5 + i / 1000.0;
        if (set.Insert() != kStatusOk) {
            std::exit(1);
        }
    }
    batch.Commit();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("tallowby-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "FileInfo.fif").string();
    CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, path);
    Fill(path, count);

    CLinkListCtrl list;
    list.resize(1000, 700);
    list.show();
    CLibraryService service(path);
    list.SetService(&service);
    double ours = 1e30;
    double bare = 1e30;
    size_t sink = 0;
    for (int i = 0; i < runs; ++i) {
        list.ClearList();
        ours = std::min(ours, Seconds([&] { list.LoadNodeLinks(kItem, -1); }));
        bare = std::min(
            bare, Seconds([&] { sink += ReadBare(path, FillIds(kLinksOfItemInOrder, {kItem})); }));
    }
    if (list.RowCount() != count) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", list.RowCount(), count);
        return 1;
    }
    app.processEvents(); // paint the visible rows
    std::printf("%d links, best of %d runs\n", count, runs);
    std::printf("%-44s ours %8.1f ms   bare %8.1f ms   ratio %.2f (goal <= 2.0) %s\n",
                "open an item (LoadNodeLinks, all rows)", ours * 1000, bare * 1000, ours / bare,
                ours / bare <= 2.0 ? "ok" : "OVER");
    std::printf("file-type pictures made after showing the list: %zu\n",
                list.Model()->PictureCount());
    fs::remove_all(dir);
    return sink == 0 ? 1 : 0;
}
