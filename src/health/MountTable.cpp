#include "health/MountTable.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace {

// mountinfo escapes space, tab, newline and backslash in a path as \ooo.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

} // namespace

MountTable MountTable::Parse(std::string_view mountinfo) {
    MountTable table;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos) {
            end = mountinfo.size();
        }
        const std::string_view line = mountinfo.substr(start, end - start);
        start = end + 1;
        // id parent major:minor root point options [optional…] - type source super
        std::vector<std::string_view> fields;
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t space = std::min(line.find(' ', at), line.size());
            if (space > at) {
                fields.push_back(line.substr(at, space - at));
            }
            at = space + 1;
        }
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) {
            continue;
        }
        Mount mount{Unescape(fields[4]), std::string(*(dash + 1))};
        if (mount.point.empty() || mount.point.front() != '/') {
            continue;
        }
        if (mount.point.back() != '/') {
            mount.point.push_back('/');
        }
        table.m_mounts.push_back(std::move(mount));
    }
    // Later mounts over the same point hide earlier ones: keep the last of each point.
    std::reverse(table.m_mounts.begin(), table.m_mounts.end());
    std::stable_sort(
        table.m_mounts.begin(), table.m_mounts.end(),
        [](const Mount& a, const Mount& b) { return a.point.size() > b.point.size(); });
    table.m_mounts.erase(
        std::unique(table.m_mounts.begin(), table.m_mounts.end(),
                    [](const Mount& a, const Mount& b) { return a.point == b.point; }),
        table.m_mounts.end());
    return table;
}

MountTable MountTable::Read() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

const MountTable::Mount* MountTable::MountOf(std::string_view path) const {
    if (path.empty() || path.front() != '/') {
        return nullptr;
    }
    for (const Mount& mount : m_mounts) {
        const std::string_view folder(mount.point.data(), mount.point.size() - 1);
        // "/mnt/a/" holds "/mnt/a" and "/mnt/a/x", not "/mnt/ab".
        if (path.substr(0, folder.size()) == folder &&
            (path.size() == folder.size() || path[folder.size()] == '/' || folder.empty())) {
            return &mount;
        }
    }
    return nullptr;
}

bool MountTable::IsNetworkType(std::string_view type) {
    // autofs mounts on first use: a look at its folder may wait for a server.
    static constexpr std::array<std::string_view, 13> network = {
        "autofs", "nfs", "nfs4", "cifs",      "smb3",   "smbfs", "ncpfs",
        "9p",     "afs", "ceph", "glusterfs", "lustre", "davfs"};
    if (std::find(network.begin(), network.end(), type) != network.end()) {
        return true;
    }
    // FUSE file systems that reach other machines (sshfs, rclone, gvfs, s3fs, davfs2 …) are
    // counted as network ones: a local FUSE file system is rare and harmless to count so.
    return type.substr(0, 5) == "fuse." && type != "fuse.portal" && type != "fuse.lxcfs";
}
