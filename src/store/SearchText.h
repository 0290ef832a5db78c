#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The text forms the search index stores, derived from the same decoding and case folding
// as the NOCASE collation and LIKE (NoCaseText.h), so that whatever those call equal or
// matching the index also finds.

// The folded code point the index stores for one decoded character: FoldCase(cp), except
// that an undecodable byte (0xDC80 + b) becomes the private-use U+10FF00 + b and NUL becomes
// U+10FF00, so that the folded text is always valid UTF-8 without a NUL (the trigram
// tokenizer stops at a NUL). A real private-use character that collides with one of these
// only adds candidates, which the final comparison removes.
char32_t SearchFoldCodePoint(char32_t cp);

// The text with every character replaced by SearchFoldCodePoint, as UTF-8.
std::string SearchFold(std::string_view text);

// A 64-bit hash of the folded characters of text: two texts that CompareNoCase calls equal
// have the same key.
std::int64_t SearchTitleKey(std::string_view text);

// Registers search_fold(text) and search_title_key(text) on the connection; returns an
// SQLite result code. NULL gives NULL.
int InstallSearchFunctions(sqlite3* db);
