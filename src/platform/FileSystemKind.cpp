#include "platform/FileSystemKind.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <set>

bool IsFixedDrive(const FileSystemFacts& facts) {
    static const std::set<std::string> network = {
        "nfs",       "nfs4",       "cifs",       "smb3",        "smbfs",
        "ncpfs",     "9p",         "afs",        "ceph",        "glusterfs",
        "lustre",    "davfs",      "fuse.sshfs", "fuse.rclone", "fuse.gvfsd-fuse",
        "fuse.s3fs", "fuse.davfs2"};
    if (network.count(facts.type) != 0) {
        return false;
    }
    return !facts.removable && !facts.usb;
}

namespace {

// /sys/class/block/<name>: the partition's own "removable" is always 0, its disk's counts.
bool SysFlag(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

} // namespace

FileSystemFacts FileSystemFactsOf(const std::string& folder) {
    FileSystemFacts facts{};
    const QStorageInfo storage(QString::fromStdString(folder));
    facts.type = storage.fileSystemType().toStdString();
    const QString device = QString::fromUtf8(storage.device());
    if (!device.startsWith(QStringLiteral("/dev/"))) {
        return facts; // not backed by a block device (tmpfs, overlay, …): local
    }
    const QString name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    const QString block = QStringLiteral("/sys/class/block/") + name;
    const QString real = QFileInfo(block).canonicalFilePath(); // …/devices/…/<disk>[/<part>]
    facts.removable = SysFlag(block + QStringLiteral("/removable")) ||
                      SysFlag(block + QStringLiteral("/../removable"));
    facts.usb = real.contains(QStringLiteral("/usb"));
    return facts;
}
