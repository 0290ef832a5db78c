// From brindle started with 10,000 file paths until the running program shows its form with
// them, against the form shown for the same files as "Add Link From Files" shows it once the
// file dialog has returned. Both in the same run: the channel should add little to the form.
#include "BenchProgram.h"
#include "BenchSupport.h"
#include "links/AddLinksFlow.h"
#include "links/InitFilesIndexDlg.h"
#include "platform/FakePlatform.h"
#include "platform/RuntimeFolder.h"
#include "platform/SingleInstance.h"
#include "shell/MainFrame.h"
#include "store/Outcome.h"
#include "store/Provisioning.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Notes when the form shows, and cancels it at once.
class FormWatch : public QObject {
public:
    qint64 shownAt = -1;
    std::size_t rows = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* form = qobject_cast<CInitFilesIndexDlg*>(watched)) {
                shownAt = clock.nsecsElapsed();
                rows = static_cast<std::size_t>(form->LeftList()->model()->rowCount());
                QTimer::singleShot(0, form, &QDialog::reject);
            }
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path dir = BenchFolderPath();
    const std::string folder = MakeBenchProgramFolder(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir / "run").string()));
    QApplication app(argc, argv);
    std::vector<std::string> files;
    QStringList arguments;
    fs::create_directories(dir / "picked" / "Reports");
    for (int i = 0; i < count; ++i) {
        files.push_back(
            (dir / "picked" / "Reports" / ("report " + std::to_string(i) + ".pdf")).string());
        std::ofstream(files.back()) << "x";
        arguments << QString::fromStdString(files.back());
    }

    BenchWindow window;
    if (!window.Open(folder)) {
        return 1;
    }
    CMainFrame& frame = *window.frame;
    frame.show();
    FormWatch watch;
    app.installEventFilter(&watch);
    qint64 arrivedAt = -1; // when the request reached the window's thread
    auto instance =
        std::make_unique<CSingleInstance>(TallowbyRuntimeFolder(), QStringLiteral("Tallowby 2.00"));
    if (!instance->TryLock() ||
        !instance->Listen([&frame, &watch, &arrivedAt](quint32, const QByteArray& text) {
            arrivedAt = watch.clock.nsecsElapsed();
            return frame.OnAddFiles(text);
        })) {
        std::fprintf(stderr, "no socket\n");
        return 1;
    }

    bool right = true;
    // The form as Add Link From Files shows it once its file dialog has returned.
    const double direct = Best(runs, [&] {
        watch.shownAt = -1;
        watch.clock.start();
        bool titleOption = false;
        ReviewAndAddFiles(&frame, files, frame.Library(), 11, titleOption, nullptr);
        right = right && watch.shownAt >= 0 && watch.rows == files.size();
        return watch.shownAt / 1e9;
    });
    // brindle started until the form shows.
    double arrival = 1e30;
    const double channel = Best(runs, [&] {
        watch.shownAt = -1;
        QProcess brindle;
        watch.clock.start();
        brindle.start(QStringLiteral(BRINDLE_EXE), arguments);
        while (brindle.state() != QProcess::NotRunning || brindle.bytesAvailable() > 0) {
            app.processEvents(QEventLoop::AllEvents, 5);
            if (brindle.state() == QProcess::NotRunning) {
                break;
            }
        }
        brindle.waitForFinished(60000);
        right =
            right && brindle.exitCode() == 0 && watch.shownAt >= 0 && watch.rows == files.size();
        arrival = std::min(arrival, arrivedAt / 1e9);
        return watch.shownAt / 1e9;
    });
    std::printf("%d files, best of %d runs\n", count, runs);
    std::printf("%-44s ours %8.1f ms   floor %8.1f ms   ratio %.2f   (goal <= 2) %s\n",
                "brindle to the form shown", channel * 1000, direct * 1000, channel / direct,
                channel / direct <= 2 ? "ok" : "OVER");
    std::printf("%-44s      %8.1f ms   (brindle started, paths read, sent, received)\n",
                "  of which until the request arrives", arrival * 1000);
    frame.close();
    instance.reset();
    std::error_code ignored; // a worker may still be closing its journal
    fs::remove_all(dir, ignored);
    return right ? 0 : 1;
}
