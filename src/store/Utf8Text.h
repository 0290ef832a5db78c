#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text is UTF-8 throughout. Bytes that do not form a valid UTF-8 sequence (file names are
// arbitrary bytes on Linux) are kept as they are and count as one character each, so no
// operation here ever loses or alters them.

// Decodes the character at s[i]; returns its length in bytes (at least 1 while i < size).
// An invalid byte b decodes to 0xDC00 + b, a value no valid sequence produces.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp);

// Number of characters in s.
std::size_t CountChars(std::string_view s);

// Keeps at most maxChars characters of s; never cuts inside a character.
void CutToChars(std::string& s, std::size_t maxChars);

// Simple Unicode case folding of one character (É→é, Д→д); ASCII without a table look-up.
char32_t FoldCase(char32_t cp);

// Appends the UTF-8 encoding of cp (a code point up to U+10FFFF) to out.
void AppendUtf8(std::string& out, char32_t cp);
