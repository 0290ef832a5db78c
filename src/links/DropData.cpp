#include "links/DropData.h"

#include <QCoreApplication>
#include <QMimeData>

QMimeData* MakeLinkDragData(const std::vector<std::int32_t>& linkIds) {
    QByteArray bytes = QByteArray::number(QCoreApplication::applicationPid());
    for (std::int32_t id : linkIds) {
        bytes += ' ';
        bytes += QByteArray::number(id);
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kLinkDragFormat), bytes);
    return data;
}

std::optional<std::vector<std::int32_t>> LinkIdsOfDrag(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(QString::fromLatin1(kLinkDragFormat))) {
        return std::nullopt;
    }
    const QList<QByteArray> words = data->data(QString::fromLatin1(kLinkDragFormat)).split(' ');
    bool ok = false;
    if (words.isEmpty() || words.front().toLongLong(&ok) != QCoreApplication::applicationPid() ||
        !ok) {
        return std::nullopt; // ids of another program's library
    }
    std::vector<std::int32_t> ids;
    ids.reserve(static_cast<std::size_t>(words.size() - 1));
    for (qsizetype i = 1; i < words.size(); ++i) {
        const int id = words[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
        ids.push_back(id);
    }
    return ids;
}

namespace {

// The path of a file address, or nothing when it names no file of this computer.
std::optional<std::string> LocalPath(QByteArray line, const QByteArray& hostName) {
    if (!line.toLower().startsWith("file:")) {
        return std::nullopt;
    }
    line.remove(0, 5);
    if (line.startsWith("//")) {
        const qsizetype slash = line.indexOf('/', 2);
        if (slash < 0) {
            return std::nullopt;
        }
        const QByteArray host = line.mid(2, slash - 2).toLower();
        if (!host.isEmpty() && host != "localhost" && host != hostName.toLower()) {
            return std::nullopt;
        }
        line.remove(0, slash);
    }
    if (!line.startsWith('/')) {
        return std::nullopt;
    }
    const qsizetype query = line.indexOf('?');
    const qsizetype fragment = line.indexOf('#');
    if (query >= 0 || fragment >= 0) {
        line.truncate(query >= 0 && (fragment < 0 || query < fragment) ? query : fragment);
    }
    const QByteArray path = QByteArray::fromPercentEncoding(line);
    if (path.contains('\0')) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace

DroppedPaths LocalPathsOfUriList(const QByteArray& list, const QByteArray& hostName) {
    DroppedPaths out;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue; // comments are allowed in the list
        }
        if (std::optional<std::string> path = LocalPath(line, hostName)) {
            out.paths.push_back(std::move(*path));
        } else {
            ++out.refused;
        }
    }
    return out;
}
