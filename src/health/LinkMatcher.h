#pragma once

#include "health/RelinkFinder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace relink_detail {

class FoundIndex;
class ProgressGate;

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
    bool Match(const BrokenLink& link, RelinkProposal& proposal);

private:
    void FillUnconfirmed(const std::vector<std::uint32_t>& ofSize, std::int64_t moment,
                         Basis& basis) const;

    // Prints settle what name and time leave open: no candidate with both (then every
    // file of the size nearest in time is printed, up to kMaxExamined), or several (then
    // those). Empty files all print alike, which tells nothing.
    bool ComparePrints(const BrokenLink& link, const std::vector<std::uint32_t>& ofSize,
                       std::int64_t moment, Basis& basis);

    void Rank(const BrokenLink& link, const Basis& basis, RelinkProposal& proposal);

    FoundIndex& m_found;
    const RelinkSearch& m_search;
    ProgressGate& m_gate;
    std::size_t m_walked;
    std::unordered_map<std::uint32_t, std::optional<std::string>> m_prints;
    Basis m_basis; // kept between links for its storage
};

} // namespace relink_detail
