#include "links/HtmlExport.h"

#include "store/Utf8Text.h"

namespace {

constexpr std::string_view kHeader =
    "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
    "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 5.0\">\r\n"
    "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\r\n";
constexpr std::string_view kFooter = "\r\n\r\n</body>\r\n</html>";
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80"; // U+3000

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (cp >= 0xDC80 && cp <= 0xDCFF && length == 1) {
            AppendUtf8(out, 0xFFFD); // an undecodable byte
        } else if (cp == '&') {
            out += "&amp;";
        } else if (cp == '<') {
            out += "&lt;";
        } else if (cp == '>') {
            out += "&gt;";
        } else if (cp == '"') {
            out += "&quot;";
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string FileUrlOfPath(std::string_view path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (Unreserved(c) || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return url;
}

std::string HtmlPage(std::string_view nodeText, const std::vector<HtmlRow>& rows) {
    std::string page(kHeader);
    page += "<title>";
    page += HtmlEscape(nodeText);
    page += "</title>\r\n</head>\r\n<body>\r\n\r\n";
    for (const HtmlRow& row : rows) {
        const auto slash = row.path.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(row.path).substr(slash + 1);
        page += "<p>";
        page += HtmlEscape(row.title);
        page += kIdeographicSpace;
        page += "<a href=\"";
        page += FileUrlOfPath(row.path);
        page += "\">";
        page += HtmlEscape(name);
        page += "</a></p>\r\n";
    }
    page += kFooter;
    return page;
}
