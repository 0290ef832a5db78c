#pragma once

#include <array>
#include <string>
#include <string_view>

// The encodings a web page can declare, by the names and labels browsers know them by.

// The encoding a charset label names ("iso-8859-9" → "windows-1254", "x-sjis" →
// "Shift_JIS"), case-insensitive and with surrounding ASCII white space ignored; empty for a
// label browsers do not know, even one that iconv would accept.
std::string EncodingForLabel(std::string_view label);

// The glibc iconv converter that decodes an encoding as browsers do, or nullptr for the
// encodings decoded without iconv (UTF-8, UTF-16LE/BE, windows-1252, x-user-defined,
// replacement) and for names that are no encoding.
const char* IconvNameForEncoding(std::string_view encoding);

// Whether the encoding maps each byte to one character, so that it is decoded by a table.
bool IsSingleByteEncoding(std::string_view encoding);

// Brings a single-byte table filled from iconv (bytes 0x80-0xFF; U+FFFD where iconv has no
// character) in line with the browsers' table of the encoding, where glibc differs.
void CorrectSingleByteTable(std::string_view encoding, std::array<char32_t, 128>& table);

// The character a browser reads from a byte that glibc's converter for a multi-byte encoding
// rejects when it stands alone (0x80 in GBK, gb18030 and Shift_JIS); 0 where there is none.
char32_t LoneByteCharacter(std::string_view encoding, unsigned char byte);

// Brings a character glibc's converter for a multi-byte encoding gave in line with the
// browsers' reading of the same bytes.
char32_t CorrectMultiByteCharacter(std::string_view encoding, char32_t cp);
