// The floor of the start-up benchmark: a bare Qt main window holding one empty tree view,
// shown maximized. It says "shown" once the window is on screen and has painted, and ends.
// With --titled the view has seven column titles, so that the window draws text and so
// loads its fonts, as any window with words in it must.
#include "WindowShown.h"

#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTreeView>

BENCH_WATCH_FIRST_WINDOW()

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* view = new QTreeView(&window);
    if (argc > 1 && QByteArray(argv[1]) == "--titled") {
        auto* model = new QStandardItemModel(0, 7, view);
        model->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Title"),
                                          QStringLiteral("Size"), QStringLiteral("Modified"),
                                          QStringLiteral("Author"), QStringLiteral("Directory"),
                                          QStringLiteral("Key Words")});
        view->setModel(model);
    }
    window.setCentralWidget(view);
    window.showMaximized();
    return app.exec();
}
