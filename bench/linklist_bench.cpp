// Opening an item with many links: from LoadNodeLinks until the model holds every row, the
// rest arriving between events as in the window, against the bare SQLite read of the same
// rows (every column read into owned strings), in the same run; the memory the rows take
// beside the bytes of their text; and for a huge item, the time until the first screen of
// rows is painted. Runs on the offscreen platform.
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "library/LibraryService.h"
#include "links/LinkListCtrl.h"
#include "links/LinkListModel.h"
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/WriteBatch.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/ClassTreeText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <malloc.h>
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

// Resident memory of this process, in bytes.
std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes of the five texts of every row listed.
std::size_t TextBytes(const CLinkListCtrl& list) {
    std::size_t bytes = 0;
    for (int row = 0; row < list.RowCount(); ++row) {
        const LinkRowView e = list.Model()->EntryOf(row);
        bytes += e.chExt.size() + e.chTitle.size() + e.chAuthor.size() + e.chPath.size() +
                 e.chKey.size();
    }
    return bytes;
}

// The resident memory of the bare Qt window (bench/bare_window) once it shows, in bytes;
// with titled, the one whose column titles make it load its fonts.
std::size_t BareWindowResidentBytes(bool titled = false) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALLOWBY_BENCH_WATCH"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window"),
                titled ? QStringList{QStringLiteral("--titled")} : QStringList{});
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the bare window did not show\n");
            std::exit(1);
        }
    }
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    child.waitForFinished(10000);
    return words.size() == 2 && words[0] == "shown" ? words[1].toULongLong() : 0;
}

// Lets the rest of an item arrive as it does in the window, between events; returns the
// longest time one turn of the event loop took.
double LoadRest(CLinkListCtrl& list) {
    double longest = 0;
    while (list.IsLoading()) {
        longest = std::max(longest, Seconds([] { QCoreApplication::processEvents(); }));
    }
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const int huge = argc > 3 ? std::atoi(argv[3]) : 1000000;
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("tallowby-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "FileInfo.fif").string();
    CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, path);
    Fill(path, count);

    // Memory first, while this process holds nothing else: the window with the item shown,
    // against the bare Qt window and the bytes of the rows' text.
    {
        const std::string folder = MakeBenchProgramFolder(dir / "program");
        fs::copy_file(path, folder + kLibraryFileName, fs::copy_options::overwrite_existing);
        if (!WriteClassTreeText(folder + kLibraryFileName, "(Index Directory\r\nReports\r\n" +
                                                               std::to_string(kItem) + "\r\n)\r\n")
                 .Ok()) {
            return 1;
        }
        {
            // The search index is made once for a library; the window finds it made.
            CLibraryService service(folder + kLibraryFileName);
            service.PrepareSearchIndex();
            if (!service.WaitForSearchIndex().Ok()) {
                return 1;
            }
        }
        // The pages freed by the set-up above go back to the system: they are not the
        // window's.
        malloc_trim(0);
        const std::size_t before = ResidentBytes();
        BenchWindow window;
        if (!window.Open(folder)) {
            return 1;
        }
        CMainFrame& frame = *window.frame;
        frame.showMaximized();
        app.processEvents();
        const std::size_t empty = ResidentBytes();
        QTreeWidgetItem* root = frame.m_pClassTree->topLevelItem(0);
        root->setExpanded(true);
        frame.m_pClassTree->setCurrentItem(root->child(0));
        LoadRest(*frame.m_pLinkList);
        app.processEvents();
        const std::size_t ours = ResidentBytes();
        const std::size_t bare = BareWindowResidentBytes();
        const std::size_t text = TextBytes(*frame.m_pLinkList);
        if (frame.m_pLinkList->RowCount() != count) {
            std::fprintf(stderr, "the window lists %d rows, not %d\n",
                         frame.m_pLinkList->RowCount(), count);
            return 1;
        }
        std::printf("%-44s ours %8.1f MB   floor %6.1f MB (bare Qt window) + 2 x %.1f MB "
                    "(the rows' text) = %.1f MB %s\n",
                    "memory with the item shown in the window", ours / 1e6, bare / 1e6, text / 1e6,
                    (bare + 2 * text) / 1e6, ours <= bare + 2 * text ? "ok" : "OVER");
        std::printf("%-44s %.1f MB before the window, %.1f MB with no item shown\n", "",
                    before / 1e6, empty / 1e6);
        std::printf("%-44s the bare window with column titles, its fonts loaded: %.1f MB\n", "",
                    BareWindowResidentBytes(true) / 1e6);
    }

    CLinkListCtrl list;
    list.resize(1000, 700);
    list.show();
    app.processEvents();
    CLibraryService service(path);
    list.SetService(&service);
    const std::size_t residentBefore = ResidentBytes();
    double ours = 1e30;
    double atOnce = 1e30;
    double bare = 1e30;
    size_t sink = 0;
    for (int i = 0; i < runs; ++i) {
        list.ClearList();
        atOnce = std::min(atOnce, Seconds([&] {
                              list.LoadNodeLinks(kItem, -1);
                              list.FinishLoading();
                          }));
        list.ClearList();
        app.processEvents();
        ours = std::min(ours, Seconds([&] {
                            list.LoadNodeLinks(kItem, -1);
                            LoadRest(list);
                        }));
        bare = std::min(
            bare, Seconds([&] { sink += ReadBare(path, FillIds(kLinksOfItemInOrder, {kItem})); }));
    }
    if (list.RowCount() != count) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", list.RowCount(), count);
        return 1;
    }
    app.processEvents(); // paint the visible rows
    const std::size_t residentShown = ResidentBytes();
    const std::size_t text = TextBytes(list);
    std::printf("%d links, best of %d runs\n", count, runs);
    std::printf("%-44s ours %8.1f ms   bare %8.1f ms   ratio %.2f (goal <= 1.1) %s\n",
                "open an item, until every row is listed", ours * 1000, bare * 1000, ours / bare,
                ours / bare <= 1.1 ? "ok" : "OVER");
    std::printf("%-44s ours %8.1f ms   bare %8.1f ms   ratio %.2f (goal <= 1.1) %s\n",
                "the same, every row at once (as a command)", atOnce * 1000, bare * 1000,
                atOnce / bare, atOnce / bare <= 1.1 ? "ok" : "OVER");
    std::printf("file-type pictures made after showing the list: %zu\n",
                list.Model()->PictureCount());
    std::printf("memory: %.1f MB resident with the item shown, %.1f MB before it was loaded; "
                "the rows' text is %.1f MB, so the rows take %.2f x their text\n",
                residentShown / 1e6, residentBefore / 1e6, text / 1e6,
                static_cast<double>(residentShown - residentBefore) / static_cast<double>(text));
    list.ClearList();

    // A huge item: the first screen at once, the rest between events.
    if (huge > 0) {
        const std::string hugePath = (dir / "Huge.fif").string();
        CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, hugePath);
        Fill(hugePath, huge);
        CLibraryService hugeService(hugePath);
        list.SetService(&hugeService);
        double firstScreen = 1e30;
        double longest = 0;
        double whole = 1e30;
        for (int i = 0; i < runs; ++i) {
            list.ClearList();
            app.processEvents();
            double rest = 0;
            double first = 0;
            const double all = Seconds([&] {
                first = Seconds([&] {
                    list.LoadNodeLinks(kItem, -1);
                    list.viewport()->repaint();
                });
                rest = LoadRest(list);
            });
            firstScreen = std::min(firstScreen, first);
            longest = std::max(longest, rest);
            whole = std::min(whole, all);
        }
        if (list.RowCount() != huge) {
            std::fprintf(stderr, "the list holds %d rows, not %d\n", list.RowCount(), huge);
            return 1;
        }
        std::printf("%d links in one item, best of %d runs\n", huge, runs);
        std::printf("%-44s ours %8.1f ms   goal <= 50 ms %s\n", "first screen of rows, painted",
                    firstScreen * 1000, firstScreen <= 0.05 ? "ok" : "OVER");
        std::printf("%-44s ours %8.1f ms   (the window answers between pages; its longest "
                    "turn took %.1f ms)\n",
                    "every row listed", whole * 1000, longest * 1000);
        list.ClearList();
    }
    fs::remove_all(dir);
    return sink == 0 ? 1 : 0;
}
