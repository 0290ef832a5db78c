#pragma once

#include "health/RelinkFinder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace relink_detail {

class FoundIndex;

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

// Where each moved folder's links turn up under the roots, from the files of wanted names:
// each file votes for the folders that hold it under a tail of some link's path.
class FolderPlacer {
public:
    FolderPlacer(const std::vector<BrokenLink>& broken, const std::vector<MovedFolder>& folders);

    // Counts the votes of the files found; stops early (leaving the votes incomplete) when
    // stop is set.
    void Vote(const FoundIndex& found, const std::atomic<bool>& stop);

    // The places of each folder, best first.
    std::vector<std::vector<Candidate>> Places() const;

private:
    struct Votes {
        std::uint32_t links = 0;
        std::uint32_t whole = 0; // of them found under their whole relative path
    };

    const std::vector<MovedFolder>& m_folders;
    std::unordered_map<std::string_view, std::vector<TailUse>> m_tails;
    std::vector<std::unordered_map<std::string, Votes, ViewHash, std::equal_to<>>> m_votes;
};

} // namespace relink_detail
