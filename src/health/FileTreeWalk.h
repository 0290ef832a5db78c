#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The one walk of the search roots, and what it kept, indexed for the links.

namespace relink_detail {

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
             const std::function<void()>& meanwhile);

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

    void Work(WalkPart& part);

    // /proc, /sys and /dev hold no documents, only endless or odd files.
    static bool LeftOut(const std::string& folder, const char* name);

    // False when the folder could not be read.
    bool ReadFolder(const Pending& at, WalkPart& part, std::vector<std::string>& subfolders);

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
std::vector<std::string> WalkRoots(const std::vector<std::string>& given);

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

// Everything the walk kept, indexed for the links.
class FoundIndex {
public:
    explicit FoundIndex(std::vector<WalkPart>& parts);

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
    double DateOf(std::uint32_t i);

    // Indexes the files of the sizes links have, each list in the order of their times.
    void IndexBySize(const std::unordered_set<std::int64_t>& sizes,
                     const std::unordered_set<std::string_view>& names);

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

} // namespace relink_detail
