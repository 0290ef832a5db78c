#include "links/DocumentTitle.h"

#include "store/Utf8Text.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads at most kTitleReadLimit bytes of a regular file; empty when it cannot be read.
// Opened without blocking, so a FIFO that calls itself "notes.txt" cannot hang the caller.
std::string ReadPrefix(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string data;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(std::min<std::size_t>(kTitleReadLimit, static_cast<std::size_t>(st.st_size)));
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = read(fd, data.data() + got, data.size() - got);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
    }
    close(fd);
    return data;
}

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool ValidUtf8(std::string_view s) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = DecodeUtf8(s, i, cp);
        if (cp >= 0xDC80 && cp <= 0xDCFF && n == 1) {
            return false;
        }
        i += n;
    }
    return true;
}

// White space as the text-editing world knows it, ASCII and beyond.
bool IsUnicodeSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view SkipBom(std::string_view page, std::string& charset) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF") {
        charset = "utf-8";
        return page.substr(3);
    }
    if (page.substr(0, 2) == "\xFF\xFE") {
        charset = "utf-16le";
        return page.substr(2);
    }
    if (page.substr(0, 2) == "\xFE\xFF") {
        charset = "utf-16be";
        return page.substr(2);
    }
    return page;
}

// WHATWG label → the name iconv knows.
std::string IconvName(const std::string& label) {
    const std::string l = Lower(label);
    if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8") {
        return "UTF-8";
    }
    if (l == "iso-8859-1" || l == "latin1" || l == "l1" || l == "ascii" || l == "us-ascii" ||
        l == "iso8859-1" || l == "cp1252" || l == "windows-1252" || l == "x-cp1252") {
        return "WINDOWS-1252";
    }
    if (l == "gbk" || l == "gb2312" || l == "x-gbk" || l == "chinese" || l == "gb18030") {
        return "GB18030";
    }
    if (l == "utf-16" || l == "utf-16le") {
        return "UTF-16LE";
    }
    if (l == "utf-16be") {
        return "UTF-16BE";
    }
    return label;
}

void AppendReplacement(std::string& out) {
    out += "\xEF\xBF\xBD";
}

const GumboNode* FindTitle(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) {
        return nullptr;
    }
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_TITLE &&
        node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        return node;
    }
    const GumboVector& children =
        node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        if (const GumboNode* found = FindTitle(static_cast<const GumboNode*>(children.data[i]))) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

std::string DecodeToUtf8(std::string_view bytes, const std::string& charsetLabel) {
    const std::string from = IconvName(charsetLabel);
    if (from == "UTF-8") {
        // Kept as it is where valid; each stray byte becomes U+FFFD.
        std::string out;
        out.reserve(bytes.size());
        char32_t cp = 0;
        for (std::size_t i = 0; i < bytes.size();) {
            const std::size_t n = DecodeUtf8(bytes, i, cp);
            if (n == 1 && cp >= 0xDC80 && cp <= 0xDCFF) {
                AppendReplacement(out);
            } else {
                out.append(bytes.substr(i, n));
            }
            i += n;
        }
        return out;
    }
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return DecodeToUtf8(bytes, ValidUtf8(bytes) ? "utf-8" : "windows-1252");
    }
    std::string out;
    std::string chunk(4096, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* dst = chunk.data();
        std::size_t dstLeft = chunk.size();
        const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(chunk.data(), chunk.size() - dstLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or cut-off sequence: one replacement, then on with the next byte.
            AppendReplacement(out);
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

std::string DeclaredCharset(std::string_view page) {
    // A reduced form of the HTML prescan: <meta charset=...> or a content attribute
    // holding "charset=", within the first 1024 bytes.
    const std::string head = Lower(std::string(page.substr(0, 1024)));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const std::size_t end = head.find('>', at);
        const std::string tag =
            head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at += 5;
        std::size_t c = tag.find("charset");
        if (c == std::string::npos) {
            continue;
        }
        c += 7;
        while (c < tag.size() && IsAsciiSpace(tag[c])) {
            ++c;
        }
        if (c >= tag.size() || tag[c] != '=') {
            continue;
        }
        ++c;
        while (c < tag.size() && (IsAsciiSpace(tag[c]) || tag[c] == '"' || tag[c] == '\'')) {
            ++c;
        }
        std::size_t e = c;
        while (e < tag.size() && !IsAsciiSpace(tag[e]) && tag[e] != '"' && tag[e] != '\'' &&
               tag[e] != ';' && tag[e] != '/' && tag[e] != '>') {
            ++e;
        }
        if (e > c) {
            return tag.substr(c, e - c);
        }
    }
    return {};
}

std::string HtmlDocumentTitle(std::string_view page) {
    std::string charset;
    page = SkipBom(page, charset);
    if (charset.empty()) {
        charset = DeclaredCharset(page);
        // A page read as ASCII that calls itself UTF-16 cannot be UTF-16.
        if (charset.empty() || Lower(charset).rfind("utf-16", 0) == 0) {
            charset = ValidUtf8(page) ? "utf-8" : "windows-1252";
        }
    }
    const std::string text = DecodeToUtf8(page, charset);

    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    std::string title;
    if (const GumboNode* node = FindTitle(output->document)) {
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
                title += child->v.text.text;
            }
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);

    // Strip and collapse ASCII white space, as document.title does.
    std::string collapsed;
    bool space = false;
    for (char c : title) {
        if (IsAsciiSpace(c)) {
            space = !collapsed.empty();
        } else {
            if (space) {
                collapsed += ' ';
                space = false;
            }
            collapsed += c;
        }
    }
    std::string result;
    result.reserve(collapsed.size());
    for (std::size_t p = 0; p < collapsed.size();) {
        if (collapsed.compare(p, 4, "<br>") == 0) {
            result += ' ';
            p += 4;
        } else {
            result += collapsed[p++];
        }
    }
    return result;
}

std::string FirstTextLine(std::string_view text) {
    std::size_t pos = 0;
    const auto nextLine = [&] {
        std::string line;
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '\n') {
                break;
            }
            if (c != '\r') {
                line += c;
            }
        }
        return line;
    };
    if (text.empty()) {
        return {};
    }
    std::string line = nextLine();
    while (line.empty() && text.size() - pos >= 2) {
        line = nextLine();
    }
    std::size_t start = 0;
    char32_t cp = 0;
    while (start < line.size()) {
        const std::size_t n = DecodeUtf8(line, start, cp);
        if (!IsUnicodeSpace(cp)) {
            break;
        }
        start += n;
    }
    return line.substr(start);
}

DocumentTitle ExtractDocumentTitle(const std::string& path, bool useContent) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    DocumentTitle result;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        result.extension = "txt";
        result.title = name;
    } else {
        result.extension = Lower(name.substr(dot + 1));
        result.title = name.substr(0, dot);
    }
    if (!useContent) {
        return result;
    }
    const std::string& ext = result.extension;
    if (ext == "htm" || ext == "html" || ext == "asp") {
        result.title = HtmlDocumentTitle(ReadPrefix(path));
    } else if (ext == "txt") {
        std::string line = FirstTextLine(ReadPrefix(path));
        if (!line.empty()) {
            result.title = std::move(line);
        }
    }
    return result;
}
