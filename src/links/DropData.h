#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

// What the link list puts on a drag of its rows: the ids of the links, good only within
// the program that made it.
inline constexpr const char* kLinkDragFormat = "application/x-tallowby-links";
QMimeData* MakeLinkDragData(const std::vector<std::int32_t>& linkIds);
// The link ids of a drag made by MakeLinkDragData in this program; nothing for any other.
std::optional<std::vector<std::int32_t>> LinkIdsOfDrag(const QMimeData* data);

// Files and folders dropped from a file manager, as a text/uri-list names them.
inline constexpr const char* kUriListFormat = "text/uri-list";
struct DroppedPaths {
    std::vector<std::string> paths; // the local paths' bytes, in the list's order
    int refused = 0;                // addresses that are not files of this computer
};
// hostName: this computer's name, which a file address may name instead of none or
// "localhost".
DroppedPaths LocalPathsOfUriList(const QByteArray& list, const QByteArray& hostName);
