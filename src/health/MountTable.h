#pragma once

#include <string>
#include <string_view>
#include <vector>

// The mounted file systems, as /proc/self/mountinfo lists them when read.
class MountTable {
public:
    struct Mount {
        std::string point; // ends with "/"
        std::string type;  // "ext4", "nfs4", "fuse.sshfs" …
    };

    // The running system's table; empty when it cannot be read.
    static MountTable Read();
    // A table of mountinfo text, for tests.
    static MountTable Parse(std::string_view mountinfo);

    // The mount holding an absolute path (the longest mount point that is a folder prefix of
    // it); nullptr for a relative path or an empty table.
    const Mount* MountOf(std::string_view path) const;
    // Whether the file system is reached over a network, where a look at a file may hang.
    static bool IsNetworkType(std::string_view type);

    const std::vector<Mount>& Mounts() const { return m_mounts; }

private:
    std::vector<Mount> m_mounts; // longest mount point first
};
