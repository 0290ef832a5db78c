#pragma once

#include "links/CharsetLabels.h"

#include <cstddef>
#include <string>
#include <string_view>

// The title and extension a new link takes from its file.
struct DocumentTitle {
    std::string title;
    std::string extension; // lower case, without the dot
};

// From the file name: the extension is the text after the last "." in lower case ("txt"
// for a name without a dot); the title is the name without that dot and extension (empty
// for a name such as ".profile"). With useContent, an HTML page (htm, html, asp) takes its
// document title, even an empty one, and a text file (txt, or no extension) its first
// non-empty line when it has one.
DocumentTitle ExtractDocumentTitle(const std::string& path, bool useContent);

// At most this much of a file is read for its title.
inline constexpr std::size_t kTitleReadLimit = 4u << 20;

// The title of an HTML page as a browser's document.title gives it: the first <title>
// element's text, entities decoded, white space collapsed, in the page's declared charset
// (a byte order mark first, then a <meta> charset in the first 1024 bytes, else UTF-8 where
// the bytes are valid UTF-8 and windows-1252 where not; in that last case a later <meta>
// naming another charset has the page read again in it); then every "<br>" in it becomes
// " ". Returns valid UTF-8.
std::string HtmlDocumentTitle(std::string_view page);

// The first line of a text that is not empty, skipping empty lines only while at least two
// bytes follow; leading white space removed, trailing kept. Lines end at LF; CRs are dropped.
std::string FirstTextLine(std::string_view text);

// The page's bytes as UTF-8, decoded from the given charset label (a label as a <meta>
// gives it); an unknown label reads the bytes as UTF-8 when valid, else as windows-1252.
// Undecodable bytes become U+FFFD.
std::string DecodeToUtf8(std::string_view bytes, const std::string& charsetLabel);

// Finds the iconv converter for an encoding; a stand-in lets a test play a system whose iconv
// lacks converters.
using IconvNameLookup = const char* (*)(std::string_view encoding);

// The bytes as UTF-8, decoded from an encoding by its name (EncodingForLabel's result, such
// as "windows-1254"). UTF-8, UTF-16, windows-1252 and the like never need iconv; for the rest,
// a converter iconv cannot open leaves ASCII as it is and each other byte U+FFFD.
std::string DecodeEncoding(std::string_view bytes, std::string_view encoding,
                           IconvNameLookup iconvName = IconvNameForEncoding);

// The encoding a page declares in its first 1024 bytes, found as a browser's prescan finds
// it (comments and other tags skipped, <meta> attributes parsed); empty when none. A UTF-16
// declaration gives UTF-8 and x-user-defined gives windows-1252, as the bytes read as ASCII.
std::string DeclaredCharset(std::string_view page);

// The encoding named by a <meta> content attribute ("text/html; charset=koi8-r"), or empty.
std::string CharsetFromContentType(std::string_view content);
