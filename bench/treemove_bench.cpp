// Moving a class that holds 10,000 items to another place in the tree with the mouse, from
// the button's release until the tree is stored; and the mouse moves of a drag over a tree
// of 10,000 shown nodes, each with the repaint it causes.
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "platform/FakePlatform.h"
#include "shell/MainFrame.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"
#include "tree/ClassTreeCtrl.h"
#include "tree/ClassTreeText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Mouse(CClassTreeCtrl* tree, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &event);
}

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == QLatin1String(name)) {
            return parent->child(i);
        }
    }
    std::fprintf(stderr, "no node %s\n", name);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir = BenchFolderPath();
    const std::string folder = MakeBenchProgramFolder(dir);
    QApplication app(argc, argv);
    // "Big" holds the items in classes of 100; "Other" and "Last" are small.
    std::string text = "(Index Directory\r\n(Big\r\n";
    int id = 10;
    for (int c = 0; c < items / 100; ++c) {
        text += "(Part " + std::to_string(c) + "\r\n";
        for (int i = 0; i < 100; ++i) {
            ++id;
            text += "Item " + std::to_string(id) + "\r\n" + std::to_string(id) + "\r\n";
        }
        text += ")\r\n";
    }
    const std::string small = std::to_string(id + 1);
    const std::string lastId = std::to_string(id + 2);
    text += ")\r\n(Other\r\nSmall\r\n" + small + "\r\n)\r\nLast\r\n" + lastId + "\r\n)\r\n";
    if (!WriteClassTreeText(folder + kLibraryFileName, text).Ok()) {
        return 1;
    }

    BenchWindow window;
    if (!window.Open(folder)) {
        return 1;
    }
    CMainFrame& frame = *window.frame;
    frame.resize(1000, 800);
    frame.show();
    app.processEvents();
    CClassTreeCtrl* tree = frame.m_pClassTree;
    std::int64_t now = 1000000;
    tree->SetClock([&now] { return now; });
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    app.processEvents();

    // One drag of a node onto another: pressed, moved in ten steps, released; the release
    // is what is timed.
    const auto drag = [&](QTreeWidgetItem* from, QTreeWidgetItem* onto) {
        const QPoint a = tree->visualItemRect(from).center();
        const QPoint b = tree->visualItemRect(onto).center();
        Mouse(tree, QEvent::MouseButtonPress, a);
        now += 200;
        for (int i = 1; i <= 10; ++i) {
            Mouse(tree, QEvent::MouseMove, a + (b - a) * i / 10);
        }
        const double t = Seconds([&] { Mouse(tree, QEvent::MouseButtonRelease, b); });
        app.processEvents();
        return t;
    };
    bool right = true;
    const double move = Best(runs, [&] {
        QTreeWidgetItem* big = Child(root, "Big");
        // Big onto Last (an item: after it), then back onto the root's first class.
        const double t = drag(big, Child(root, "Last"));
        right = right && root->child(root->childCount() - 1) == big;
        drag(big, Child(root, "Other"));
        right = right && Child(root, "Other")->child(1) == big;
        drag(big, root);
        return t;
    });
    std::string stored;
    ReadClassTreeText(folder + kLibraryFileName, stored);
    right = right && stored.size() == text.size();

    // The mouse moves of a drag down and up a tree that shows every node.
    tree->expandAll();
    app.processEvents();
    QTreeWidgetItem* last = Child(root, "Last");
    const QPoint start = tree->visualItemRect(last).center();
    Mouse(tree, QEvent::MouseButtonPress, start);
    now += 200;
    const int moves = 400;
    const double over = Seconds([&] {
        for (int i = 0; i < moves; ++i) {
            const int y = (i * 7) % tree->viewport()->height();
            Mouse(tree, QEvent::MouseMove, QPoint(start.x(), y));
            if (i % 20 == 0) {
                tree->OnAutoScrollTimer();
            }
            app.processEvents();
        }
    });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tree, &escape);
    Mouse(tree, QEvent::MouseButtonRelease, start);
    int shown = 0;
    for (QTreeWidgetItem* n = root; n != nullptr; n = tree->itemBelow(n)) {
        ++shown;
    }

    std::printf("a class of %d items in %d classes, best of %d runs\n", items, items / 100, runs);
    std::printf("%-44s ours %8.1f ms   (goal <= 300 ms) %s\n", "moving it by a drag, stored",
                move * 1000, move <= 0.3 ? "ok" : "OVER");
    std::printf("%-44s ours %8.2f ms   (a frame is 16 ms) %s\n",
                ("one mouse move over " + std::to_string(shown) + " shown nodes").c_str(),
                over * 1000 / moves, over * 1000 / moves <= 16 ? "ok" : "OVER");
    frame.close();
    std::error_code ignored; // a worker may still be closing its journal
    fs::remove_all(dir, ignored);
    return right ? 0 : 1;
}
