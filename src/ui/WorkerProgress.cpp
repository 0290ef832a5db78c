#include "ui/WorkerProgress.h"

#include "ui/AppTitle.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <thread>

void RunBeside(QProgressDialog& progress, const std::function<void(std::atomic<bool>&)>& work,
               const std::function<void()>& showProgress) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    QEventLoop loop;
    std::thread worker([&] {
        work(cancel);
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled()) {
            cancel = true;
        }
        showProgress();
    });
    poll.start(50);
    if (!finished) {
        loop.exec();
    }
    poll.stop();
    // The loop may have ended early (the application quitting): stop the work rather
    // than wait for all of it.
    if (!finished) {
        cancel = true;
    }
    worker.join();
    progress.reset();
}

void PrepareWorkerProgress(QProgressDialog& progress) {
    progress.setWindowTitle(AppTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
}
