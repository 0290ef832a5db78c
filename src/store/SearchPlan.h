#pragma once

#include "store/Statements.h"

#include <string>
#include <string_view>
#include <vector>

// How a link search runs: the statement for a CFileInfoSet (every column of FileInfo in
// table order) and the texts bound to its "?" in order. With the search index, the index
// only narrows the rows down to candidates; the same comparison as the plain scan (LIKE or
// "=") then decides each one, and the rows come in nId order, the order of a table scan.
// So the rows are always exactly those of the plain statement.
struct SearchPlan {
    std::string statement;
    std::vector<std::string> parameters;
    bool usesIndex = false;
};

// The most trigrams one query asks the index for, spread over the text: enough to narrow
// the candidates down, few enough that a very long text still makes a small query.
inline constexpr std::size_t kMaxSearchTrigrams = 16;

// The full-text query that every row LIKE '%' || text || '%' finds matches: the trigrams of
// the literal runs of text (split at the wildcards "%" and "_") joined by AND, each a quoted
// string. Empty when no run has three characters (the index cannot narrow such a search).
std::string SearchMatchExpression(std::string_view text);

// The plan for a search of that kind; indexReady tells whether the index is Ready.
SearchPlan PlanSearch(SearchKind kind, std::string_view text, bool indexReady);
