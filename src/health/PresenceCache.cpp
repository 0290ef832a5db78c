/*
 * Remembers per path whether a linked file is missing. The mount table is read lazily, and paths
 * on network file systems are never looked at on disk, so they count as present.
 */
#include "health/PresenceCache.h"

#include "health/LinkCheck.h"

bool CPresenceCache::IsMissing(std::string_view path) const {
    std::string key(path);
    const auto known = m_missing.find(key);
    if (known != m_missing.end()) {
        return known->second;
    }
    if (!m_mounts) {
        m_mounts = MountTable::Read();
    }
    const MountTable::Mount* mount = m_mounts->MountOf(path);
    // A path outside every known mount is still looked at on disk.
    const bool missing = (mount == nullptr || !MountTable::IsNetworkType(mount->type)) &&
                         StateOfPath(key) == FileState::Missing;
    m_missing.emplace(std::move(key), missing);
    return missing;
}

void CPresenceCache::Clear() {
    m_missing.clear();
    m_mounts.reset();
}
