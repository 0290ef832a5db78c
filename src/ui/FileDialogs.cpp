#include "ui/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

QStringList FileDialogFilters(const char* filter) {
    QStringList result;
    const QStringList parts = QString::fromLatin1(filter).split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString name = parts[i];
        const int open = name.indexOf(u'(');
        if (open >= 0) {
            name = name.left(open).trimmed();
        }
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        if (patterns == QStringLiteral("*.*")) {
            patterns = QStringLiteral("*");
        }
        result << name + QStringLiteral(" (") + patterns + u')';
    }
    return result;
}

namespace {

QString Ask(QWidget* parent, QFileDialog::AcceptMode mode, const char* filter,
            const QString& suffix, const QString& proposedName) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FileDialogFilters(filter));
    dialog.setDefaultSuffix(suffix);
    // The user's own folder, not wherever the program happened to be started.
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

} // namespace

QString AskSaveFile(QWidget* parent, const char* filter, const QString& suffix,
                    const QString& proposedName) {
    return Ask(parent, QFileDialog::AcceptSave, filter, suffix, proposedName);
}

QString AskOpenFile(QWidget* parent, const char* filter, const QString& suffix,
                    const QString& proposedName) {
    return Ask(parent, QFileDialog::AcceptOpen, filter, suffix, proposedName);
}
