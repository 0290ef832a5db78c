#pragma once

#include <atomic>
#include <functional>

class QProgressDialog;

// Runs work on a worker thread while a progress dialog keeps the window alive; returns when
// the work is done. The dialog's Cancel sets cancel, which the work checks; showProgress
// runs on the interface thread now and then to bring the dialog up to date.
void RunBeside(QProgressDialog& progress, const std::function<void(std::atomic<bool>&)>& work,
               const std::function<void()>& showProgress);

// Readies a progress dialog for RunBeside: the program's title, modal to its window, and
// shown only once the work has taken a moment, so that quick work flashes nothing.
void PrepareWorkerProgress(QProgressDialog& progress);
