#include "health/FolderPlacer.h"

#include "health/FileTreeWalk.h"
#include "health/RelinkPaths.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace relink_detail {
namespace {

// Tails of more parts than this are not tried: a stored path may be absurdly deep, and each
// tail costs a lookup.
constexpr std::size_t kMaxTailParts = 32;

} // namespace

FolderPlacer::FolderPlacer(const std::vector<BrokenLink>& broken,
                           const std::vector<MovedFolder>& folders)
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

void FolderPlacer::Vote(const FoundIndex& found, const std::atomic<bool>& stop) {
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
        for (std::size_t parts = 1; start != std::string::npos && parts <= kMaxTailParts; ++parts) {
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

std::vector<std::vector<Candidate>> FolderPlacer::Places() const {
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

} // namespace relink_detail
