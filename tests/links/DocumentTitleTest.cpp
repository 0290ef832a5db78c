#include "links/DocumentTitle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PageCase {
    const char* what;
    std::string page;
    std::string title;
};

// Pads a page with a comment so that what follows starts past the first 1024 bytes, out of
// reach of the prescan.
std::string PastPrescan(const std::string& head) {
    return head + "<!--" + std::string(1100, ' ') + "-->";
}

bool IsValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

void ExpectTitles(const PageCase* begin, const PageCase* end) {
    for (const PageCase* c = begin; c != end; ++c) {
        const std::string title = HtmlDocumentTitle(c->page);
        EXPECT_EQ(title, c->title) << c->what;
        EXPECT_TRUE(IsValidUtf8(title)) << c->what;
    }
}

} // namespace

// Labels name the encodings of the web's own table, which for several labels is another
// encoding than the converter of the same name.
TEST(HtmlTitleCharset, LabelsNameTheWebsEncodings) {
    const PageCase cases[] = {
        // 0x80 and 0x9F are the euro sign and Y-diaeresis in windows-1254, C1 controls in
        // ISO-8859-9.
        {"iso-8859-9 is windows-1254", "<meta charset=iso-8859-9><title>\x80\x9F\xFD</title>",
         "\xE2\x82\xAC\xC5\xB8\xC4\xB1"},
        {"latin5 is windows-1254", "<meta charset=latin5><title>\x80</title>", "\xE2\x82\xAC"},
        // 0x80 is the euro sign in windows-1252 and a C1 control in ISO-8859-1.
        {"iso-8859-1 is windows-1252", "<meta charset=iso-8859-1><title>\x80\x93</title>",
         "\xE2\x82\xAC\xE2\x80\x9C"},
        {"us-ascii is windows-1252", "<meta charset=us-ascii><title>caf\xE9 \x99</title>",
         "caf\xC3\xA9 \xE2\x84\xA2"},
        {"latin1 is windows-1252", "<meta charset=LATIN1><title>\x85</title>", "\xE2\x80\xA6"},
        {"tis-620 is windows-874", "<meta charset=tis-620><title>\x80\xA1</title>",
         "\xE2\x82\xAC\xE0\xB8\x81"},
        {"x-sjis is Shift_JIS", "<meta charset=x-sjis><title>\x93\xFA\x96\x7B</title>",
         "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"gb2312 is GBK", "<meta charset=gb2312><title>\xD6\xD0\xCE\xC4</title>",
         "\xE4\xB8\xAD\xE6\x96\x87"},
        {"euc-kr reaches the Windows extension",
         "<meta charset=ks_c_5601-1987><title>\x81\x41</title>", "\xEA\xB0\x82"},
        {"label with white space and case", "<meta charset=' KOI8-R '><title>\xC1</title>",
         "\xD0\xB0"},
        // The replacement encoding: the whole page is one U+FFFD, so there is no title.
        {"iso-2022-kr is replacement", "<meta charset=iso-2022-kr><title>plain</title>", ""},
        {"hz-gb-2312 is replacement", "<meta charset=hz-gb-2312><title>plain</title>", ""},
        // Unknown labels are ignored: the bytes are then read as UTF-8 when valid.
        {"unknown label", "<meta charset=latin-1><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"unknown label, invalid UTF-8", "<meta charset=8859-1><title>\xE9</title>", "\xC3\xA9"},
        {"iconv-only label", "<meta charset=cp850><title>\xC3\xA9</title>", "\xC3\xA9"},
        // A page that names UTF-16 in ASCII is not UTF-16.
        {"utf-16 label means UTF-8", "<meta charset=utf-16><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"utf-16be label means UTF-8", "<meta charset=utf-16be><title>\xC3\xA9 \xE9</title>",
         "\xC3\xA9 \xEF\xBF\xBD"},
        {"x-user-defined means windows-1252", "<meta charset=x-user-defined><title>\x80</title>",
         "\xE2\x82\xAC"},
        // A byte order mark outranks any declaration.
        {"BOM over meta", "\xEF\xBB\xBF<meta charset=windows-1252><title>\xC3\xA9</title>",
         "\xC3\xA9"},
        {"UTF-16BE BOM", std::string("\xFE\xFF\0<\0t\0i\0t\0l\0e\0>\xD8\x3D\xDE\x00", 20),
         "\xF0\x9F\x98\x80"},
        {"UTF-16LE lone surrogate", std::string("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0\x00\xD8x\0", 20),
         "\xEF\xBF\xBDx"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// The prescan reads markup as a browser's does, not by searching for "charset".
TEST(HtmlTitleCharset, PrescanReadsTagsAndAttributes) {
    const std::string title = "<title>\xE0\xEB</title>"; // "\u0430\u043B" in windows-1251
    const PageCase cases[] = {
        {"comment hides a meta",
         "<!-- <meta charset=koi8-r> --><meta charset=windows-1251>" + title, "\xD0\xB0\xD0\xBB"},
        {"shortest comment", "<!--><meta charset=windows-1251>" + title, "\xD0\xB0\xD0\xBB"},
        {"content without http-equiv ignored",
         "<meta content='text/html; charset=windows-1251'><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"http-equiv content-type honoured",
         "<meta http-equiv=Content-Type content=\"text/html;charset='windows-1251'\">" + title,
         "\xD0\xB0\xD0\xBB"},
        {"http-equiv after content",
         "<META CONTENT='text/html; charset=windows-1251' "
         "HTTP-EQUIV='content-type'>" +
             title,
         "\xD0\xB0\xD0\xBB"},
        {"other http-equiv",
         "<meta http-equiv=refresh content='0; charset=windows-1251'>"
         "<title>\xC3\xA9</title>",
         "\xC3\xA9"},
        {"charset attribute beats content",
         "<meta http-equiv=content-type content='charset=koi8-r' charset=windows-1251>" + title,
         "\xD0\xB0\xD0\xBB"},
        {"first of repeated attributes", "<meta charset=windows-1251 charset=koi8-r>" + title,
         "\xD0\xB0\xD0\xBB"},
        {"slash before attributes", "<meta/charset=windows-1251>" + title, "\xD0\xB0\xD0\xBB"},
        {"no meta without a space", "<metacharset=windows-1251><title>\xC3\xA9</title>",
         "\xC3\xA9"},
        {"charset inside another tag's attribute",
         "<p title='<meta charset=windows-1251>'><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"end tag's attributes skipped",
         "</p charset='<meta charset=windows-1251>'><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"processing instruction skipped",
         "<?x <meta charset=windows-1251>?><title>\xC3\xA9</title>", "\xC3\xA9"},
        {"unknown label then a known one",
         "<meta charset=bogus><meta charset=windows-1251>" + title, "\xD0\xB0\xD0\xBB"},
        {"unmatched quote in content",
         "<meta http-equiv=content-type content='charset=\"windows-1251'>"
         "<title>\xC3\xA9</title>",
         "\xC3\xA9"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// A <meta> that only the tree builder sees changes the encoding while it is a guess.
TEST(HtmlTitleCharset, LateMetaChangesATentativeEncoding) {
    const PageCase cases[] = {
        {"charset past 1024 bytes not prescanned, found by the tree builder",
         PastPrescan("<title>\xE0\xEB</title>") + "<meta charset=windows-1251>",
         "\xD0\xB0\xD0\xBB"},
        {"late meta re-decodes valid UTF-8",
         PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=koi8-r>", "\xD1\x86\xE2\x95\x98"},
        {"late http-equiv re-decodes",
         PastPrescan("<title>\xFD</title>") +
             "<meta http-equiv=content-type content='text/html; charset=iso-8859-9'>",
         "\xC4\xB1"},
        {"late meta naming the same encoding",
         PastPrescan("<title>\xE9</title>") + "<meta charset=latin1>", "\xC3\xA9"},
        {"late utf-16 means UTF-8",
         PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=utf-16>", "\xC3\xA9"},
        {"late utf-16 re-decodes windows-1252 as UTF-8",
         PastPrescan("<title>\xC3\xA9 \xFF</title>") + "<meta charset=utf-16le>",
         "\xC3\xA9 \xEF\xBF\xBD"},
        {"only the first late meta counts",
         PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=utf-8><meta charset=koi8-r>",
         "\xC3\xA9"},
        {"late unknown label ignored",
         PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=nonsense><meta charset=koi8-r>",
         "\xD1\x86\xE2\x95\x98"},
        {"prescan result is certain",
         "<meta charset=utf-8>" + PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=koi8-r>",
         "\xC3\xA9"},
        {"BOM is certain",
         "\xEF\xBB\xBF" + PastPrescan("<title>\xC3\xA9</title>") + "<meta charset=koi8-r>",
         "\xC3\xA9"},
        {"meta in a comment is no meta",
         PastPrescan("<title>\xC3\xA9</title>") + "<!-- <meta charset=koi8-r> -->", "\xC3\xA9"},
        {"meta inside svg breaks out",
         PastPrescan("<title>\xC3\xA9</title>") + "<svg><meta charset=koi8-r></svg>",
         "\xD1\x86\xE2\x95\x98"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// Character references beyond Unicode are U+FFFD, and the title is always valid UTF-8.
TEST(HtmlTitleCharset, HugeCharacterReferencesAreReplaced) {
    const PageCase cases[] = {
        {"hex just past Unicode", "<title>a&#x110000;b</title>",
         "a\xEF\xBF\xBD"
         "b"},
        {"decimal beyond 32 bits", "<title>a&#99999999999;b</title>",
         "a\xEF\xBF\xBD"
         "b"},
        {"hex with the sign bit", "<title>a&#x80000000;b</title>",
         "a\xEF\xBF\xBD"
         "b"},
        {"decimal with the sign bit", "<title>a&#2147483648;b</title>",
         "a\xEF\xBF\xBD"
         "b"},
        {"hex all ones", "<title>a&#xFFFFFFFF;b</title>",
         "a\xEF\xBF\xBD"
         "b"},
        {"64-bit hex, no semicolon", "<title>x&#xFFFFFFFFFFFFFFFF y</title>", "x\xEF\xBF\xBD y"},
        {"leading zeros are not huge", "<title>&#x0000000000041;&#0000000000066;</title>", "AB"},
        {"last code point", "<title>&#x10FFFF;</title>", "\xF4\x8F\xBF\xBF"},
        {"surrogate", "<title>&#xD800;</title>", "\xEF\xBF\xBD"},
        {"windows-1252 remap", "<title>&#x80;</title>", "\xE2\x82\xAC"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// Control characters and noncharacters are parse errors that a browser keeps in the text.
TEST(HtmlTitleCharset, ControlsAndNoncharactersAreKept) {
    const PageCase cases[] = {
        {"C0 and DEL",
         "<title>a\x01"
         "b\x0B"
         "c\x7F"
         "d</title>",
         "a\x01"
         "b\x0B"
         "c\x7F"
         "d"},
        {"C1 from windows-1252", "<meta charset=windows-1252><title>a\x81\x8D</title>",
         "a\xC2\x81\xC2\x8D"},
        {"C1 in UTF-8",
         "<title>a\xC2\x81"
         "b</title>",
         "a\xC2\x81"
         "b"},
        {"noncharacters", "<title>\xEF\xB7\x90 \xEF\xBF\xBF \xF0\x9F\xBF\xBE</title>",
         "\xEF\xB7\x90 \xEF\xBF\xBF \xF0\x9F\xBF\xBE"},
        {"private use kept too", "<title>\x01\xF4\x8F\xB8\x81</title>",
         "\xEF\xBF\xBD\xF4\x8F\xB8\x81"},
        {"NUL is replaced", std::string("<title>a\0b</title>", 18),
         "a\xEF\xBF\xBD"
         "b"},
    };
    ExpectTitles(std::begin(cases), std::end(cases));
}

// The decoders follow the browsers' tables where glibc's converters differ from them, and
// replace bad input as the browsers' decoders do.
TEST(HtmlTitleCharset, DecodersFollowTheBrowsers) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        // Bytes Windows leaves unassigned in 0x80-0x9F are the C1 controls of the same value.
        {"windows-1252", "a\x81\x8D\x90z", "a\xC2\x81\xC2\x8D\xC2\x90z"},
        {"cp1250", "\x81\x8A\x98", "\xC2\x81\xC5\xA0\xC2\x98"},
        {"windows-1253", "\xAA", "\xEF\xBF\xBD"}, // unassigned beyond 0x9F stays so
        {"windows-1255", "\xCA", "\xD6\xBA"},
        {"windows-1258", "a\xCC", "a\xCC\x80"}, // not composed into one character
        {"koi8-u", "\xAE\xBE", "\xD1\x9E\xD0\x8E"},
        {"mac", "\xC6\xF0", "\xE2\x88\x86\xEF\xA3\xBF"},
        {"x-mac-ukrainian", "\xFF", "\xE2\x82\xAC"},
        {"gbk", "\x80", "\xE2\x82\xAC"},
        // Japanese with the Microsoft forms of the wave dash and its kin, as browsers map them.
        {"shift_jis", "\x81\x60\x87\x40\x80", "\xEF\xBD\x9E\xE2\x91\xA0\xC2\x80"},
        {"euc-jp", "\xA1\xC1\xA1\xDD\xAD\xA1", "\xEF\xBD\x9E\xEF\xBC\x8D\xE2\x91\xA0"},
        {"iso-2022-jp", "\x1B$B\x21\x41\x21\x42\x21\x5D\x21\x71\x21\x72\x22\x4C\x1B(Bz",
         "\xEF\xBD\x9E\xE2\x88\xA5\xEF\xBC\x8D\xEF\xBF\xA0\xEF\xBF\xA1\xEF\xBF\xA2z"},
        {"x-user-defined", "a\x80\xFF", "a\xEF\x9E\x80\xEF\x9F\xBF"},
        {"iso-2022-kr", "anything", "\xEF\xBF\xBD"},
        {"iso-2022-kr", "", ""},
        // UTF-8: one U+FFFD for each maximal invalid sequence.
        {"utf-8", "a\xE2\x82z", "a\xEF\xBF\xBDz"},
        {"utf-8", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"utf-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"utf-8", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
        {"utf-8", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"utf-8", "ok \xC3\xA9", "ok \xC3\xA9"},
        // UTF-16: a lone surrogate is one U+FFFD, an odd last byte another.
        {"utf-16le", std::string("\x00\xD8x\0\x3D\xD8\x00\xDEy", 9),
         "\xEF\xBF\xBDx\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"utf-16be", std::string("\xDC\x00\0x", 4), "\xEF\xBF\xBDx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeToUtf8(c.bytes, c.label), c.text) << c.label << " " << c.bytes;
    }
}

// Without a converter in iconv a page still decodes, once: windows-1252 from its own table,
// anything else with U+FFFD for each byte beyond ASCII.
TEST(HtmlTitleCharset, MissingConverterFallsBackWithoutRecursion) {
    const auto none = [](std::string_view) -> const char* { return "NO-SUCH-CONVERTER"; };
    EXPECT_EQ(DecodeEncoding("caf\xE9 \x80\x81", "windows-1252", none),
              "caf\xC3\xA9 \xE2\x82\xAC\xC2\x81");
    EXPECT_EQ(DecodeEncoding("ab\x93\xFA", "Shift_JIS", none), "ab\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(DecodeEncoding("a\xC1", "KOI8-R", none), "a\xEF\xBF\xBD");
    EXPECT_EQ(DecodeEncoding("\xC3\xA9", "UTF-8", none), "\xC3\xA9");
    // An unknown label reaches no converter at all.
    EXPECT_EQ(DecodeToUtf8("caf\xE9", "no-such-label"), "caf\xC3\xA9");
}

TEST(HtmlTitleCharset, LabelTable) {
    struct Case {
        const char* label;
        const char* encoding;
    };
    const Case cases[] = {
        {"utf8", "UTF-8"},
        {"unicode20utf8", "UTF-8"},
        {" \tLatin1\n", "windows-1252"},
        {"ascii", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"iso-8859-11", "windows-874"},
        {"iso-8859-8-i", "ISO-8859-8-I"},
        {"sun_eu_greek", "ISO-8859-7"},
        {"x-sjis", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"gb2312", "GBK"},
        {"gb18030", "gb18030"},
        {"big5-hkscs", "Big5"},
        {"windows-949", "EUC-KR"},
        {"csiso2022kr", "replacement"},
        {"iso-2022-cn-ext", "replacement"},
        {"utf-16", "UTF-16LE"},
        {"unicodefffe", "UTF-16BE"},
        {"x-user-defined", "x-user-defined"},
        {"x-mac-ukrainian", "x-mac-cyrillic"},
        {"latin-1", ""},
        {"cp850", ""},
        {"", ""},
        {"utf-8x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodingForLabel(c.label), c.encoding) << c.label;
    }
}

// Pages the HTML parser would take minutes over, or gigabytes, or its whole stack: many
// unclosed tags (each a parse error) and nesting hundreds of thousands deep. The title is
// still found, and the page is read in reasonable time and memory.
TEST(HtmlTitlePathological, DeepAndBrokenPagesStillGiveTheirTitle) {
    std::string deep;
    for (int i = 0; i < 300000; ++i) {
        deep += "<div>";
    }
    EXPECT_EQ(HtmlDocumentTitle(deep + "<title>deep</title>"), "deep");
    EXPECT_EQ(HtmlDocumentTitle("<title>first</title>" + deep), "first");
    // Ordinary nesting is left alone.
    EXPECT_EQ(HtmlDocumentTitle("<html><head><title>a &amp; b</title></head><body><div><p>x"),
              "a & b");
}
