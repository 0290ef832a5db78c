#pragma once

#include "links/FileOperation.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

// The questions a file operation asks the user, asked on the window's thread. remaining
// counts the files after this one: with none left, "for all" means nothing.
struct FileOpQuestions {
    std::function<ClashAnswer(const std::string& source, const std::string& target,
                              std::size_t remaining)>
        clash;
    std::function<ErrorAnswer(const std::string& path, const std::string& message,
                              std::size_t remaining)>
        error;
};
// Message boxes captioned with the window title.
FileOpQuestions MessageBoxQuestions(QWidget* parent);

// Shows the progress of a file operation (files and bytes) with a Cancel button while the
// operation runs on a worker thread. The window stays alive: it repaints, and the
// operation's questions are asked in it.
class CFileOperationDlg : public QDialog {
    Q_OBJECT
public:
    CFileOperationDlg(const QString& doing, QWidget* parent);
    ~CFileOperationDlg() override;

    // Runs the operation to its end (or its cancel) and returns then.
    void Run(CFileOperation& operation, const FileOpQuestions& questions);
    // What the Cancel button does: the operation stops at its next safe point.
    void Cancel();

    // Called on the window's thread with every progress shown (tests cancel from it).
    void SetProgressObserver(std::function<void(const FileOpProgress&)> observer) {
        m_observer = std::move(observer);
    }

protected:
    // Escape and the close box cancel; the dialog closes when the work has stopped.
    void reject() override;

private:
    void ShowProgress(const FileOpProgress& progress);

    QString m_doing;
    QLabel* m_file;
    QLabel* m_counts;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::function<void(const FileOpProgress&)> m_observer;
};
