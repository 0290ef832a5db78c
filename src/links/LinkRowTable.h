#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// What the link list remembers of each row it inserted: the link's fields as they were at
// insertion. Entries are only appended; a removed row leaves its entry behind, and every
// row carries the index of its own entry as its key.
struct LinkRowEntry {
    std::string chExt;
    std::string chTitle;
    std::int64_t nDataSize = 0;
    double nDate = 0;
    std::string chAuthor;
    std::string chPath;
    std::string chKey;
    std::int32_t nId = 0;

    static LinkRowEntry From(const FileInfoRecord& r);
};

class LinkRowTable {
public:
    // Appends an entry and returns its key.
    std::size_t Append(LinkRowEntry entry);
    const LinkRowEntry& operator[](std::size_t key) const { return m_entries[key]; }
    std::size_t Size() const { return m_entries.size(); }
    void Clear();

private:
    // Grows in blocks: entries are never moved, so a table of a million rows grows
    // without copying what it holds.
    std::deque<LinkRowEntry> m_entries;
};

// Three-way comparison of two entries for sorting by a list column: 0 extension, 1 title,
// 2 size, 3 date, 4 author, 5 full path, 6 key words. Texts compare byte by byte, so
// letter case counts.
int CompareEntries(const LinkRowEntry& a, const LinkRowEntry& b, int column);

// The Size column: bytes / 1024 + 1, digits grouped by ",", then " KB".
std::string FormatSizeKb(std::int64_t bytes);

// The Modified column's text of an OLE Automation date (days since 30 December 1899, local
// time) in the user's locale: short date and time, or the date alone at midnight.
QString FormatLinkDate(double oleDate);
