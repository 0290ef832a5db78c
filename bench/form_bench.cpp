// Opening the "Init Files Index" form with every file under a folder tree as candidates,
// until it is shown and painted once. Runs on the offscreen platform.
#include "links/FolderWalk.h"
#include "links/InitFilesIndexDlg.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string tree = argc > 1 ? argv[1] : "/usr/";
    QApplication app(argc, argv);
    std::vector<std::string> files;
    CollectFolderFiles(tree, files);
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        {
            CInitFilesIndexDlg form(files);
            form.show();
            if (!QTest::qWaitForWindowExposed(&form)) {
                return 1;
            }
            app.processEvents();
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::printf("%-44s %8.1f ms for %zu candidates (goal < 1000 ms) %s\n",
                "open the Init Files Index form", best * 1000, files.size(),
                best < 1.0 ? "ok" : "OVER");
    return 0;
}
