#include "health/RelinkFinder.h"

#include "health/FilePrint.h"
#include "store/OleDate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

bool IsUsable(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.back() != '/';
}

std::string_view BaseName(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

// The folder holding path, with its "/"; "" for a path without one.
std::string_view FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The parent of a folder that ends with "/" ("/" for "/" itself).
std::string_view ParentOf(std::string_view folder) {
    if (folder.size() <= 1) {
        return folder;
    }
    return FolderOf(folder.substr(0, folder.size() - 1));
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// Whether a folder is there. A folder that cannot be looked at (no permission to pass
// through a parent, say) counts as there: nothing is proposed for what cannot be told.
bool FolderExists(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    return errno != ENOENT && errno != ENOTDIR;
}

// Which folders of broken links are gone, each looked at once however many links it holds.
class FolderFacts {
public:
    // The highest missing folder among folder and its ancestors whose parent is there; ""
    // when folder itself is there. folder ends with "/".
    const std::string& TopMissing(std::string_view folder) {
        // Up the chain to the first folder already known or there, then down again: no
        // recursion, as a stored path may be as deep as it likes.
        std::vector<std::string_view> chain;
        std::string_view at = folder;
        const std::string* known = nullptr;
        while (true) {
            if (auto it = m_top.find(std::string(at)); it != m_top.end()) {
                known = &it->second;
                break;
            }
            if (at.size() <= 1 || FolderExists(std::string(at))) {
                known = &m_top.emplace(std::string(at), std::string()).first->second;
                break;
            }
            chain.push_back(at);
            at = ParentOf(at);
        }
        std::string top = *known;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (top.empty()) {
                top.assign(*it); // its parent is there
            }
            known = &m_top.emplace(std::string(*it), top).first->second;
        }
        return *known;
    }

    // The nearest folder that is there among folder and its ancestors.
    std::string NearestExisting(std::string_view folder) {
        const std::string& top = TopMissing(folder);
        return top.empty() ? std::string(folder) : std::string(ParentOf(top));
    }

private:
    std::unordered_map<std::string, std::string> m_top;
};

// Drops roots inside other roots (and repeats) by their spelling.
std::vector<std::string> OutermostRoots(std::vector<std::string> roots) {
    std::sort(roots.begin(), roots.end());
    std::vector<std::string> kept;
    for (std::string& root : roots) {
        // Every path starting with a root sorts right after it, before any other.
        if (kept.empty() || !root.starts_with(kept.back())) {
            kept.push_back(std::move(root));
        }
    }
    return kept;
}

} // namespace

std::vector<MovedFolder> FindMovedFolders(const std::vector<BrokenLink>& broken) {
    FolderFacts facts;
    std::unordered_map<std::string_view, std::size_t> groupOf;
    std::vector<MovedFolder> groups;
    for (std::size_t i = 0; i < broken.size(); ++i) {
        if (!IsUsable(broken[i].chPath)) {
            continue;
        }
        const std::string& top = facts.TopMissing(FolderOf(broken[i].chPath));
        if (top.empty()) {
            continue;
        }
        // The view keys into the facts' own strings, which stay put.
        auto [it, added] = groupOf.try_emplace(top, groups.size());
        if (added) {
            groups.push_back({top, std::string(ParentOf(top)), {}});
        }
        groups[it->second].links.push_back(i);
    }
    return groups;
}

std::vector<std::string> PlaceFolderMove(const MovedFolder& folder,
                                         const std::vector<BrokenLink>& broken,
                                         const std::string& newPlace) {
    std::vector<std::string> placed(folder.links.size());
    if (newPlace.empty() || newPlace.front() != '/') {
        return placed;
    }
    const std::string place = WithSlash(newPlace);
    // Every try is looked up from the new place's descriptor: its own path is resolved once.
    const int placeFd = open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (placeFd < 0) {
        return placed;
    }
    std::string relative;
    for (std::size_t k = 0; k < folder.links.size(); ++k) {
        if (folder.links[k] >= broken.size() || !IsUsable(broken[folder.links[k]].chPath)) {
            continue;
        }
        const std::string& path = broken[folder.links[k]].chPath;
        std::string_view tail = path.starts_with(folder.oldFolder) && !folder.oldFolder.empty()
                                    ? std::string_view(path).substr(folder.oldFolder.size())
                                    : BaseName(path);
        bool whole = path.starts_with(folder.oldFolder) && !folder.oldFolder.empty();
        while (!tail.empty()) {
            // A doubled "/" in the stored path must not make the tail an absolute path,
            // which would be looked up outside the new place.
            if (tail.front() == '/') {
                tail.remove_prefix(1);
                continue;
            }
            relative.assign(tail);
            struct stat st {};
            // The whole path below the folder names the file; a shorter tail only names a
            // file of the same name, which must have the link's size as well.
            if (fstatat(placeFd, relative.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
                (whole || st.st_size == broken[folder.links[k]].nDataSize)) {
                placed[k] = place + relative;
                break;
            }
            const std::size_t slash = tail.find('/');
            if (slash == std::string_view::npos) {
                break;
            }
            tail.remove_prefix(slash + 1);
            whole = false;
        }
    }
    close(placeFd);
    return placed;
}

std::vector<std::string> DefaultSearchRoots(const std::vector<BrokenLink>& broken,
                                            const std::string& home) {
    FolderFacts facts;
    std::unordered_set<std::string> roots;
    for (const BrokenLink& link : broken) {
        if (IsUsable(link.chPath)) {
            roots.insert(facts.NearestExisting(FolderOf(link.chPath)));
        }
    }
    if (!home.empty() && home.front() == '/') {
        roots.insert(WithSlash(home));
    }
    // The whole file system is never offered: its walk takes minutes, and as the outermost
    // root it would take the place of all the others.
    roots.erase("/");
    return OutermostRoots({roots.begin(), roots.end()});
}

namespace {

// A file the walk kept: one whose name or size a link has.
struct FoundFile {
    std::uint32_t folder = 0; // into the walk's folders
    bool viaLink = false;     // reached through a symbolic link
    std::uint32_t nameLength = 0;
    std::size_t nameAt = 0; // into the walk's names
    std::int64_t size = 0;
    std::int64_t mtime = 0; // seconds
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What one walking thread found: the folders that hold kept files, and those files, whose
// names are kept one after the other in one string rather than each in its own.
struct WalkPart {
    std::vector<std::string> folders;
    std::vector<FoundFile> files;
    std::string names;
};

// Walks the roots on two threads that share one stack of folders still to read. Only the
// files a link could want are kept, so memory follows the matches, not the tree.
class TreeWalk {
public:
    TreeWalk(const std::unordered_set<std::string_view>& names,
             const std::unordered_set<std::int64_t>& sizes)
        : m_names(names), m_sizes(sizes) {}

    // Walks until done or Stop(). The calling thread runs meanwhile once the walkers are
    // off, then calls tick about every 50 ms (once at least) until they are done.
    void Run(const std::vector<std::string>& roots, const std::function<void()>& tick,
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
                m_finished.wait_for(lock, std::chrono::milliseconds(50),
                                    [this] { return Finished(); });
            }
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    void Stop() {
        m_stop = true;
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
        m_finished.notify_all();
    }
    bool Stopped() const { return m_stop; }
    std::size_t FoldersWalked() const { return m_walked.load(std::memory_order_relaxed); }
    std::vector<WalkPart>& Parts() { return m_parts; }

private:
    struct Pending {
        std::string folder;
        bool root = false;
    };

    // Under the lock.
    bool Finished() const { return m_stop || (m_pending.empty() && m_busy == 0); }

    void Work(WalkPart& part) {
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

    // /proc, /sys and /dev hold no documents, only endless or odd files.
    static bool LeftOut(const std::string& folder, const char* name) {
        if (folder != "/") {
            return false;
        }
        const std::string_view n(name);
        return n == "proc" || n == "sys" || n == "dev";
    }

    // False when the folder could not be read.
    bool ReadFolder(const Pending& at, WalkPart& part, std::vector<std::string>& subfolders) {
        // A root may be a symbolic link to its folder; below it, entries that are links
        // to folders are never followed, so that a link loop cannot hang the walk.
        const int fd = open(at.folder.c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at.root ? 0 : O_NOFOLLOW));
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

    const std::unordered_set<std::string_view>& m_names;
    const std::unordered_set<std::int64_t>& m_sizes;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // for the walkers
    std::condition_variable m_finished; // for the caller
    std::vector<Pending> m_pending;
    int m_busy = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_walked{0};
    std::vector<WalkPart> m_parts;
};

// The roots to walk: usable, there, and none inside another. Containment is judged on the
// real paths (a root reached through a symbolic link may lie inside another), but each root
// is walked under the spelling it was given.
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

struct NameAndSize {
    std::string_view name;
    std::int64_t size;
    bool operator==(const NameAndSize&) const = default;
};

struct NameAndSizeHash {
    std::size_t operator()(const NameAndSize& key) const {
        return std::hash<std::string_view>()(key.name) * 31 + std::hash<std::int64_t>()(key.size);
    }
};

// A tail of a moved folder's link paths: how many links of which folder end so, and how
// many of them with their whole path below the old folder.
struct TailUse {
    std::uint32_t folder = 0;
    std::uint32_t links = 0;
    std::uint32_t whole = 0;
};

// Lets a map keyed by strings be searched with a view, without making a string.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>()(text);
    }
};

// Tails of more parts than this are not tried: a stored path may be absurdly deep, and each
// tail costs a lookup.
constexpr std::size_t kMaxTailParts = 32;

int BaseScore(unsigned basis) {
    const bool name = (basis & kMatchName) != 0;
    const bool time = (basis & kMatchTime) != 0;
    const bool print = (basis & kMatchPrint) != 0;
    if (name && time && print) {
        return 700;
    }
    if (name && time) {
        return 600;
    }
    if (name && print) {
        return 500;
    }
    if (time && print) {
        return 400;
    }
    if (print) {
        return 300;
    }
    if (name) {
        return 200;
    }
    if (time) {
        return 100;
    }
    return 10;
}

constexpr unsigned kConfirming = kMatchName | kMatchTime | kMatchPrint;

constexpr std::int64_t kToleranceSeconds = 2;

// Stored dates come from whole seconds; the margin only absorbs the rounding of days.
bool TimesAgree(double a, double b) {
    return std::abs(a - b) <= kTimeTolerance + 1e-9;
}

// The moments (seconds since 1970) whose local time a stored date names: one as a rule,
// two in the hour that repeats when clocks go back, none in the hour skipped when they go
// forward. nearest is the moment to order files by even then. Files are sorted by their
// moments, which needs no time zone; only a handful of dates are ever converted.
struct DateMoments {
    std::int64_t nearest = 0;
    std::int64_t exact[3] = {};
    int count = 0;
};

DateMoments MomentsOf(double date) {
    DateMoments moments;
    // Past any date a file can have; keeps the arithmetic below in range.
    if (!std::isfinite(date) || std::abs(date) > 3.0e6) {
        return moments;
    }
    // Before 30 December 1899 the fraction counts forward from midnight (see OleDate).
    const double day = date >= 0 ? std::floor(date) : std::ceil(date);
    constexpr std::int64_t kDaysFrom1899To1970 = 25569;
    const std::int64_t wall = (static_cast<std::int64_t>(day) - kDaysFrom1899To1970) * 86400 +
                              std::llround(std::abs(date - day) * 86400);
    // The zone's offsets in force around then: a day either side brackets any change.
    for (const std::int64_t probe : {wall, wall - 86400, wall + 86400}) {
        const auto at = static_cast<std::time_t>(probe);
        std::tm local{};
        if (localtime_r(&at, &local) == nullptr) {
            continue;
        }
        const std::int64_t moment = wall - local.tm_gmtoff;
        if (probe == wall) {
            moments.nearest = moment;
        }
        const bool known = std::find(moments.exact, moments.exact + moments.count, moment) !=
                           moments.exact + moments.count;
        if (!known && TimesAgree(OleDateFromTime(static_cast<std::time_t>(moment)), date)) {
            moments.exact[moments.count++] = moment;
        }
    }
    return moments;
}

// How many of their last folders two folders (ending with "/") have in common, at most 9
// (less than the steps between base scores).
int FolderAgreement(std::string_view a, std::string_view b) {
    int levels = 0;
    a = a.substr(0, a.size() - (a.empty() ? 0 : 1));
    b = b.substr(0, b.size() - (b.empty() ? 0 : 1));
    while (levels < 9) {
        const std::size_t sa = a.rfind('/');
        const std::size_t sb = b.rfind('/');
        if (sa == std::string_view::npos || sb == std::string_view::npos ||
            a.substr(sa + 1) != b.substr(sb + 1)) {
            break;
        }
        ++levels;
        a = a.substr(0, sa);
        b = b.substr(0, sb);
    }
    return levels;
}

// Everything the walk kept, indexed for the links.
class FoundIndex {
public:
    explicit FoundIndex(std::vector<WalkPart>& parts) {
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

    std::size_t Count() const { return m_files.size(); }
    const FoundFile& File(std::uint32_t i) const { return m_files[i]; }
    const std::string& FolderOf(std::uint32_t i) const { return m_folders[m_files[i].folder]; }
    std::string_view NameOf(std::uint32_t i) const {
        return std::string_view(m_names).substr(m_files[i].nameAt, m_files[i].nameLength);
    }
    std::string PathOf(std::uint32_t i) const {
        std::string path;
        PathOf(i, path);
        return path;
    }
    void PathOf(std::uint32_t i, std::string& path) const {
        path.assign(m_folders[m_files[i].folder]);
        path += NameOf(i);
    }

    // Its modification time as a link stores it.
    double DateOf(std::uint32_t i) {
        if (std::isnan(m_dates[i])) {
            m_dates[i] = OleDateFromTime(static_cast<std::time_t>(m_files[i].mtime));
        }
        return m_dates[i];
    }

    // Indexes the files of the sizes links have, each list in the order of their times.
    void IndexBySize(const std::unordered_set<std::int64_t>& sizes,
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

    // The files of that size (and name), in order of their times; empty when none.
    const std::vector<std::uint32_t>& OfSize(std::int64_t size) const {
        auto it = m_bySize.find(size);
        return it == m_bySize.end() ? m_none : it->second;
    }
    const std::vector<std::uint32_t>& OfNameAndSize(std::string_view name,
                                                    std::int64_t size) const {
        auto it = m_byNameAndSize.find({name, size});
        return it == m_byNameAndSize.end() ? m_none : it->second;
    }

    // Visits up to limit files of such a list, nearest in time to moment first, while visit
    // returns true.
    template <typename Visit>
    void NearestInTime(const std::vector<std::uint32_t>& files, std::int64_t moment,
                       std::size_t limit, Visit&& visit) const {
        auto after =
            static_cast<std::size_t>(std::lower_bound(files.begin(), files.end(), moment,
                                                      [this](std::uint32_t f, std::int64_t t) {
                                                          return m_files[f].mtime < t;
                                                      }) -
                                     files.begin());
        std::size_t before = after; // files[before - 1] is the next one back
        for (std::size_t n = 0; n < limit && (before > 0 || after < files.size()); ++n) {
            const bool takeBefore =
                after == files.size() || (before > 0 && moment - m_files[files[before - 1]].mtime <=
                                                            m_files[files[after]].mtime - moment);
            if (!visit(takeBefore ? files[--before] : files[after++])) {
                return;
            }
        }
    }

private:
    std::vector<std::string> m_folders;
    std::vector<FoundFile> m_files;
    std::string m_names;
    std::vector<double> m_dates; // NaN until asked for
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> m_bySize;
    std::unordered_map<NameAndSize, std::vector<std::uint32_t>, NameAndSizeHash> m_byNameAndSize;
    const std::vector<std::uint32_t> m_none;
};

// Calls progress at most about every 50 ms; remembers a refusal.
class ProgressGate {
public:
    explicit ProgressGate(const std::function<bool(std::size_t)>& progress)
        : m_progress(progress) {}

    bool Go(std::size_t walked, bool now = false) {
        if (m_refused || !m_progress) {
            return !m_refused;
        }
        const auto at = std::chrono::steady_clock::now();
        if (now || at - m_last >= std::chrono::milliseconds(50)) {
            m_last = at;
            m_refused = !m_progress(walked);
        }
        return !m_refused;
    }

private:
    const std::function<bool(std::size_t)>& m_progress;
    std::chrono::steady_clock::time_point m_last{};
    bool m_refused = false;
};

// Scores one link's same-size files.
class LinkMatcher {
    // What agrees for each file looked at: a handful as a rule, a few hundred at most.
    class Basis {
    public:
        unsigned& operator[](std::uint32_t file) {
            Add(file);
            return Find(file)->second;
        }
        // False when the file is there already.
        bool Add(std::uint32_t file) {
            if (Find(file) != m_entries.end()) {
                return false;
            }
            m_entries.emplace_back(file, 0U);
            return true;
        }
        void clear() { m_entries.clear(); }
        bool empty() const { return m_entries.empty(); }
        std::size_t size() const { return m_entries.size(); }
        using Entries = std::vector<std::pair<std::uint32_t, unsigned>>;
        Entries::const_iterator begin() const { return m_entries.begin(); }
        Entries::const_iterator end() const { return m_entries.end(); }

    private:
        std::vector<std::pair<std::uint32_t, unsigned>>::iterator Find(std::uint32_t file) {
            return std::find_if(m_entries.begin(), m_entries.end(),
                                [file](const auto& e) { return e.first == file; });
        }
        std::vector<std::pair<std::uint32_t, unsigned>> m_entries;
    };

public:
    LinkMatcher(FoundIndex& found, const RelinkSearch& search, ProgressGate& gate,
                std::size_t walked)
        : m_found(found), m_search(search), m_gate(gate), m_walked(walked) {}

    // False when progress asked to stop.
    bool Match(const BrokenLink& link, RelinkProposal& proposal) {
        proposal = {};
        if (!IsUsable(link.chPath)) {
            return true;
        }
        const std::vector<std::uint32_t>& ofSize = m_found.OfSize(link.nDataSize);
        if (ofSize.empty()) {
            return true;
        }
        const std::string_view name = BaseName(link.chPath);
        Basis& basis = m_basis;
        basis.clear();
        const auto look = [&](std::uint32_t f) {
            unsigned& b = basis[f];
            if (m_found.NameOf(f) == name) {
                b |= kMatchName;
            }
            if (TimesAgree(m_found.DateOf(f), link.nDate)) {
                b |= kMatchTime;
            }
            return true;
        };
        // The files of the same name and size wherever their times lie, and of the rest of
        // that size those whose time agrees: found by the times' order, not by a scan. Files
        // that share only the time with the link rank below any named one, so no more of
        // them are looked at than can be listed (a package's files all share one time).
        const DateMoments moments = MomentsOf(link.nDate);
        // Of the same name, those whose time agrees too (copies a package put in many
        // places, say) are all looked at up to kMaxExamined, so that the folder names can
        // pick among them; of the rest no more than can be listed.
        std::size_t otherTimes = 0;
        m_found.NearestInTime(m_found.OfNameAndSize(name, link.nDataSize), moments.nearest,
                              kMaxExamined, [&](std::uint32_t f) {
                                  look(f);
                                  otherTimes += (basis[f] & kMatchTime) == 0 ? 1 : 0;
                                  return otherTimes < kMaxCandidates;
                              });
        for (int k = 0; k < moments.count; ++k) {
            const std::int64_t moment = moments.exact[k];
            m_found.NearestInTime(ofSize, moment, kMaxCandidates, [&](std::uint32_t f) {
                // A second of slack: the stored date's own rounding.
                return std::abs(m_found.File(f).mtime - moment) <= kToleranceSeconds + 1 && look(f);
            });
        }
        if (!ComparePrints(link, ofSize, moments.nearest, basis)) {
            return false;
        }
        // A few of the rest, nearest in time, for the user to look at, unless a file agrees
        // by name and time or by content.
        const bool strong = std::any_of(basis.begin(), basis.end(), [](const auto& entry) {
            return (entry.second & kMatchPrint) != 0 ||
                   (entry.second & (kMatchName | kMatchTime)) == (kMatchName | kMatchTime);
        });
        if (!strong) {
            FillUnconfirmed(ofSize, moments.nearest, basis);
        }
        Rank(link, basis, proposal);
        return true;
    }

private:
    void FillUnconfirmed(const std::vector<std::uint32_t>& ofSize, std::int64_t moment,
                         Basis& basis) const {
        std::size_t unconfirmed = 0;
        m_found.NearestInTime(ofSize, moment, kMaxExamined, [&](std::uint32_t f) {
            if (basis.Add(f)) {
                ++unconfirmed;
            }
            return unconfirmed < kMaxUnconfirmed;
        });
    }

    // Prints settle what name and time leave open: no candidate with both (then every
    // file of the size nearest in time is printed, up to kMaxExamined), or several (then
    // those). Empty files all print alike, which tells nothing.
    bool ComparePrints(const BrokenLink& link, const std::vector<std::uint32_t>& ofSize,
                       std::int64_t moment, Basis& basis) {
        if (link.nDataSize <= 0 || !m_search.printOf) {
            return true;
        }
        std::vector<std::uint32_t> toPrint;
        for (const auto& [f, b] : basis) {
            if ((b & (kMatchName | kMatchTime)) == (kMatchName | kMatchTime)) {
                toPrint.push_back(f);
            }
        }
        if (toPrint.size() == 1) {
            return true;
        }
        const std::optional<std::string> stored = m_search.printOf(link);
        if (!stored) {
            return true;
        }
        if (toPrint.empty()) {
            m_found.NearestInTime(ofSize, moment, kMaxExamined, [&](std::uint32_t f) {
                basis.Add(f);
                return true;
            });
            for (const auto& entry : basis) {
                toPrint.push_back(entry.first);
            }
        }
        for (const std::uint32_t f : toPrint) {
            if (!m_gate.Go(m_walked)) {
                return false;
            }
            auto it = m_prints.find(f);
            if (it == m_prints.end()) {
                it = m_prints.emplace(f, FingerprintFile(m_found.PathOf(f))).first;
            }
            if (it->second && *it->second == *stored) {
                basis[f] |= kMatchPrint;
            }
        }
        return true;
    }

    void Rank(const BrokenLink& link, const Basis& basis, RelinkProposal& proposal) {
        struct Scored {
            std::uint32_t file;
            unsigned basis;
            int score;
        };
        // Paths are made only for the candidates listed.
        std::vector<Scored> scored;
        scored.reserve(basis.size());
        const std::string_view linkFolder = FolderOf(link.chPath);
        for (const auto& [f, b] : basis) {
            Scored c{f, b, BaseScore(b)};
            if ((b & kMatchName) != 0) {
                if (const int levels = FolderAgreement(m_found.FolderOf(f), linkFolder);
                    levels > 0) {
                    c.basis |= kMatchTail;
                    c.score += levels;
                }
            }
            scored.push_back(c);
        }
        // Only the best are ordered: no more can be listed, even after some are dropped below.
        const std::size_t ordered = std::min(scored.size(), 2 * kMaxCandidates);
        std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(ordered),
                          scored.end(), [this](const Scored& a, const Scored& b) {
                              if (a.score != b.score) {
                                  return a.score > b.score;
                              }
                              const FoundFile& fa = m_found.File(a.file);
                              const FoundFile& fb = m_found.File(b.file);
                              if (fa.viaLink != fb.viaLink) {
                                  return fb.viaLink;
                              }
                              if (fa.folder != fb.folder) {
                                  return m_found.FolderOf(a.file) < m_found.FolderOf(b.file);
                              }
                              return m_found.NameOf(a.file) < m_found.NameOf(b.file);
                          });
        scored.resize(ordered);
        // One candidate per file: hard links, bind mounts and symbolic links to it show the
        // same file under other paths. The one scoring best stays, a path of its own before
        // a link to it.
        std::unordered_set<std::uint64_t> seenInodes;
        std::size_t unconfirmed = 0;
        for (const Scored& s : scored) {
            const FoundFile& file = m_found.File(s.file);
            // Devices and inodes mixed into one key; a clash only hides an equal.
            const std::uint64_t key = file.inode * 0x9E3779B97F4A7C15ULL ^ file.device;
            if (!seenInodes.insert(key).second) {
                continue;
            }
            if ((s.basis & kConfirming) == 0 && ++unconfirmed > kMaxUnconfirmed) {
                continue;
            }
            proposal.candidates.push_back({m_found.PathOf(s.file), s.basis, s.score});
            if (proposal.candidates.size() == kMaxCandidates) {
                break;
            }
        }
        const auto& c = proposal.candidates;
        // Sure when one candidate leads: one confirmed by two or more of name, time and
        // content over any weaker one; one confirmed by a single sign only when no other is
        // confirmed at all (a file of that name elsewhere and one of that time are two fits).
        // Agreeing folder names order equals but never make one of them sure.
        const auto signs = [](unsigned basis) { return std::popcount(basis & kConfirming); };
        proposal.unique = !c.empty() && signs(c[0].basis) > 0 &&
                          (c.size() == 1 ||
                           (signs(c[0].basis) >= 2 ? BaseScore(c[1].basis) < BaseScore(c[0].basis)
                                                   : signs(c[1].basis) == 0));
    }

    FoundIndex& m_found;
    const RelinkSearch& m_search;
    ProgressGate& m_gate;
    std::size_t m_walked;
    std::unordered_map<std::uint32_t, std::optional<std::string>> m_prints;
    Basis m_basis; // kept between links for its storage
};

// Where each moved folder's links turn up under the roots, from the files of wanted names:
// each file votes for the folders that hold it under a tail of some link's path.
class FolderPlacer {
public:
    FolderPlacer(const std::vector<BrokenLink>& broken, const std::vector<MovedFolder>& folders)
        : m_folders(folders), m_votes(folders.size()) {
        // Every tail of every link's path below its old folder (views into broken).
        for (std::uint32_t g = 0; g < folders.size(); ++g) {
            const MovedFolder& folder = folders[g];
            for (const std::size_t i : folder.links) {
                if (i >= broken.size() || !IsUsable(broken[i].chPath) || folder.oldFolder.empty() ||
                    !broken[i].chPath.starts_with(folder.oldFolder)) {
                    continue;
                }
                std::string_view tail =
                    std::string_view(broken[i].chPath).substr(folder.oldFolder.size());
                std::size_t parts = std::count(tail.begin(), tail.end(), '/') + 1;
                for (std::uint32_t dropped = 0; parts > 0; ++dropped, --parts) {
                    if (parts <= kMaxTailParts) {
                        std::vector<TailUse>& uses = m_tails[tail];
                        // This folder's use is the last one: its links come together.
                        if (uses.empty() || uses.back().folder != g) {
                            uses.push_back({g, 0, 0});
                        }
                        ++uses.back().links;
                        uses.back().whole += dropped == 0 ? 1 : 0;
                    }
                    tail.remove_prefix(std::min(tail.size(), tail.find('/') + 1));
                }
            }
        }
    }

    // Counts the votes of the files found; stops early (leaving the votes incomplete) when
    // stop is set.
    void Vote(const FoundIndex& found, const std::atomic<bool>& stop) {
        std::string path;
        for (std::uint32_t f = 0; f < found.Count(); ++f) {
            if (f % 4096 == 0 && stop) {
                return;
            }
            if (!m_tails.contains(found.NameOf(f))) {
                continue;
            }
            found.PathOf(f, path);
            // The path's tails from its name up, for as long as some link's path ends so.
            std::size_t start = path.rfind('/');
            for (std::size_t parts = 1; start != std::string::npos && parts <= kMaxTailParts;
                 ++parts) {
                const auto it = m_tails.find(std::string_view(path).substr(start + 1));
                if (it == m_tails.end()) {
                    break;
                }
                const std::string_view place = std::string_view(path).substr(0, start + 1);
                for (const TailUse& use : it->second) {
                    auto& of = m_votes[use.folder];
                    auto at = of.find(place);
                    if (at == of.end()) {
                        at = of.emplace(std::string(place), Votes{}).first;
                    }
                    at->second.links += use.links;
                    at->second.whole += use.whole;
                }
                start = start == 0 ? std::string::npos : path.rfind('/', start - 1);
            }
        }
    }

    // The places of each folder, best first.
    std::vector<std::vector<Candidate>> Places() const {
        std::vector<std::vector<Candidate>> places(m_folders.size());
        for (std::size_t g = 0; g < m_folders.size(); ++g) {
            // A link found under two of its tails in one place counts once at most, roughly:
            // no place is said to hold more links than the folder had.
            const auto most = static_cast<std::uint32_t>(m_folders[g].links.size());
            // A link found by its whole path below the old folder counts twice, by a shorter
            // tail once: a shorter tail is more often found by chance.
            std::vector<std::pair<std::string_view, const Votes*>> ranked;
            ranked.reserve(m_votes[g].size());
            for (const auto& [place, v] : m_votes[g]) {
                ranked.emplace_back(place, &v);
            }
            std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
                const std::uint32_t wa = a.second->links + a.second->whole;
                const std::uint32_t wb = b.second->links + b.second->whole;
                return wa != wb ? wa > wb : a.first < b.first;
            });
            std::vector<const Votes*> keptVotes;
            for (const auto& [place, v] : ranked) {
                if (places[g].size() == kMaxFolderPlaces) {
                    break;
                }
                const std::uint32_t links = std::min(v->links, most);
                // A folder inside a place already listed, whose links that place holds
                // under their whole names at least as often, only repeats it by shorter
                // tails.
                bool repeats = false;
                for (std::size_t k = 0; k < keptVotes.size() && !repeats; ++k) {
                    repeats = place.starts_with(places[g][k].path) && keptVotes[k]->whole >= links;
                }
                if (repeats) {
                    continue;
                }
                const unsigned basis =
                    (v->whole > 0 ? kMatchName : 0U) | (v->links > v->whole ? kMatchTail : 0U);
                places[g].push_back({std::string(place), basis, static_cast<int>(links)});
                keptVotes.push_back(v);
            }
        }
        return places;
    }

private:
    struct Votes {
        std::uint32_t links = 0;
        std::uint32_t whole = 0; // of them found under their whole relative path
    };

    const std::vector<MovedFolder>& m_folders;
    std::unordered_map<std::string_view, std::vector<TailUse>> m_tails;
    std::vector<std::unordered_map<std::string, Votes, ViewHash, std::equal_to<>>> m_votes;
};

} // namespace

RelinkFound SearchMovedFiles(const std::vector<BrokenLink>& broken,
                             const std::vector<MovedFolder>& folders, const RelinkSearch& search) {
    RelinkFound result;
    result.files.resize(broken.size());
    result.folderPlaces.resize(folders.size());
    ProgressGate gate(search.progress);
    const auto cancelled = [&] {
        result = {};
        result.files.resize(broken.size());
        result.folderPlaces.resize(folders.size());
        result.cancelled = true;
        return result;
    };
    if (!gate.Go(0, true)) {
        return cancelled();
    }
    // What the walk keeps: files named as a link's file, or of a link's size. Views into
    // broken, which outlives the search.
    std::unordered_set<std::string_view> names;
    std::unordered_set<std::int64_t> sizes;
    for (const BrokenLink& link : broken) {
        if (IsUsable(link.chPath)) {
            names.insert(BaseName(link.chPath));
            sizes.insert(link.nDataSize);
        }
    }
    if (names.empty()) {
        return result;
    }
    TreeWalk walk(names, sizes);
    std::optional<FolderPlacer> placer;
    walk.Run(
        WalkRoots(search.roots),
        [&] {
            if (!gate.Go(walk.FoldersWalked())) {
                walk.Stop();
            }
        },
        [&] { placer.emplace(broken, folders); });
    const std::size_t walked = walk.FoldersWalked();
    if (walk.Stopped() || !gate.Go(walked, true)) {
        return cancelled();
    }
    FoundIndex found(walk.Parts());
    found.IndexBySize(sizes, names);
    // The folders' places are voted for beside the files' matching: the two only read
    // what the walk found.
    std::atomic<bool> stopVoting{false};
    bool matched = true;
    {
        std::jthread voting([&] { placer->Vote(found, stopVoting); });
        LinkMatcher matcher(found, search, gate, walked);
        for (std::size_t i = 0; i < broken.size() && matched; ++i) {
            matched =
                (i % 256 != 0 || gate.Go(walked)) && matcher.Match(broken[i], result.files[i]);
        }
        stopVoting = !matched;
    }
    if (!matched || !gate.Go(walked, true)) {
        return cancelled();
    }
    result.folderPlaces = placer->Places();
    return result;
}
