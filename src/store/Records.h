#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ISequentialStream;

// One record per table: the buffer that receives the current row and supplies inserted
// and changed rows. A text field of width n keeps at most n - 1 characters; longer text is
// cut (never inside a character) when a row is stored and when it is read. A text field
// ends at its first NUL. Width kWhole keeps a field whole: a link's path and a library's path,
// since a path cut short names another file.
inline constexpr std::size_t kWhole = 0;

// A link to one file. nDate is an OLE Automation date (days since 30 December 1899, local
// time). nDataSize is 64-bit so that files of 2 GiB and more keep their real size.
struct FileInfoRecord {
    static constexpr std::size_t kAuthorWidth = 51;
    static constexpr std::size_t kExtWidth = 21;
    static constexpr std::size_t kKeyWidth = 101;
    static constexpr std::size_t kPathWidth = kWhole;
    static constexpr std::size_t kTitleWidth = 201;

    std::string chAuthor;
    std::string chExt;
    std::string chKey;
    std::string chPath;
    std::string chTitle;
    std::int32_t nClassId = 0;
    std::int64_t nDataSize = 0;
    double nDate = 0;
    std::int32_t nId = 0;
    std::int32_t nIndex = 0;
};

// A link's place in its item's stored order: by nIndex, ties by id.
struct LinkPlace {
    std::int32_t nIndex = 0;
    std::int32_t nId = 0;
};

// A bookmark on one link.
struct BookRecord {
    static constexpr std::size_t kTitleWidth = 251;

    std::string chTitle;
    std::int32_t nClassId = 0;
    std::int32_t nDataId = 0;
    std::int32_t nId = 0;
};

// A library file known to the program (settings database).
struct DbRecord {
    static constexpr std::size_t kNameWidth = 51;
    static constexpr std::size_t kPathWidth = kWhole;
    static constexpr std::size_t kTypeWidth = 51;

    std::string chName;
    std::string chPath;
    std::int32_t nId = 0;
    std::string chType;
};

// The class tree text of a library file. After a row is read, chData is a stream over the
// stored bytes; to write, point chData at a stream holding the bytes and set nSize.
struct ItemDirRecord {
    ISequentialStream* chData = nullptr;
    std::int32_t nId = 0;
    std::int32_t nSize = 0;
};
