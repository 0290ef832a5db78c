#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Every SQL statement the program runs. "%d" is replaced by the caller (FillIds). Rows are
// inserted, changed and deleted through the rows of a result, never by statements.

// Default statements: a whole table, every column in table order.
inline constexpr const char* kFileInfoDefault =
    " \tSELECT \t\tnId, \t\tnClassId, \t\tnIndex, \t\tchExt, \t\tchTitle, \t\tchAuthor, "
    "\t\tchKey, \t\tnDataSize, \t\tnDate, \t\tchPath  \t\tFROM FileInfo";
inline constexpr const char* kBookDefault =
    " \tSELECT \t\tnId, \t\tchTitle, \t\tnDataId, \t\tnClassId  \t\tFROM Book";
inline constexpr const char* kItemDirDefault =
    " \tSELECT \t\tnId, \t\tnSize, \t\tchData  \t\tFROM ItemDir";
inline constexpr const char* kDbDefault =
    " \tSELECT \t\tnId, \t\tchName, \t\tchPath, \t\tchType  \t\tFROM Db";

inline constexpr const char* kLinkById = "SELECT * FROM FileInfo WHERE nId=%d";
// The same with the id bound: one compiled statement serves a walk over many ids.
inline constexpr const char* kLinkByBoundId = "SELECT * FROM FileInfo WHERE nId=?";
inline constexpr const char* kLinksOfItemInOrder =
    "SELECT * FROM FileInfo WHERE nClassId=%d ORDER BY nIndex";
inline constexpr const char* kLinksOfItem = "SELECT * FROM FileInfo WHERE nClassId=%d";
// An item's links a page at a time, in the stored order with ties in id order (the order
// the item index gives): the first page, the last link, and the page after a link up to
// and including another.
inline constexpr const char* kFirstLinksOfItem =
    "SELECT * FROM FileInfo WHERE nClassId=%d ORDER BY nIndex, nId LIMIT %d";
inline constexpr const char* kLastLinkOfItem =
    "SELECT * FROM FileInfo WHERE nClassId=%d ORDER BY nIndex DESC, nId DESC LIMIT 1";
inline constexpr const char* kLinksOfItemBetween =
    "SELECT * FROM FileInfo WHERE nClassId=%d AND (nIndex, nId) > (%d, %d) "
    "AND (nIndex, nId) <= (%d, %d) ORDER BY nIndex, nId LIMIT %d";
inline constexpr const char* kTwoLinksById = "SELECT* FROM FileInfo WHERE (nId=%d) OR (nId=%d)";
inline constexpr const char* kBookmarkById = "SELECT * FROM Book WHERE nId=%d";

// Searches. The user's text is bound as the statement's one parameter (BindText), never
// pasted into the statement: "%" and "_" in it still act as wildcards, and an apostrophe
// is searched for like any other character.
inline constexpr const char* kLinksByKeyLike =
    "SELECT * FROM FileInfo WHERE chKey LIKE '%' || ? || '%'";
inline constexpr const char* kLinksByTitleLike =
    "SELECT * FROM FileInfo WHERE chTitle LIKE '%' || ? || '%'";
inline constexpr const char* kLinksByAuthorLike =
    "SELECT * FROM FileInfo WHERE chAuthor LIKE '%' || ? || '%'";
inline constexpr const char* kLinksByPathLike =
    "SELECT * FROM FileInfo WHERE chPath LIKE '%' || ? || '%'";
inline constexpr const char* kLinksByTitle = "SELECT * FROM FileInfo WHERE chTitle=?";

// What a link search compares the text with: a part of one column, or the whole title.
enum class SearchKind { Key, Title, Author, Path, TitleExact };

// The statement that scans every row for a search of that kind (the text is its one "?").
const char* PlainSearchStatement(SearchKind kind);

// Replaces each "%d" of text, in order, by the next number in decimal.
std::string FillIds(std::string_view text, std::initializer_list<std::int32_t> ids);
