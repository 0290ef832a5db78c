#include "health/RelinkFinder.h"

#include "health/FileTreeWalk.h"
#include "health/FolderPlacer.h"
#include "health/LinkMatcher.h"
#include "health/ProgressGate.h"
#include "health/RelinkPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

using relink_detail::BaseName;
using relink_detail::FolderOf;
using relink_detail::FolderPlacer;
using relink_detail::FoundIndex;
using relink_detail::IsUsable;
using relink_detail::LinkMatcher;
using relink_detail::ParentOf;
using relink_detail::ProgressGate;
using relink_detail::TreeWalk;
using relink_detail::WalkRoots;
using relink_detail::WithSlash;

namespace {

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
