#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Paths as the search for moved files reads them: bytes, folders ending with "/".

namespace relink_detail {

inline bool IsUsable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.back() != '/';
}

inline std::string_view BaseName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// The folder holding path, with its "/"; "" for a path without one.
inline std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The parent of a folder that ends with "/" ("/" for "/" itself).
inline std::string_view ParentOf(std::string_view folder) {
    if (folder.size() <= 1) {
        return folder;
    }
    return FolderOf(folder.substr(0, folder.size() - 1));
}

inline std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace relink_detail
