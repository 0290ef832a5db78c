#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

QString DesktopEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
           QStringLiteral("/tallowby-ostrel.desktop");
}

QString AutostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Corbel.desktop");
}

QString QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    // "%" introduces field codes; a literal one is doubled.
    quoted.replace(u'%', QStringLiteral("%%"));
    // The desktop entry format escapes backslashes once more in string values.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

namespace {

// Replaces the file whole, so that the desktop never reads half an entry.
bool WriteEntryFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toUtf8());
    return file.commit();
}

bool RemoveEntryFile(const QString& path) {
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

bool WriteDesktopEntry(const QString& programPath, const QString& iconPath) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Tallowby\n"
                                  "GenericName=File Link Library\n"
                                  "Comment=Keep a library of links to files anywhere on disk\n"
                                  "Categories=Utility;Office;\n"
                                  "Terminal=false\n"
                                  "StartupNotify=true\n");
    text += QStringLiteral("Exec=") + QuoteExecArgument(programPath) + u'\n';
    if (!iconPath.isEmpty()) {
        text += QStringLiteral("Icon=") + iconPath + u'\n';
    }
    return WriteEntryFile(DesktopEntryPath(), text);
}

bool RemoveDesktopEntry() {
    return RemoveEntryFile(DesktopEntryPath());
}

bool WriteAutostartEntry(const QString& programPath) {
    if (programPath.isEmpty()) {
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tallowby\n"
                                        "X-Tallowby-Program=ostrel\n"
                                        "Exec=") +
                         QuoteExecArgument(QFileInfo(programPath).absoluteFilePath()) + u'\n';
    return WriteEntryFile(AutostartEntryPath(), text);
}

bool AutostartEntryOfAnother() {
    QFile file(AutostartEntryPath());
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // unreadable: not one this program wrote
    }
    // Desktop entries are small; a huge file is not ours either.
    const QByteArray text = file.read(64 * 1024);
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed() == "X-Tallowby-Program=ostrel") {
            return false;
        }
    }
    return true;
}

bool RemoveAutostartEntry() {
    return AutostartEntryOfAnother() || RemoveEntryFile(AutostartEntryPath());
}
