#include "health/FileTreeWalk.h"

#include "health/RelinkPaths.h"
#include "store/OleDate.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace relink_detail {

void TreeWalk::Run(const std::vector<std::string>& roots, const std::function<void()>& tick,
                   const std::function<void()>& meanwhile) {
    m_pending.clear();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        m_pending.push_back({*it, true});
    }
    m_parts.assign(2, {});
    std::vector<std::thread> threads;
    for (WalkPart& part : m_parts) {
        threads.emplace_back([this, &part] { Work(part); });
    }
    meanwhile();
    {
        std::unique_lock lock(m_mutex);
        while (!Finished()) {
            lock.unlock();
            tick();
            lock.lock();
            m_finished.wait_for(lock, std::chrono::milliseconds(50), [this] { return Finished(); });
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void TreeWalk::Work(WalkPart& part) {
    std::vector<std::string> subfolders;
    while (true) {
        Pending next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_pending.empty() || Finished(); });
            if (Finished()) {
                return;
            }
            next = std::move(m_pending.back());
            m_pending.pop_back();
            ++m_busy;
        }
        subfolders.clear();
        if (ReadFolder(next, part, subfolders)) {
            m_walked.fetch_add(1, std::memory_order_relaxed);
        }
        std::lock_guard lock(m_mutex);
        // Pushed in reverse: the stack then walks them in the order read, depth first,
        // which keeps it short.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
            m_pending.push_back({std::move(*it), false});
        }
        --m_busy;
        // The waiting walker is woken only for work or the end, the caller only for
        // the end: not once per folder.
        if (Finished()) {
            m_changed.notify_all();
            m_finished.notify_all();
        } else if (!subfolders.empty()) {
            m_changed.notify_one();
        }
    }
}

bool TreeWalk::LeftOut(const std::string& folder, const char* name) {
    if (folder != "/") {
        return false;
    }
    const std::string_view n(name);
    return n == "proc" || n == "sys" || n == "dev";
}

bool TreeWalk::ReadFolder(const Pending& at, WalkPart& part, std::vector<std::string>& subfolders) {
    // A root may be a symbolic link to its folder; below it, entries that are links
    // to folders are never followed, so that a link loop cannot hang the walk.
    const int fd =
        open(at.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at.root ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return false; // gone, or not ours to read
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    std::uint32_t folderIndex = UINT32_MAX;
    while (const dirent* e = readdir(dir)) {
        if (m_stop) {
            break;
        }
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        unsigned char type = e->d_type;
        if (type == DT_DIR) {
            if (!LeftOut(at.folder, name)) {
                subfolders.push_back(at.folder + name + "/");
            }
            continue;
        }
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) {
            continue; // FIFOs, devices, sockets
        }
        const bool nameWanted = m_names.contains(std::string_view(name));
        if (!nameWanted && m_sizes.empty()) {
            continue; // neither its name nor its size can matter: no need to look
        }
        struct statx sx {};
        constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO;
        const int follow = type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
        constexpr int kFlags = AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
        if (statx(fd, name, follow | kFlags, kMask, &sx) != 0) {
            continue;
        }
        bool viaLink = type == DT_LNK;
        if (type == DT_UNKNOWN) {
            if (S_ISDIR(sx.stx_mode)) {
                if (!LeftOut(at.folder, name)) {
                    subfolders.push_back(at.folder + name + "/");
                }
                continue;
            }
            if (S_ISLNK(sx.stx_mode)) {
                viaLink = true;
                if (statx(fd, name, kFlags, kMask, &sx) != 0) {
                    continue;
                }
            }
        }
        // A link to a folder is neither walked nor a file.
        if (!S_ISREG(sx.stx_mode)) {
            continue;
        }
        const auto size = static_cast<std::int64_t>(sx.stx_size);
        if (!nameWanted && !m_sizes.contains(size)) {
            continue;
        }
        if (folderIndex == UINT32_MAX) {
            folderIndex = static_cast<std::uint32_t>(part.folders.size());
            part.folders.push_back(at.folder);
        }
        FoundFile file;
        file.folder = folderIndex;
        file.viaLink = viaLink;
        file.nameAt = part.names.size();
        file.nameLength = static_cast<std::uint32_t>(std::strlen(name));
        part.names.append(name, file.nameLength);
        file.size = size;
        file.mtime = sx.stx_mtime.tv_sec;
        file.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        file.inode = sx.stx_ino;
        part.files.push_back(std::move(file));
    }
    closedir(dir);
    return true;
}

std::vector<std::string> WalkRoots(const std::vector<std::string>& given) {
    std::vector<std::pair<std::string, std::string>> real; // real path, given spelling
    for (const std::string& root : given) {
        if (root.empty() || root.front() != '/') {
            continue;
        }
        char resolved[PATH_MAX];
        if (realpath(root.c_str(), resolved) == nullptr) {
            continue;
        }
        real.emplace_back(WithSlash(resolved), WithSlash(root));
    }
    std::sort(real.begin(), real.end());
    std::vector<std::string> roots;
    const std::string* lastKept = nullptr;
    for (const auto& [path, spelling] : real) {
        if (lastKept == nullptr || !path.starts_with(*lastKept)) {
            roots.push_back(spelling);
            lastKept = &path;
        }
    }
    return roots;
}

FoundIndex::FoundIndex(std::vector<WalkPart>& parts) {
    for (WalkPart& part : parts) {
        const auto folderOffset = static_cast<std::uint32_t>(m_folders.size());
        const std::size_t nameOffset = m_names.size();
        for (std::string& folder : part.folders) {
            m_folders.push_back(std::move(folder));
        }
        m_names += part.names;
        for (const FoundFile& file : part.files) {
            m_files.push_back(file);
            m_files.back().folder += folderOffset;
            m_files.back().nameAt += nameOffset;
        }
        part = {};
    }
    m_dates.assign(m_files.size(), std::nan(""));
}

double FoundIndex::DateOf(std::uint32_t i) {
    if (std::isnan(m_dates[i])) {
        m_dates[i] = OleDateFromTime(static_cast<std::time_t>(m_files[i].mtime));
    }
    return m_dates[i];
}

void FoundIndex::IndexBySize(const std::unordered_set<std::int64_t>& sizes,
                             const std::unordered_set<std::string_view>& names) {
    for (std::uint32_t i = 0; i < m_files.size(); ++i) {
        const FoundFile& file = m_files[i];
        if (!sizes.contains(file.size)) {
            continue;
        }
        m_bySize[file.size].push_back(i);
        if (names.contains(NameOf(i))) {
            m_byNameAndSize[{NameOf(i), file.size}].push_back(i);
        }
    }
    // Ties by file, not by the order found, so that results never depend on which
    // walking thread came first.
    const auto before = [this](std::uint32_t a, std::uint32_t b) {
        const FoundFile& fa = m_files[a];
        const FoundFile& fb = m_files[b];
        return std::tie(fa.mtime, fa.device, fa.inode, a) <
               std::tie(fb.mtime, fb.device, fb.inode, b);
    };
    for (auto& entry : m_bySize) {
        std::sort(entry.second.begin(), entry.second.end(), before);
    }
    for (auto& entry : m_byNameAndSize) {
        std::sort(entry.second.begin(), entry.second.end(), before);
    }
}

} // namespace relink_detail
