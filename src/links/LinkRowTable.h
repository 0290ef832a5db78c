#pragma once

#include "store/Records.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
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

// An entry as read from the table or from a LinkRowEntry: the texts are the holder's, and
// valid while it keeps them.
struct LinkRowView {
    std::string_view chExt;
    std::string_view chTitle;
    std::int64_t nDataSize = 0;
    double nDate = 0;
    std::string_view chAuthor;
    std::string_view chPath;
    std::string_view chKey;
    std::int32_t nId = 0;

    static LinkRowView Of(const LinkRowEntry& e);
};

// Entries packed apart from any table (on a worker thread, say), to be moved into one as a
// whole: their texts lie end to end in one buffer.
class LinkRowPage {
public:
    void Append(const FileInfoRecord& record);
    std::size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

private:
    friend class LinkRowTable;
    struct Entry {
        std::size_t offset;    // where the entry's texts start in m_texts
        std::uint32_t ends[5]; // where ext, title, author, path and key words end
        std::int32_t nId;
        std::int64_t nDataSize;
        double nDate;
    };
    std::string m_texts;
    std::vector<Entry> m_entries;
};

// The entries are packed: the five texts of an entry lie end to end in large shared blocks,
// and the entry keeps where they start and end, so that a row costs its text and a few
// words. Entries never move once appended.
class LinkRowTable {
public:
    LinkRowTable();
    ~LinkRowTable();
    LinkRowTable(const LinkRowTable&) = delete;
    LinkRowTable& operator=(const LinkRowTable&) = delete;

    // Appends an entry and returns its key.
    std::size_t Append(const LinkRowEntry& entry);
    std::size_t Append(const FileInfoRecord& record);
    // Appends the page's entries in order, their texts in a block of exactly their size, and
    // empties the page.
    void Take(LinkRowPage& page);
    LinkRowView operator[](std::size_t key) const;
    std::size_t Size() const { return m_entries.size(); }
    void Clear();

private:
    struct Packed {
        const char* text;
        std::uint32_t ends[5]; // where ext, title, author, path and key words end
        std::int32_t nId;
        std::int64_t nDataSize;
        double nDate;
    };
    std::size_t AppendTexts(const std::string_view (&texts)[5], std::int64_t size, double date,
                            std::int32_t id);
    char* Room(std::size_t bytes);

    std::deque<Packed> m_entries;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

// Three-way comparison of two entries for sorting by a list column: 0 extension, 1 title,
// 2 size, 3 date, 4 author, 5 full path, 6 key words. Texts compare byte by byte, so
// letter case counts.
int CompareEntries(const LinkRowView& a, const LinkRowView& b, int column);

// The Size column: bytes / 1024 + 1, digits grouped by ",", then " KB".
std::string FormatSizeKb(std::int64_t bytes);

// The Modified column's text of an OLE Automation date (days since 30 December 1899, local
// time) in the user's locale: short date and time, or the date alone at midnight.
QString FormatLinkDate(double oleDate);
