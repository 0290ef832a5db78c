// A library with a class tree of 100 classes of 100 items each and a million links:
//  - the program's start until its maximized window shows, against a bare Qt main window
//    with one empty tree view (bench/bare_window), each started as a process of its own,
//    alternating, in the same run;
//  - loading the tree into the tree control, against the same rows put into a bare
//    QTreeWidget;
//  - New Item, rename, delete and storing the whole tree text in the running main window,
//    against the bare SQLite write of the same text.
// Arguments: [LINKS] [RUNS]. Start-up figures are medians, the others the best of RUNS. The
// programs start on the X display when DISPLAY is set (bench/in_xsession.sh gives one with a
// window manager), else on the offscreen platform.
//
// The program is its own child: started with TALLOWBY_BENCH_WATCH set, from a copy placed
// in a program folder, it is the real program and reports its first window (WindowShown.h).
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "WindowShown.h"
#include "commands/CommandIds.h"
#include "library/LibraryService.h"
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "shell/VellumApp.h"
#include "store/DataFiles.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/ClassTreeText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTreeWidget>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

BENCH_WATCH_FIRST_WINDOW()

namespace fs = std::filesystem;

namespace {

constexpr int kClasses = 100;
constexpr int kPerClass = 100;
constexpr int kFirstId = 11;

// "Class c" holds "Item n" with id n, in order.
std::string TreeText() {
    std::string text = "(Index Directory\r\n";
    int id = kFirstId;
    for (int c = 0; c < kClasses; ++c) {
        text += "(Class " + std::to_string(c) + "\r\n";
        for (int i = 0; i < kPerClass; ++i, ++id) {
            text += "Item " + std::to_string(id) + "\r\n" + std::to_string(id) + "\r\n";
        }
        text += ")\r\n";
    }
    return text + ")\r\n";
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Spreads count links evenly over the tree's items.
void AddLinks(const std::string& library, int count) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(library.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO FileInfo (nId, nClassId, nIndex, chExt, chTitle, "
                             "chAuthor, chKey, nDataSize, nDate, chPath) "
                             "VALUES (?, ?, ?, 'pdf', ?, '', '', ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    const int items = kClasses * kPerClass;
    for (int i = 0; i < count; ++i) {
        const std::string title = "report " + std::to_string(i);
        const std::string path = "/home/anna/papers/" + std::to_string(i % 977) + "/" + title;
        sqlite3_bind_int(insert, 1, i + 1);
        sqlite3_bind_int(insert, 2, kFirstId + i % items);
        sqlite3_bind_int(insert, 3, i / items);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, 1000 + i);
        sqlite3_bind_double(insert, 6, 45000.0 + i / 1000.0);
        sqlite3_bind_text(insert, 7, path.c_str(), -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// The bare write of a tree text over another one of the same size: one UPDATE of the row,
// as a single transaction. SQLite writes no page whose bytes stay the same, so writing the
// text the row holds already would cost next to nothing.
double BareWrite(const std::string& library, const std::string& before, const std::string& text) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(library.c_str(), &db), db, "open");
    sqlite3_stmt* update = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "UPDATE ItemDir SET nSize = ?1, chData = ?2 WHERE rowid = "
                             "(SELECT min(rowid) FROM ItemDir)",
                             -1, &update, nullptr),
          db, "prepare");
    const auto write = [&](const std::string& bytes) {
        sqlite3_bind_int(update, 1, static_cast<int>(bytes.size()));
        sqlite3_bind_blob(update, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        Check(sqlite3_step(update), db, "update");
        sqlite3_reset(update);
    };
    write(before);
    const double t = Seconds([&] { write(text); });
    sqlite3_finalize(update);
    sqlite3_close(db);
    return t;
}

// The text with one byte of the first item's name changed.
std::string Variant(std::string text) {
    text[text.find("Item ")] = 'J';
    return text;
}

// A program folder holding a copy of this program as "ostrel", and the library.
std::string ProgramFolderWithCopy(const fs::path& dir) {
    const std::string folder = MakeBenchProgramFolder(dir);
    fs::copy_file(fs::read_symlink("/proc/self/exe"), dir / "ostrel");
    return folder;
}

// From the process's start until it says its window shows, in seconds. On the display when
// there is one, else offscreen.
double StartUntilShown(const QString& program, bool onDisplay, const QStringList& arguments = {}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALLOWBY_BENCH_WATCH"), QStringLiteral("1"));
    if (onDisplay) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(60000)) {
            std::fprintf(stderr, "%s did not show a window\n", qPrintable(program));
            std::exit(1);
        }
    }
    const qint64 elapsed = clock.nsecsElapsed();
    if (!child.readLine().startsWith("shown")) {
        std::fprintf(stderr, "%s said something else\n", qPrintable(program));
        std::exit(1);
    }
    child.waitForFinished(10000);
    return static_cast<double>(elapsed) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Line(const char* what, double ours, double floor, const char* floorName, double goalMs) {
    std::printf("%-40s ours %7.2f ms   floor %7.2f ms (%s)   (goal <= %.0f ms) %s\n", what,
                ours * 1000, floor * 1000, floorName, goalMs,
                ours * 1000 <= goalMs ? "ok" : "OVER");
}

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name) {
            return parent->child(i);
        }
    }
    std::fprintf(stderr, "no node %s\n", qPrintable(name));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("TALLOWBY_BENCH_WATCH")) {
        return RunOstrel(argc, argv);
    }
    const bool onDisplay =
        qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen"); // the windows of this process
    const int links = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir = BenchFolderPath();
    const fs::path bigDir = dir / "big";
    const fs::path emptyDir = dir / "empty";
    // Both children keep their single-instance socket here, not beside a running program.
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir / "run").string()));
    const std::string empty = ProgramFolderWithCopy(emptyDir);
    const std::string folder = ProgramFolderWithCopy(bigDir); // its settings are used below
    const std::string library = folder + kLibraryFileName;
    const std::string text = TreeText();
    if (!WriteClassTreeText(library, text).Ok()) {
        return 1;
    }
    AddLinks(library, links);
    QApplication app(argc, argv);
    {
        // The search index is made now, so that no start below builds it.
        CLibraryService service(library);
        service.PrepareSearchIndex();
        if (!service.WaitForSearchIndex().Ok()) {
            std::fprintf(stderr, "no search index\n");
            return 1;
        }
    }
    const int nodes = 1 + kClasses * (1 + kPerClass);
    std::printf("a class tree of %d classes x %d items (%d nodes, %zu bytes), %d links\n", kClasses,
                kPerClass, nodes, text.size(), links);

    // Start-up: each program once unmeasured, then alternating.
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bare_window");
    const QString ours = QString::fromStdString((bigDir / "ostrel").string());
    const QString ourEmpty = QString::fromStdString((emptyDir / "ostrel").string());
    StartUntilShown(bare, onDisplay);
    StartUntilShown(ours, onDisplay);
    StartUntilShown(ourEmpty, onDisplay);
    const QStringList titled = {QStringLiteral("--titled")};
    StartUntilShown(bare, onDisplay, titled);
    std::vector<double> bareStarts, ourStarts, emptyStarts, titledStarts;
    for (int i = 0; i < runs; ++i) {
        bareStarts.push_back(StartUntilShown(bare, onDisplay));
        ourStarts.push_back(StartUntilShown(ours, onDisplay));
        emptyStarts.push_back(StartUntilShown(ourEmpty, onDisplay));
        titledStarts.push_back(StartUntilShown(bare, onDisplay, titled));
    }
    std::printf("start-up on %s, median of %d runs; the rest best of %d runs\n",
                onDisplay ? "the X display" : "the offscreen platform", runs, runs);
    const double bareStart = Median(bareStarts);
    const double ourStart = Median(ourStarts);
    std::printf("%-40s ours %7.1f ms   floor %7.1f ms (bare Qt window)   ratio %.2f   "
                "(goal <= 1.5) %s\n",
                "start to the visible window", ourStart * 1000, bareStart * 1000,
                ourStart / bareStart, ourStart / bareStart <= 1.5 ? "ok" : "OVER");
    std::printf("%-40s ours %7.1f ms   (the same, an empty library)\n", "",
                Median(emptyStarts) * 1000);
    // The bare window draws no text, so it never loads a font; this one does.
    const double titledStart = Median(titledStarts);
    std::printf("%-40s floor %6.1f ms (the bare window with column titles, its fonts loaded)   "
                "ours %.2f x that\n",
                "", titledStart * 1000, ourStart / titledStart);

    // Loading the tree into a control of its own, as the window does before it shows.
    bool right = true;
    CLibraryService service(library);
    const double load = Best(runs, [&] {
        CClassTreeCtrl tree;
        tree.SetService(&service);
        const double t = Seconds([&] { tree.LoadClassTree(); });
        right = right && tree.topLevelItemCount() == 1 &&
                tree.topLevelItem(0)->childCount() == kClasses &&
                tree.SerializeNode(tree.topLevelItem(0)) == text;
        return t;
    });
    const double bareLoad = Best(runs, [&] {
        QTreeWidget tree;
        return Seconds([&] {
            auto* root = new QTreeWidgetItem(QStringList(QStringLiteral("Index Directory")));
            int id = kFirstId;
            for (int c = 0; c < kClasses; ++c) {
                auto* node = new QTreeWidgetItem(root, QStringList(QString::number(c)));
                for (int i = 0; i < kPerClass; ++i, ++id) {
                    new QTreeWidgetItem(node, QStringList(QString::number(id)));
                }
            }
            tree.addTopLevelItem(root);
        });
    });
    Line("loading the tree into its control", load, bareLoad, "bare QTreeWidget rows", 30);

    // The commands in the running window, on the last class.
    BenchWindow window;
    if (!window.Open(folder)) {
        return 1;
    }
    CMainFrame& frame = *window.frame;
    frame.resize(1000, 800);
    frame.show();
    app.processEvents();
    CClassTreeCtrl* tree = frame.m_pClassTree;
    tree->SetDeleteConfirmation([] { return true; });
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QTreeWidgetItem* last = Child(root, QStringLiteral("Class %1").arg(kClasses - 1));
    double newItem = 1e30, rename = 1e30, remove = 1e30, save = 1e30;
    for (int i = 0; i < runs; ++i) {
        tree->setCurrentItem(last);
        app.processEvents();
        newItem = std::min(newItem, Seconds([&] { frame.Execute(ID_FILE_NEW_ITEM); }));
        app.processEvents();
        right = right && CClassTreeCtrl::KindOf(tree->currentItem()) == NodeKind::Item;
        rename = std::min(rename, Seconds([&] {
                              right = right && tree->RenameSelected(QStringLiteral("Renamed"));
                          }));
        app.processEvents();
        remove = std::min(remove, Seconds([&] { tree->OnDelete(); }));
        app.processEvents();
        // The row holds another text first, so that the save writes for real.
        right = right && frame.Library().SaveClassTree(Variant(text)).Ok();
        save = std::min(save, Seconds([&] {
                            right = right &&
                                    frame.Library().SaveClassTree(tree->SerializeNode(root)).Ok();
                        }));
        app.processEvents();
    }
    // The save's two halves on their own.
    std::string built;
    const double build =
        Best(runs, [&] { return Seconds([&] { built = tree->SerializeNode(root); }); });
    const double write = Best(runs, [&] {
        right = right && frame.Library().SaveClassTree(Variant(built)).Ok();
        return Seconds([&] { right = right && frame.Library().SaveClassTree(built).Ok(); });
    });
    std::string stored;
    ReadClassTreeText(library, stored);
    right = right && stored == text && last->childCount() == kPerClass;
    const double bareSave = Best(runs, [&] { return BareWrite(library, Variant(text), text); });
    Line("New Item", newItem, bareSave, "bare write of the text", 20);
    Line("rename", rename, bareSave, "bare write of the text", 20);
    Line("delete", remove, bareSave, "bare write of the text", 20);
    Line("storing the whole tree text", save, bareSave, "bare write of the text", 20);
    std::printf("%-40s      %7.2f ms building it, %.2f ms writing it\n", "", build * 1000,
                write * 1000);
    frame.close();
    std::error_code ignored; // a worker may still be closing its journal
    fs::remove_all(dir, ignored);
    if (!right) {
        std::fprintf(stderr, "the tree or its text came out wrong\n");
    }
    return right ? 0 : 1;
}
