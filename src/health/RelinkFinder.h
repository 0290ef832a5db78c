#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Finding where the files of broken links went. Paths are bytes, as stored: nothing here
// assumes they are UTF-8. Links with an empty or relative path get no proposal and belong to
// no moved folder.

struct BrokenLink {
    std::int32_t nId = 0;
    std::string chPath; // as stored
    std::int64_t nDataSize = 0;
    double nDate = 0; // as stored
};

enum MatchBasis : unsigned { kMatchName = 1, kMatchTime = 2, kMatchPrint = 4, kMatchTail = 8 };

// For a file: kMatchName, the same file name; kMatchTime, the same modification time (within
// kTimeTolerance); kMatchPrint, the same content print; kMatchTail, besides the name, the
// name of at least the folder it is in agrees with the old path (this orders equals but
// never confirms on its own). For a folder place: kMatchName when links were found there
// under their whole path below the old folder, kMatchTail when some were found only under a
// shorter tail of it.
struct Candidate {
    std::string path;
    unsigned basis = 0; // which MatchBasis agree (the size always agrees for a found file)
    int score = 0;      // higher is better
};

struct RelinkProposal {
    std::vector<Candidate> candidates; // best first; empty: nothing found
    // The best candidate may be checked without asking: it is confirmed (name, time or
    // print agree) and no other candidate scores as high.
    bool unique = false;
};

// A folder that moved as a whole: the highest missing ancestor of broken links whose parent
// still exists. Links whose own folder still exists belong to no group.
struct MovedFolder {
    std::string oldFolder;          // ends with "/"
    std::string nearestExisting;    // its nearest existing ancestor, ends with "/"
    std::vector<std::size_t> links; // indexes into the broken list
};

// Groups in the order their first link comes in broken; each group's links in that order.
std::vector<MovedFolder> FindMovedFolders(const std::vector<BrokenLink>& broken);

// The new path of each link of a moved folder once the folder is at newPlace: the path with
// oldFolder replaced by newPlace, else shorter and shorter tails of the old path under
// newPlace (old /a/b/c/d.pdf, oldFolder /a/ → NEW/b/c/d.pdf, NEW/c/d.pdf, NEW/d.pdf), the
// first that exists as a regular file; "" when none does. Same order as folder.links.
std::vector<std::string> PlaceFolderMove(const MovedFolder& folder,
                                         const std::vector<BrokenLink>& broken,
                                         const std::string& newPlace);

struct RelinkSearch {
    std::vector<std::string> roots; // folders to walk, each ending with "/"
    // The stored print of a link, if any (nullopt: none kept).
    std::function<std::optional<std::string>(const BrokenLink&)> printOf;
    // Called now and then from the searching thread with the folders walked so far;
    // returns false to cancel.
    std::function<bool(std::size_t foldersWalked)> progress;
};

struct RelinkFound {
    std::vector<RelinkProposal> files; // one per broken link, same order
    // Per moved folder (same order as the folders given): places under the roots that hold
    // the most of its links' relative names, best first (score = links found there).
    std::vector<std::vector<Candidate>> folderPlaces;
    bool cancelled = false; // nothing is to be applied then
};

// How far apart a file's modification time and a link's stored date may be and still agree:
// two seconds, the steps some file systems keep times in.
inline constexpr double kTimeTolerance = 2.0 / 86400;
// At most this many candidates per link, and this many of them unconfirmed (size only).
// Unconfirmed files are listed when no file agrees by name and time, or by content.
inline constexpr std::size_t kMaxCandidates = 20;
inline constexpr std::size_t kMaxUnconfirmed = 5;
// Per link, at most kMaxExamined files of the same name, size and time, kMaxCandidates of the
// same name and size but another time, and kMaxCandidates of the same size and time are
// looked at, nearest in time first: a size many files share (an empty
// file, say) would otherwise make the work grow with links times files. When prints are
// compared for want of a file agreeing by name and time, the kMaxExamined files of the size
// nearest in time are printed.
inline constexpr std::size_t kMaxExamined = 256;
// At most this many places per moved folder. A place is ordered by the links found there
// plus those of them found under their whole path below the old folder (a shorter tail is
// more often met by chance); a folder inside a place listed before it, which that place
// already holds as many links of under their whole paths, is left out.
inline constexpr std::size_t kMaxFolderPlaces = 16;

// One walk of the roots (a root inside another is walked once, symbolic links to folders are
// not followed, folders that cannot be read are passed over, and /proc, /sys and /dev are
// left out when / is walked), then for each link the regular files of its size, scored:
// name, time and print together first, then name and time, name and print, time and print,
// print, name, time, and the size alone last. The same file reached by several paths (hard
// or symbolic links) is listed once. Prints are computed, and printOf called, only where
// name and time leave a choice open: when no candidate has both, or more than one does; and
// never for empty files, which all print alike. Runs on the calling thread and two threads
// of its own, which it waits for.
RelinkFound SearchMovedFiles(const std::vector<BrokenLink>& broken,
                             const std::vector<MovedFolder>& folders, const RelinkSearch& search);

// The default roots: the moved folders' / broken links' nearest existing ancestors and home,
// without duplicates or roots inside other roots.
std::vector<std::string> DefaultSearchRoots(const std::vector<BrokenLink>& broken,
                                            const std::string& home);
