#pragma once

#include "health/MountTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// Whether linked files are missing, looked at once per path and remembered until Clear.
// Files on network file systems are not looked at (a look there may hang the window that
// asks) and count as present.
class CPresenceCache {
public:
    bool IsMissing(std::string_view path) const;
    // Forgets every answer; the next asks look again.
    void Clear();

private:
    mutable std::unordered_map<std::string, bool> m_missing;
    mutable std::optional<MountTable> m_mounts; // read at the first look after a Clear
};
