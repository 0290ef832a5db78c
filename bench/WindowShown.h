#pragma once

// Shared by the start-up benchmark's child programs: when TALLOWBY_BENCH_WATCH is set, once
// the first top-level window is exposed and has painted, a line "shown" goes to the standard output
// and the program ends at once. The parent times the program from its start to that line. The
// line goes on with the program's resident memory in bytes at that moment.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace bench_window {

class ShownWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isTopLevel() && window->isExposed() &&
                window->type() != Qt::ToolTip && window->type() != Qt::Popup) {
                m_seen = true;
                // The window paints while handling this event; the line follows that.
                QTimer::singleShot(0, [] {
                    long pages = 0;
                    long resident = 0;
                    if (std::FILE* f = std::fopen("/proc/self/statm", "r"); f != nullptr) {
                        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
                            resident = 0;
                        }
                        std::fclose(f);
                    }
                    std::printf("shown %ld\n", resident * sysconf(_SC_PAGESIZE));
                    std::fflush(stdout);
                    _exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace bench_window

// Only in a program the benchmark started with TALLOWBY_BENCH_WATCH set.
inline void InstallWindowShownWatch() {
    if (qEnvironmentVariableIsSet("TALLOWBY_BENCH_WATCH")) {
        QCoreApplication::instance()->installEventFilter(new bench_window::ShownWatch);
    }
}

// Watches from the moment the application object is made, wherever that happens.
#define BENCH_WATCH_FIRST_WINDOW() Q_COREAPP_STARTUP_FUNCTION(InstallWindowShownWatch)
