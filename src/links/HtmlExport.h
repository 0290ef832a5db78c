#pragma once

#include <string>
#include <string_view>
#include <vector>

// The web page of links that "Create Html File" writes: a header, the node's name as the
// page title, one paragraph per row (the title, an ideographic space, and a link to the file
// named by its file name), and a footer, with CR LF line ends and no line end at the very
// end. The page is UTF-8 and says so; every text is escaped, and each link is a file URL of
// the stored path bytes, so that it opens its file whatever the bytes are.

struct HtmlRow {
    std::string title;
    std::string path;
};

std::string HtmlPage(std::string_view nodeText, const std::vector<HtmlRow>& rows);

// "&", "<", ">" and '"' as entities; bytes that are not UTF-8 as U+FFFD.
std::string HtmlEscape(std::string_view text);
// "file://" + the path with every byte outside the unreserved characters and "/"
// percent-encoded.
std::string FileUrlOfPath(std::string_view path);
