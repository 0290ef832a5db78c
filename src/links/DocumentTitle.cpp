#include "links/DocumentTitle.h"

#include "store/Utf8Text.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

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

void AppendReplacement(std::string& out) {
    AppendUtf8(out, kReplacementChar);
}

// UTF-8 as browsers decode it: a sequence broken off early becomes a single U+FFFD, and the
// byte that broke it is read afresh, so one bad byte never swallows good text after it.
std::string DecodeUtf8Bytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t need = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            lower = b0 == 0xE0 ? 0xA0 : 0x80;
            upper = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            lower = b0 == 0xF0 ? 0x90 : 0x80;
            upper = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            AppendReplacement(out);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need && i + k < bytes.size(); ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (b < lower || b > upper) {
                break;
            }
            lower = 0x80;
            upper = 0xBF;
        }
        if (k == need + 1) {
            out.append(bytes.substr(i, k));
        } else {
            AppendReplacement(out);
        }
        i += k;
    }
    return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t unit = unitAt(i);
        i += 2;
        if (unit < 0xD800 || unit > 0xDFFF) {
            AppendUtf8(out, unit);
        } else if (unit <= 0xDBFF && i + 1 < bytes.size() && unitAt(i) >= 0xDC00 &&
                   unitAt(i) <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i) - 0xDC00));
            i += 2;
        } else {
            // A lone surrogate; the unit after a lone lead is read on its own.
            AppendReplacement(out);
        }
    }
    if (i < bytes.size()) {
        AppendReplacement(out); // an odd byte at the end
    }
    return out;
}

// windows-1252 is the fallback for every page that declares nothing and is not UTF-8, so it
// never depends on iconv having a converter. Bytes 0xA0-0xFF are Latin-1; 0x80-0x9F are these,
// the unassigned five passed through as C1 controls as Windows and browsers do.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string DecodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
    }
    return out;
}

std::string DecodeUserDefined(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? b : 0xF780 + b - 0x80);
    }
    return out;
}

// ASCII as it is and U+FFFD for each other byte: what is left when no converter can be had.
std::string DecodeAsciiOnly(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out += c;
        } else {
            AppendReplacement(out);
        }
    }
    return out;
}

iconv_t OpenToUtf32(const char* from) {
    return from ? iconv_open("UTF-32LE", from) : reinterpret_cast<iconv_t>(-1);
}

bool IsOpen(iconv_t cd) {
    return cd != reinterpret_cast<iconv_t>(-1);
}

char32_t Utf32At(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 |
           static_cast<char32_t>(u[2]) << 16 | static_cast<char32_t>(u[3]) << 24;
}

// Single-byte encodings go through a table that iconv fills one byte at a time, so that
// glibc's deviations from the browsers' tables can be corrected, and so that converters that
// hold a character back to combine it with the next (windows-1255, windows-1258) cannot
// compose characters a browser shows apart.
std::string DecodeSingleByte(std::string_view bytes, std::string_view encoding,
                             const char* iconvName) {
    std::array<char32_t, 128> table{};
    table.fill(kReplacementChar);
    const iconv_t cd = OpenToUtf32(iconvName);
    if (IsOpen(cd)) {
        for (unsigned b = 0x80; b < 0x100; ++b) {
            char in = static_cast<char>(b);
            char* inPtr = &in;
            std::size_t inLeft = 1;
            char buf[16];
            char* outPtr = buf;
            std::size_t outLeft = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            if (r != static_cast<std::size_t>(-1)) {
                iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            }
            if (r != static_cast<std::size_t>(-1) && outPtr - buf == 4) {
                table[b - 0x80] = Utf32At(buf);
            }
        }
        iconv_close(cd);
    }
    CorrectSingleByteTable(encoding, table);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendUtf8(out, b < 0x80 ? b : table[b - 0x80]);
    }
    return out;
}

std::string DecodeMultiByte(std::string_view bytes, std::string_view encoding,
                            const char* iconvName) {
    const iconv_t cd = OpenToUtf32(iconvName);
    if (!IsOpen(cd)) {
        return DecodeAsciiOnly(bytes);
    }
    std::string out;
    out.reserve(bytes.size());
    std::string chunk(4096, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    const auto flush = [&](const char* end) {
        for (const char* p = chunk.data(); p + 4 <= end; p += 4) {
            AppendUtf8(out, CorrectMultiByteCharacter(encoding, Utf32At(p)));
        }
    };
    while (inLeft > 0) {
        char* dst = chunk.data();
        std::size_t dstLeft = chunk.size();
        const std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        flush(dst);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // An invalid or cut-off sequence: one replacement, then on with the next byte.
            const char32_t alone = LoneByteCharacter(encoding, static_cast<unsigned char>(*in));
            AppendUtf8(out, alone ? alone : kReplacementChar);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = chunk.data();
    std::size_t dstLeft = chunk.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    flush(dst);
    iconv_close(cd);
    return out;
}

std::string_view SkipBom(std::string_view page, std::string& encoding) {
    if (page.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding = "UTF-8";
        return page.substr(3);
    }
    if (page.substr(0, 2) == "\xFF\xFE") {
        encoding = "UTF-16LE";
        return page.substr(2);
    }
    if (page.substr(0, 2) == "\xFE\xFF") {
        encoding = "UTF-16BE";
        return page.substr(2);
    }
    return page;
}

// A page read as ASCII cannot be UTF-16, and x-user-defined only ever meant windows-1252 in
// a declaration.
std::string AsDeclared(std::string encoding) {
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        return "UTF-8";
    }
    if (encoding == "x-user-defined") {
        return "windows-1252";
    }
    return encoding;
}

// The prescan over the first 1024 bytes of a page. Running out of bytes anywhere ends it
// without a result, as a browser's does.
class Prescan {
public:
    explicit Prescan(std::string_view page) : m_b(page.substr(0, 1024)) {}

    std::string Run() {
        for (m_pos = 0; m_pos < m_b.size(); ++m_pos) {
            if (StartsWith("<!--")) {
                // "<!-->" closes itself: the dashes of the opening count.
                const std::size_t end = m_b.find("-->", m_pos + 2);
                if (end == std::string_view::npos) {
                    return {};
                }
                m_pos = end + 2;
            } else if (StartsWithNoCase("<meta") && m_pos + 5 < m_b.size() &&
                       (IsSpace(m_b[m_pos + 5]) || m_b[m_pos + 5] == '/')) {
                m_pos += 5;
                std::string charset;
                if (!Meta(charset)) {
                    return {};
                }
                if (!charset.empty()) {
                    return AsDeclared(charset);
                }
            } else if (m_b[m_pos] == '<' && m_pos + 1 < m_b.size() &&
                       (IsAlpha(m_b[m_pos + 1]) ||
                        (m_b[m_pos + 1] == '/' && m_pos + 2 < m_b.size() &&
                         IsAlpha(m_b[m_pos + 2])))) {
                while (m_pos < m_b.size() && !IsSpace(m_b[m_pos]) && m_b[m_pos] != '>') {
                    ++m_pos;
                }
                std::string name;
                std::string value;
                int found = 0;
                while ((found = Attribute(name, value)) == 1) {
                }
                if (found < 0) {
                    return {};
                }
            } else if (StartsWith("<!") || StartsWith("</") || StartsWith("<?")) {
                const std::size_t end = m_b.find('>', m_pos + 1);
                if (end == std::string_view::npos) {
                    return {};
                }
                m_pos = end;
            }
        }
        return {};
    }

private:
    static bool IsSpace(char c) { return IsAsciiSpace(c); }
    static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static char LowerAscii(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

    bool StartsWith(std::string_view s) const { return m_b.substr(m_pos, s.size()) == s; }
    bool StartsWithNoCase(std::string_view s) const {
        if (m_b.size() - m_pos < s.size()) {
            return false;
        }
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (LowerAscii(m_b[m_pos + i]) != s[i]) {
                return false;
            }
        }
        return true;
    }

    // The attributes of a <meta>, m_pos after its name; false when the bytes run out. The
    // encoding found, if any, is left in charset.
    bool Meta(std::string& charset) {
        std::vector<std::string> seen;
        bool gotPragma = false;
        enum class Pragma { Unset, Needed, NotNeeded } needPragma = Pragma::Unset;
        bool charsetKnown = false; // set by content, or by a charset attribute naming nothing
        std::string name;
        std::string value;
        int found = 0;
        while ((found = Attribute(name, value)) == 1) {
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                continue;
            }
            seen.push_back(name);
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content") {
                const std::string fromContent = CharsetFromContentType(value);
                if (!fromContent.empty() && !charsetKnown) {
                    charset = fromContent;
                    charsetKnown = true;
                    needPragma = Pragma::Needed;
                }
            } else if (name == "charset") {
                charset = EncodingForLabel(value);
                charsetKnown = true;
                needPragma = Pragma::NotNeeded;
            }
        }
        if (found < 0) {
            return false;
        }
        if (needPragma == Pragma::Unset || (needPragma == Pragma::Needed && !gotPragma)) {
            charset.clear();
        }
        return true;
    }

    // Reads one attribute at m_pos into name and value (both lower case): 1 when one was
    // read, 0 at the tag's ">", -1 when the bytes ran out.
    int Attribute(std::string& name, std::string& value) {
        name.clear();
        value.clear();
        const auto at = [&]() -> int {
            return m_pos < m_b.size() ? static_cast<unsigned char>(m_b[m_pos]) : -1;
        };
        while (at() >= 0 && (IsSpace(static_cast<char>(at())) || at() == '/')) {
            ++m_pos;
        }
        if (at() < 0) {
            return -1;
        }
        if (at() == '>') {
            return 0;
        }
        for (;; ++m_pos) {
            const int c = at();
            if (c < 0) {
                return -1;
            }
            if (c == '=' && !name.empty()) {
                ++m_pos;
                break;
            }
            if (IsSpace(static_cast<char>(c))) {
                while (at() >= 0 && IsSpace(static_cast<char>(at()))) {
                    ++m_pos;
                }
                if (at() < 0) {
                    return -1;
                }
                if (at() != '=') {
                    return 1; // a name without a value; this byte starts the next one
                }
                ++m_pos;
                break;
            }
            if (c == '/' || c == '>') {
                return 1;
            }
            name += LowerAscii(static_cast<char>(c));
        }
        while (at() >= 0 && IsSpace(static_cast<char>(at()))) {
            ++m_pos;
        }
        const int first = at();
        if (first < 0) {
            return -1;
        }
        if (first == '"' || first == '\'') {
            for (++m_pos;; ++m_pos) {
                const int c = at();
                if (c < 0) {
                    return -1;
                }
                if (c == first) {
                    ++m_pos;
                    return 1;
                }
                value += LowerAscii(static_cast<char>(c));
            }
        }
        if (first == '>') {
            return 1;
        }
        for (;; ++m_pos) {
            const int c = at();
            if (c < 0) {
                return -1;
            }
            if (IsSpace(static_cast<char>(c)) || c == '>') {
                return 1;
            }
            value += LowerAscii(static_cast<char>(c));
        }
    }

    std::string_view m_b;
    std::size_t m_pos = 0;
};

// gumbo 0.10 mishandles numeric character references whose value overflows an int: it loses
// the text after them. Every value past U+10FFFF means U+FFFD alike, so such a reference is
// rewritten to the first value past it, which gumbo handles, before the parse.
std::string ClampNumericReferences(std::string text) {
    std::size_t at = 0;
    while ((at = text.find("&#", at)) != std::string::npos) {
        std::size_t p = at + 2;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex) {
            ++p;
        }
        const std::size_t digitsStart = p;
        std::uint64_t value = 0;
        for (; p < text.size() && std::isxdigit(static_cast<unsigned char>(text[p])) &&
               (hex || std::isdigit(static_cast<unsigned char>(text[p])));
             ++p) {
            const int d = std::isdigit(static_cast<unsigned char>(text[p]))
                              ? text[p] - '0'
                              : std::tolower(static_cast<unsigned char>(text[p])) - 'a' + 10;
            value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + d, 0x110000);
        }
        if (value > 0x10FFFF) {
            text.replace(digitsStart, p - digitsStart, hex ? "110000" : "1114112");
            p = digitsStart;
        }
        at = p;
    }
    return text;
}

// gumbo turns control characters and noncharacters into U+FFFD, where browsers only note a
// parse error and keep them; they cross the parse as private-use stand-ins instead, unless
// the page uses that corner of the private-use plane itself.
constexpr char32_t kStandInFirst = 0x10FE00;
constexpr char32_t kStandInEnd = 0x10FF62;

bool GumboReplaces(char32_t c) {
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
           (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

char32_t StandInFor(char32_t c) {
    if (c < 0xA0) {
        return kStandInFirst + c;
    }
    if (c >= 0xFDD0 && c <= 0xFDEF) {
        return 0x10FF00 + (c - 0xFDD0);
    }
    return 0x10FF40 + (c >> 16) * 2 + (c & 1);
}

char32_t FromStandIn(char32_t s) {
    if (s < 0x10FF00) {
        return s - kStandInFirst;
    }
    if (s < 0x10FF40) {
        return 0xFDD0 + (s - 0x10FF00);
    }
    const char32_t k = s - 0x10FF40;
    return ((k / 2) << 16) | 0xFFFE | (k & 1);
}

// Replaces each code point of valid UTF-8 text for which map gives another.
template <typename Map> std::string MapCodePoints(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = DecodeUtf8(text, i, cp);
        const char32_t mapped = map(cp);
        if (mapped == cp) {
            out.append(text.substr(i, n));
        } else {
            AppendUtf8(out, mapped);
        }
        i += n;
    }
    return out;
}

bool UsesStandIns(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        i += DecodeUtf8(text, i, cp);
        if (cp >= kStandInFirst && cp < kStandInEnd) {
            return true;
        }
    }
    return false;
}

bool IsHtmlElement(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag &&
           node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

const GumboVector* ChildrenOf(const GumboNode* node) {
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

// The document's nodes in tree order (depth first, children in order), walked with a
// stack of its own: a page may nest elements hundreds of thousands deep. visit returns
// true to stop; descend says whether a node's children are walked.
template <typename Visit, typename Descend>
void WalkInOrder(const GumboNode* root, Visit visit, Descend descend) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (visit(node)) {
            return;
        }
        const GumboVector* children = descend(node) ? ChildrenOf(node) : nullptr;
        for (unsigned i = children != nullptr ? children->length : 0; i > 0; --i) {
            pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
        }
    }
}

// The first <title> of the document; a template's contents are not in the document.
const GumboNode* FindTitle(const GumboNode* root) {
    const GumboNode* title = nullptr;
    WalkInOrder(
        root,
        [&](const GumboNode* node) {
            if (IsHtmlElement(node, GUMBO_TAG_TITLE)) {
                title = node;
            }
            return title != nullptr;
        },
        [](const GumboNode* node) { return node->type != GUMBO_NODE_TEMPLATE; });
    return title;
}

// The encoding the first <meta> that names one gives, in the order the tree builder met
// them; a <meta> in a template was met too.
std::string FirstMetaEncoding(const GumboNode* root) {
    std::string encoding;
    WalkInOrder(
        root,
        [&](const GumboNode* node) {
            if (!IsHtmlElement(node, GUMBO_TAG_META)) {
                return false;
            }
            const GumboVector* attrs = &node->v.element.attributes;
            if (const GumboAttribute* charset = gumbo_get_attribute(attrs, "charset")) {
                encoding = EncodingForLabel(charset->value);
                if (!encoding.empty()) {
                    return true;
                }
            }
            const GumboAttribute* equiv = gumbo_get_attribute(attrs, "http-equiv");
            const GumboAttribute* content = gumbo_get_attribute(attrs, "content");
            if (equiv && content && Lower(equiv->value) == "content-type") {
                encoding = CharsetFromContentType(content->value);
            }
            return !encoding.empty();
        },
        [](const GumboNode*) { return true; });
    return encoding;
}

struct ParsedPage {
    std::string title;
    std::string metaEncoding;
};

// The HTML parser's work per tag grows with the number of open elements, and it frees its
// tree by recursion: a page of a few hundred thousand unclosed tags takes minutes and then
// overflows the stack. Real pages nest a few dozen deep. Past kMaxNesting open tags (as a
// rough count of start and end tags sees them) a further start tag is made text by
// turning its "<" into a space, except <title> and <meta>, which the title needs.
constexpr std::size_t kMaxNesting = 2048;

bool IsVoidTag(std::string_view name) {
    static constexpr std::string_view kVoid[] = {"area",  "base",   "br",    "col",  "embed",
                                                 "hr",    "img",    "input", "link", "meta",
                                                 "param", "source", "track", "wbr"};
    return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

void BoundNesting(std::string& text) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '<') {
            continue;
        }
        const bool end = text[i + 1] == '/';
        std::size_t n = i + (end ? 2 : 1);
        if (n >= text.size() || !std::isalpha(static_cast<unsigned char>(text[n]))) {
            continue;
        }
        std::string name;
        while (n < text.size() && std::isalnum(static_cast<unsigned char>(text[n]))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[n++])));
        }
        if (end) {
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        const std::size_t close = text.find('>', n);
        const bool selfClosing = close != std::string::npos && close > n && text[close - 1] == '/';
        if (IsVoidTag(name) || selfClosing) {
            continue;
        }
        if (depth >= kMaxNesting && name != "title" && name != "meta") {
            text[i] = ' ';
            continue;
        }
        ++depth;
    }
}

ParsedPage ParseDecoded(const std::string& decoded) {
    std::string text = ClampNumericReferences(decoded);
    BoundNesting(text);
    const bool standIns = !UsesStandIns(text);
    if (standIns) {
        text = MapCodePoints(text, [](char32_t c) { return GumboReplaces(c) ? StandInFor(c) : c; });
    }
    // Parse errors are not wanted, and keeping them (each with a copy of the open elements)
    // takes gigabytes on a page of many unclosed tags.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
    ParsedPage parsed;
    if (const GumboNode* node = FindTitle(output->document)) {
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
                parsed.title += child->v.text.text;
            }
        }
    }
    parsed.metaEncoding = FirstMetaEncoding(output->document);
    gumbo_destroy_output(&options, output);
    if (standIns) {
        parsed.title = MapCodePoints(parsed.title, [](char32_t c) {
            return c >= kStandInFirst && c < kStandInEnd ? FromStandIn(c) : c;
        });
    }
    return parsed;
}

} // namespace

std::string DecodeEncoding(std::string_view bytes, std::string_view encoding,
                           IconvNameLookup iconvName) {
    if (encoding == "UTF-8") {
        return DecodeUtf8Bytes(bytes);
    }
    if (encoding == "windows-1252") {
        return DecodeWindows1252(bytes);
    }
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        return DecodeUtf16(bytes, encoding == "UTF-16BE");
    }
    if (encoding == "x-user-defined") {
        return DecodeUserDefined(bytes);
    }
    if (encoding == "replacement") {
        return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    }
    const char* name = iconvName(encoding);
    return IsSingleByteEncoding(encoding) ? DecodeSingleByte(bytes, encoding, name)
                                          : DecodeMultiByte(bytes, encoding, name);
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& charsetLabel) {
    std::string encoding = EncodingForLabel(charsetLabel);
    if (encoding.empty()) {
        encoding = ValidUtf8(bytes) ? "UTF-8" : "windows-1252";
    }
    return DecodeEncoding(bytes, encoding);
}

std::string CharsetFromContentType(std::string_view content) {
    const std::string lower = Lower(std::string(content));
    std::size_t pos = 0;
    for (;;) {
        const std::size_t found = lower.find("charset", pos);
        if (found == std::string::npos) {
            return {};
        }
        pos = found + 7;
        while (pos < lower.size() && IsAsciiSpace(lower[pos])) {
            ++pos;
        }
        if (pos < lower.size() && lower[pos] == '=') {
            break;
        }
        // Not "charset=": look again from here.
    }
    ++pos;
    while (pos < lower.size() && IsAsciiSpace(lower[pos])) {
        ++pos;
    }
    if (pos >= lower.size()) {
        return {};
    }
    const char quote = lower[pos];
    if (quote == '"' || quote == '\'') {
        const std::size_t end = lower.find(quote, pos + 1);
        if (end == std::string::npos) {
            return {};
        }
        return EncodingForLabel(content.substr(pos + 1, end - pos - 1));
    }
    std::size_t end = pos;
    while (end < lower.size() && !IsAsciiSpace(lower[end]) && lower[end] != ';') {
        ++end;
    }
    return EncodingForLabel(content.substr(pos, end - pos));
}

std::string DeclaredCharset(std::string_view page) {
    return Prescan(page).Run();
}

std::string HtmlDocumentTitle(std::string_view page) {
    std::string encoding;
    page = SkipBom(page, encoding);
    bool tentative = false;
    if (encoding.empty()) {
        encoding = DeclaredCharset(page);
    }
    if (encoding.empty()) {
        encoding = ValidUtf8(page) ? "UTF-8" : "windows-1252";
        tentative = true;
    }
    ParsedPage parsed = ParseDecoded(DecodeEncoding(page, encoding));
    if (tentative && !parsed.metaEncoding.empty()) {
        // A browser that meets such a <meta> while its encoding is a guess starts over in
        // the declared one.
        const std::string declared = AsDeclared(parsed.metaEncoding);
        if (declared != encoding) {
            parsed = ParseDecoded(DecodeEncoding(page, declared));
        }
    }

    // Strip and collapse ASCII white space, as document.title does.
    std::string collapsed;
    bool space = false;
    for (char c : parsed.title) {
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
    // Whatever the parser let through, the title is valid UTF-8.
    return DecodeUtf8Bytes(result);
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
