#include "platform/DesktopShell.h"

#include "platform/ProgramFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// A file manager that is being started on demand may take a moment to answer; a dead one
// must not hang the program for D-Bus's default 25 seconds.
constexpr int kShowItemsTimeoutMs = 5000;

} // namespace

QUrl FileUrlOfBytes(const std::string& path) {
    return QUrl::fromEncoded(QByteArrayLiteral("file://") +
                             QByteArray::fromStdString(path).toPercentEncoding("/"));
}

QUrl FolderUrlOfBytes(const std::string& path) {
    const std::string folder = FolderOfPath(path);
    return folder.empty() ? QUrl() : FileUrlOfBytes(folder);
}

bool ShowItemsOverDBus(const QUrl& fileUrl) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(fileUrl.toEncoded())} << QString();
    // With no owner of the name and nothing to start, the bus itself answers with an error.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool CLinuxDesktopShell::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool CLinuxDesktopShell::ShowInFolder(const std::string& path) {
    return ShowItemsOverDBus(FileUrlOfBytes(path));
}

bool CLinuxDesktopShell::MoveToTrash(const std::string& path, QString* error) {
    // Qt makes the Trash folder inside the data folder but not the data folder itself,
    // which a fresh account may not have yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (file.moveToTrash()) {
        return true;
    }
    if (error != nullptr) {
        *error = file.errorString();
        if (!file.exists()) {
            *error = QStringLiteral("No such file: ") + file.fileName();
        } else if (error->isEmpty()) {
            *error = QStringLiteral("Could not move to the trash: ") + file.fileName();
        }
    }
    return false;
}
