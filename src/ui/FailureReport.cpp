#include "ui/FailureReport.h"

#include "ui/AppTitle.h"

#include <QMessageBox>

namespace {
FailureSink& Sink() {
    static FailureSink sink;
    return sink;
}
} // namespace

void SetFailureSink(FailureSink sink) {
    Sink() = std::move(sink);
}

void ShowFailure(QWidget* parent, const QString& sentence, const std::string& detail) {
    const QString words = QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
    if (Sink()) {
        Sink()(sentence, words);
        return;
    }
    QMessageBox box(QMessageBox::Warning, AppTitle(), sentence, QMessageBox::Ok, parent);
    box.setInformativeText(words);
    box.exec();
}
