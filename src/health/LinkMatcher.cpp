#include "health/LinkMatcher.h"

#include "health/FilePrint.h"
#include "health/FileTreeWalk.h"
#include "health/ProgressGate.h"
#include "health/RelinkPaths.h"
#include "store/OleDate.h"

#include <bit>
#include <cmath>
#include <ctime>
#include <string_view>
#include <unordered_set>

namespace relink_detail {
namespace {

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

} // namespace

bool LinkMatcher::Match(const BrokenLink& link, RelinkProposal& proposal) {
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

void LinkMatcher::FillUnconfirmed(const std::vector<std::uint32_t>& ofSize, std::int64_t moment,
                                  Basis& basis) const {
    std::size_t unconfirmed = 0;
    m_found.NearestInTime(ofSize, moment, kMaxExamined, [&](std::uint32_t f) {
        if (basis.Add(f)) {
            ++unconfirmed;
        }
        return unconfirmed < kMaxUnconfirmed;
    });
}

bool LinkMatcher::ComparePrints(const BrokenLink& link, const std::vector<std::uint32_t>& ofSize,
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

void LinkMatcher::Rank(const BrokenLink& link, const Basis& basis, RelinkProposal& proposal) {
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
            if (const int levels = FolderAgreement(m_found.FolderOf(f), linkFolder); levels > 0) {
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
    proposal.unique =
        !c.empty() && signs(c[0].basis) > 0 &&
        (c.size() == 1 || (signs(c[0].basis) >= 2 ? BaseScore(c[1].basis) < BaseScore(c[0].basis)
                                                  : signs(c[1].basis) == 0));
}

} // namespace relink_detail
