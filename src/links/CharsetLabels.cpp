#include "links/CharsetLabels.h"

#include <cstring>

namespace {

struct Encoding {
    const char* name;
    const char* iconv; // nullptr: decoded without iconv
    bool singleByte;
    const char* labels; // separated by single spaces, lower case
};

// The browsers' table of labels. Nothing outside it names an encoding, however familiar the
// name is to iconv ("latin-1", "cp850"); and several labels here name another encoding than
// their iconv namesake, since pages that said ISO-8859-1 were written in windows-1252.
const Encoding kEncodings[] = {
    {"UTF-8", nullptr, false,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "IBM866", true, "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2", true,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 "
     "latin2"},
    {"ISO-8859-3", "ISO-8859-3", true,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 "
     "latin3"},
    {"ISO-8859-4", "ISO-8859-4", true,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 "
     "latin4"},
    {"ISO-8859-5", "ISO-8859-5", true,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6", true,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 "
     "iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7", true,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 "
     "iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8", true,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 "
     "iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    // Logical order changes the layout, not the characters.
    {"ISO-8859-8-I", "ISO-8859-8", true, "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10", true,
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", true, "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", true, "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15", true,
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "ISO-8859-16", true, "iso-8859-16"},
    {"KOI8-R", "KOI8-R", true, "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", true, "koi8-u koi8-ru"},
    {"macintosh", "MACINTOSH", true, "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "WINDOWS-874", true,
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "WINDOWS-1250", true, "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "WINDOWS-1251", true, "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", nullptr, true,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "WINDOWS-1253", true, "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "WINDOWS-1254", true,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
     "l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", "WINDOWS-1255", true, "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "WINDOWS-1256", true, "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "WINDOWS-1257", true, "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "WINDOWS-1258", true, "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC", true, "x-mac-cyrillic x-mac-ukrainian"},
    // The browsers' GBK decoder is their gb18030 decoder.
    {"GBK", "GB18030", false,
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "GB18030", false, "gb18030"},
    // Big5 as browsers read it takes in the Hong Kong supplement.
    {"Big5", "BIG5-HKSCS", false, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    // The Microsoft variants: ASCII stays ASCII, and the NEC and IBM rows are there.
    {"EUC-JP", "EUC-JP-MS", false, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", false, "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "WINDOWS-31J", false,
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    // Pages labelled EUC-KR use Windows' superset of it.
    {"EUC-KR", "CP949", false,
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    // Encodings that could smuggle markup past a filter: their pages read as one U+FFFD.
    {"replacement", nullptr, false,
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext "
     "iso-2022-kr"},
    {"UTF-16BE", nullptr, false, "unicodefffe utf-16be"},
    {"UTF-16LE", nullptr, false,
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", nullptr, false, "x-user-defined"},
};

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool HasLabel(const char* labels, std::string_view label) {
    for (const char* p = labels; *p != '\0';) {
        const char* end = std::strchr(p, ' ');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (std::string_view(p, n) == label) {
            return true;
        }
        p += n;
        if (*p == ' ') {
            ++p;
        }
    }
    return false;
}

const Encoding* FindEncoding(std::string_view name) {
    for (const Encoding& e : kEncodings) {
        if (name == e.name) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

std::string EncodingForLabel(std::string_view label) {
    while (!label.empty() && IsAsciiSpace(label.front())) {
        label.remove_prefix(1);
    }
    while (!label.empty() && IsAsciiSpace(label.back())) {
        label.remove_suffix(1);
    }
    std::string lower(label);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower.empty()) {
        return {};
    }
    for (const Encoding& e : kEncodings) {
        if (HasLabel(e.labels, lower)) {
            return e.name;
        }
    }
    return {};
}

const char* IconvNameForEncoding(std::string_view encoding) {
    const Encoding* e = FindEncoding(encoding);
    return e ? e->iconv : nullptr;
}

bool IsSingleByteEncoding(std::string_view encoding) {
    const Encoding* e = FindEncoding(encoding);
    return e && e->singleByte;
}

void CorrectSingleByteTable(std::string_view encoding, std::array<char32_t, 128>& table) {
    const auto set = [&](unsigned byte, char32_t cp) { table[byte - 0x80] = cp; };
    // Windows leaves some of 0x80-0x9F unassigned and passes them through as the C1 control
    // of the same value; browsers do the same, glibc rejects them.
    if (encoding.substr(0, 8) == "windows-") {
        for (unsigned b = 0x80; b < 0xA0; ++b) {
            if (table[b - 0x80] == 0xFFFD) {
                set(b, b);
            }
        }
    }
    if (encoding == "windows-1255") {
        set(0xCA, 0x05BA); // HEBREW POINT HOLAM HASER FOR VAV, missing from glibc
    } else if (encoding == "KOI8-U") {
        // The browsers' KOI8-U carries the Belarusian short u of KOI8-RU.
        set(0xAE, 0x045E);
        set(0xBE, 0x040E);
    } else if (encoding == "macintosh") {
        set(0xC6, 0x2206); // INCREMENT where glibc has GREEK CAPITAL DELTA
        set(0xF0, 0xF8FF); // the Apple logo, at Apple's own private-use code point
    } else if (encoding == "x-mac-cyrillic") {
        set(0xFF, 0x20AC); // the euro sign that replaced the currency sign
    }
}

char32_t LoneByteCharacter(std::string_view encoding, unsigned char byte) {
    if (byte != 0x80) {
        return 0;
    }
    if (encoding == "GBK" || encoding == "gb18030") {
        return 0x20AC;
    }
    return encoding == "Shift_JIS" ? 0x80 : 0;
}

char32_t CorrectMultiByteCharacter(std::string_view encoding, char32_t cp) {
    if (encoding != "ISO-2022-JP") {
        return cp;
    }
    // Browsers read JIS X 0208 through the Microsoft table, as Shift_JIS and EUC-JP-MS do;
    // glibc's ISO-2022-JP keeps the JIS forms of these six. Nothing else in that converter
    // yields them.
    switch (cp) {
    case 0x301C: // WAVE DASH
        return 0xFF5E;
    case 0x2016: // DOUBLE VERTICAL LINE
        return 0x2225;
    case 0x2212: // MINUS SIGN
        return 0xFF0D;
    case 0x00A2: // CENT SIGN
        return 0xFFE0;
    case 0x00A3: // POUND SIGN
        return 0xFFE1;
    case 0x00AC: // NOT SIGN
        return 0xFFE2;
    default:
        return cp;
    }
}
