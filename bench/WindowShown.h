#pragma once

// Shared by the start-up benchmark's child programs: when TALLOWBY_BENCH_WATCH is set, once
// the first top-level window is exposed and has painted, a line "shown" goes to the standard output
// and the program ends at once. The parent times the program from its start to that line.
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
                    std::fputs("shown\n", stdout);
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
