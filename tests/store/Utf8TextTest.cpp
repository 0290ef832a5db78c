/*
 * Table-driven checks of the UTF-8 helpers. CutToChars trims a string in place to at most max
 * characters and never splits a multi-byte character. CountChars counts characters, and FoldCase
 * lowers letters outside ASCII too. Bytes that are not valid UTF-8, including a sequence cut
 * short, count as one character each, so cutting can still stop between them.
 */
#include "store/Utf8Text.h"

#include <gtest/gtest.h>

TEST(Utf8Text, CutKeepsWholeCharactersAndCountsInvalidBytesAsOne) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"", 5, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"}, // ééé → éé
        {"a\xE6\x97\xA5\xE6\x9C\xAC", 2, "a\xE6\x97\xA5"},   // a日本 → a日
        {"\xF0\x9F\x93\x81x", 1, "\xF0\x9F\x93\x81"},        // 📁x → 📁
        {"\xFF\xFEzz", 2, "\xFF\xFE"},                       // bytes that are not UTF-8
        {"\xE6\x97", 1, "\xE6"},                             // a cut-off sequence
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        CutToChars(s, c.max);
        EXPECT_EQ(s, c.expected) << "max " << c.max;
    }
}

TEST(Utf8Text, CountsCharacters) {
    EXPECT_EQ(CountChars(""), 0u);
    EXPECT_EQ(CountChars("R\xC3\xA9sum\xC3\xA9"), 6u);
    // Two bytes of an unfinished sequence count as two characters, which is why the cut case above
    // keeps just the first byte for max 1.
    EXPECT_EQ(CountChars("\xE6\x97"), 2u);
}

TEST(Utf8Text, FoldsCaseBeyondAscii) {
    EXPECT_EQ(FoldCase(U'A'), U'a');
    EXPECT_EQ(FoldCase(U'\u00C9'), U'\u00E9'); // É
    EXPECT_EQ(FoldCase(U'\u0414'), U'\u0434'); // Д
    EXPECT_EQ(FoldCase(U'1'), U'1');
    EXPECT_EQ(FoldCase(0xDCC3), 0xDCC3u); // a stray byte stays itself
}
