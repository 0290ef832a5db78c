#include "platform/RuntimeFolder.h"

#include <QCryptographicHash>
#include <QDir>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool EnsurePrivateFolder(const QByteArray& path) {
    mkdir(path.constData(), 0700);
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        return false;
    }
    if ((st.st_mode & 0077) != 0 && chmod(path.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

} // namespace

QString TallowbyRuntimeFolder() {
    QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    if (base.isEmpty()) {
        // Without a runtime folder, a private one in /tmp named after the user.
        base = "/tmp/tallowby-" + QByteArray::number(getuid());
        if (!EnsurePrivateFolder(base)) {
            return {};
        }
    }
    const QByteArray folder = base + "/tallowby";
    if (!EnsurePrivateFolder(folder)) {
        return {};
    }
    return QString::fromLocal8Bit(folder);
}

QString SocketNameForTitle(const QString& folder, const QString& title) {
    QString name;
    for (const QChar c : title) {
        if (c == u'/') {
            name += QStringLiteral("%2F");
        } else if (c == u'%') {
            name += QStringLiteral("%25");
        } else if (c == QChar(0)) {
            name += QStringLiteral("%00");
        } else {
            name += c;
        }
    }
    if (name.isEmpty()) {
        name = QStringLiteral("%");
    }
    QString path = folder + u'/' + name;
    if (static_cast<size_t>(path.toLocal8Bit().size()) >= sizeof(sockaddr_un::sun_path)) {
        const QByteArray hash =
            QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex();
        path = folder + QStringLiteral("/title-") + QString::fromLatin1(hash);
    }
    return path;
}
