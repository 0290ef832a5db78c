#pragma once

#include <string_view>

struct sqlite3;

// Text comparison without regard to letter case for every Unicode letter, as the library's
// searches need it. Installed on each connection: it replaces the NOCASE collation (used by
// "=" on the text columns) and the LIKE operator ("%" any run, "_" one character).

// <0, 0, >0 like strcmp, after case folding.
int CompareNoCase(std::string_view a, std::string_view b);

// LIKE matching; escape is 0 for none.
bool LikeNoCase(std::string_view pattern, std::string_view text, char32_t escape = 0);

// Returns an SQLite result code.
int InstallNoCaseText(sqlite3* db);
