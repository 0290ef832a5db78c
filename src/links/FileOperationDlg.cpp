#include "links/FileOperationDlg.h"

#include "ui/AppTitle.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <thread>

namespace {

QString Shown(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Adds "for all" to a question when files remain after this one: a check box whose text
// ends with "the next", followed by the count of files.
QCheckBox* ForAllBox(QMessageBox& box, std::size_t remaining, const QString& text) {
    if (remaining == 0) {
        return nullptr;
    }
    auto* check = new QCheckBox(remaining == 1 ? text + QStringLiteral(" file")
                                               : text + QStringLiteral(" %1 files").arg(remaining));
    box.setCheckBox(check);
    return check;
}

// The operation's side of the dialog: progress goes to the window's thread as queued calls
// (the worker never waits for a repaint); questions wait for the user's answer.
class DialogHost final : public IFileOpHost {
public:
    DialogHost(CFileOperationDlg* dialog, const FileOpQuestions& questions,
               const std::atomic<bool>& cancel, std::function<void(const FileOpProgress&)> show)
        : m_dialog(dialog), m_questions(questions), m_cancel(cancel), m_show(std::move(show)) {}

    void Progress(const FileOpProgress& progress) override {
        QMetaObject::invokeMethod(
            m_dialog, [show = m_show, progress] { show(progress); }, Qt::QueuedConnection);
    }
    ClashAnswer AskClash(const std::string& source, const std::string& target,
                         std::size_t remaining) override {
        ClashAnswer answer;
        QMetaObject::invokeMethod(
            m_dialog,
            [&] {
                // A cancel pressed while the question was on its way needs no answer.
                if (!m_cancel && m_questions.clash) {
                    answer = m_questions.clash(source, target, remaining);
                }
            },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    ErrorAnswer AskError(const std::string& path, const std::string& message,
                         std::size_t remaining) override {
        ErrorAnswer answer;
        QMetaObject::invokeMethod(
            m_dialog,
            [&] {
                if (!m_cancel && m_questions.error) {
                    answer = m_questions.error(path, message, remaining);
                }
            },
            Qt::BlockingQueuedConnection);
        return answer;
    }

private:
    CFileOperationDlg* m_dialog;
    const FileOpQuestions& m_questions;
    const std::atomic<bool>& m_cancel;
    std::function<void(const FileOpProgress&)> m_show;
};

} // namespace

FileOpQuestions MessageBoxQuestions(QWidget* parent) {
    FileOpQuestions q;
    q.clash = [parent](const std::string&, const std::string& target, std::size_t remaining) {
        QMessageBox box(QMessageBox::Question, AppTitle(),
                        QStringLiteral("\"%1\" is already there.").arg(Shown(target)),
                        QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("Replace it, skip this file, or keep both?"));
        QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
        QPushButton* skip = box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
        QPushButton* both = box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(skip);
        QCheckBox* all = ForAllBox(box, remaining, QStringLiteral("Do the same for the next"));
        box.exec();
        ClashAnswer answer;
        answer.choice = box.clickedButton() == replace ? ClashChoice::Replace
                        : box.clickedButton() == skip  ? ClashChoice::Skip
                        : box.clickedButton() == both  ? ClashChoice::KeepBoth
                                                       : ClashChoice::Cancel;
        answer.forAll = all != nullptr && all->isChecked();
        return answer;
    };
    q.error = [parent](const std::string&, const std::string& message, std::size_t remaining) {
        QMessageBox box(QMessageBox::Warning, AppTitle(),
                        QStringLiteral("A file could not be handled."), QMessageBox::NoButton,
                        parent);
        box.setInformativeText(
            QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
        QPushButton* skip = box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
        QPushButton* retry = box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(skip);
        QCheckBox* all = ForAllBox(box, remaining, QStringLiteral("Skip the errors of the next"));
        box.exec();
        ErrorAnswer answer;
        answer.choice = box.clickedButton() == skip    ? ErrorChoice::Skip
                        : box.clickedButton() == retry ? ErrorChoice::Retry
                                                       : ErrorChoice::Cancel;
        answer.forAll = all != nullptr && all->isChecked() && answer.choice == ErrorChoice::Skip;
        return answer;
    };
    return q;
}

CFileOperationDlg::CFileOperationDlg(const QString& doing, QWidget* parent)
    : QDialog(parent), m_doing(doing), m_file(new QLabel(doing)), m_counts(new QLabel),
      m_bar(new QProgressBar), m_cancelButton(new QPushButton(QStringLiteral("Cancel"))) {
    setWindowTitle(AppTitle());
    setWindowModality(Qt::WindowModal);
    setObjectName(QStringLiteral("FileOperationDlg"));
    m_file->setTextFormat(Qt::PlainText);
    m_file->setMinimumWidth(420);
    m_bar->setRange(0, 1000);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_bar);
    layout->addWidget(m_counts);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::clicked, this, &CFileOperationDlg::Cancel);
}

CFileOperationDlg::~CFileOperationDlg() = default;

void CFileOperationDlg::Cancel() {
    m_cancel = true;
    m_cancelButton->setEnabled(false);
    m_file->setText(QStringLiteral("Cancelling..."));
}

void CFileOperationDlg::reject() {
    if (m_finished) {
        QDialog::reject();
    } else {
        Cancel();
    }
}

void CFileOperationDlg::ShowProgress(const FileOpProgress& p) {
    if (!m_cancel) {
        m_file->setText(m_doing + QLatin1Char('\n') + Shown(p.current));
    }
    const QLocale locale;
    m_counts->setText(QStringLiteral("%1 of %2 files, %3 of %4")
                          .arg(locale.toString(static_cast<qulonglong>(p.filesDone)),
                               locale.toString(static_cast<qulonglong>(p.filesTotal)),
                               locale.formattedDataSize(static_cast<qint64>(p.bytesDone)),
                               locale.formattedDataSize(static_cast<qint64>(p.bytesTotal))));
    const double part =
        p.bytesTotal > 0   ? static_cast<double>(p.bytesDone) / static_cast<double>(p.bytesTotal)
        : p.filesTotal > 0 ? static_cast<double>(p.filesDone) / static_cast<double>(p.filesTotal)
                           : 0.0;
    m_bar->setValue(static_cast<int>(part * 1000.0));
    if (m_observer) {
        m_observer(p);
    }
}

void CFileOperationDlg::Run(CFileOperation& operation, const FileOpQuestions& questions) {
    m_cancel = false;
    m_finished = false;
    DialogHost host(this, questions, m_cancel, [this](const FileOpProgress& p) {
        if (!m_finished) {
            ShowProgress(p);
        }
    });
    std::thread worker([&] {
        operation.Run(host, m_cancel);
        m_finished = true;
        QMetaObject::invokeMethod(
            this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
    });
    exec();
    // The loop may have ended early (the application quitting): stop the work, and keep
    // answering its calls until it has stopped, so that it never waits for us in vain.
    if (!m_finished) {
        m_cancel = true;
        while (!m_finished) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(5);
        }
    }
    worker.join();
    // Queued progress that arrives after the end must not show.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}
