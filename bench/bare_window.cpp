// The floor of the start-up benchmark: a bare Qt main window holding one empty tree view,
// shown maximized. It says "shown" once the window is on screen and has painted, and ends.
#include "WindowShown.h"

#include <QApplication>
#include <QMainWindow>
#include <QTreeView>

BENCH_WATCH_FIRST_WINDOW()

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QTreeView(&window));
    window.showMaximized();
    return app.exec();
}
