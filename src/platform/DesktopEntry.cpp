#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

QString DesktopEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
           QStringLiteral("/tallowby-ostrel.desktop");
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

bool WriteDesktopEntry(const QString& programPath, const QString& iconPath) {
    const QString path = DesktopEntryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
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
    file.write(text.toUtf8());
    return file.commit();
}

bool RemoveDesktopEntry() {
    const QString path = DesktopEntryPath();
    return !QFile::exists(path) || QFile::remove(path);
}
