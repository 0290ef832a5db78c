#pragma once

#include "store/Outcome.h"

#include <cstdint>
#include <string>

class CRowSet;

// The search index of a library file: a contentless trigram table over the folded key,
// title, author and path of every link (FileInfoSearch), the title keys for whole-title
// searches (FileInfoTitleKey), a one-row state (SearchIndexState) and three triggers on
// FileInfo that keep the first two in step with every write. The program makes it; the
// library template does not hold it.
//
// The triggers call search_fold and search_title_key, which only the program's connections
// have: another program that lacks them can read the library but fails on every write to
// FileInfo with "no such function", rather than leaving the index wrong. No B-tree index
// depends on those functions or on the program's NOCASE collation.
//
// The index is built in steps by ascending nId; the triggers act only on rows at or below
// the cursor, so a row changed meanwhile is right whichever side of the cursor it is on.

// Bumped whenever the tables, triggers or the folding they store change.
inline constexpr int kSearchIndexFormat = 1;

enum class SearchIndexState {
    Missing,  // none of it is in the file
    Stale,    // made by another format or Unicode version, or a part is missing or altered
    Building, // up to date, rows above the cursor not yet indexed
    Ready,    // every row is indexed
};

struct SearchIndexStatus {
    SearchIndexState state = SearchIndexState::Missing;
    std::int64_t cursor = 0; // the last nId indexed, while Building
};

// The set must have its library open. Reads only.
Outcome InspectSearchIndex(CRowSet& set, SearchIndexStatus& status);

// Drops whatever part of the index exists and makes it anew, empty, in one transaction.
Outcome ResetSearchIndex(CRowSet& set);

// Indexes the next rows (at most maxRows) above the cursor in one transaction and moves the
// cursor past them; marks the index complete once no row is left (complete is then true).
// Fails unless the index is Building or Ready.
Outcome BuildSearchIndexStep(CRowSet& set, int maxRows, bool& complete);

// Whether the index narrows a search for a part of a text down to few enough rows to be
// worth it: when the index offers more than an eighth of the rows as candidates, fetching
// them one by one costs more than the plain scan. Reads a ready index only.
bool SearchIndexNarrows(CRowSet& set, std::string_view text);
