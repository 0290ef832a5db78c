/*
 * Checks CompareNoCase and LikeNoCase on UTF-8 text. Case folding covers non-ASCII letters, and
 * the LIKE wildcards count characters, not bytes.
 */
#include "store/NoCaseText.h"

#include <gtest/gtest.h>

TEST(NoCaseText, CompareIgnoresLetterCaseOfAllScripts) {
    EXPECT_EQ(CompareNoCase("Report", "rEPORT"), 0);
    EXPECT_EQ(CompareNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0); // Été / éTÉ
    EXPECT_EQ(CompareNoCase("\xC3\x84rger", "\xC3\xA4RGER"), 0);           // Ärger / äRGER
    EXPECT_EQ(CompareNoCase("\xD0\x94\xD0\xBE\xD0\xBC", "\xD0\xB4\xD0\x9E\xD0\x9C"), 0); // Дом
    EXPECT_LT(CompareNoCase("abc", "abd"), 0);
    // When one string is a prefix of the other, the longer one compares greater.
    EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
    // Folding case does not remove accents, so a plain e differs from the accented one.
    EXPECT_NE(CompareNoCase("e", "\xC3\xA9"), 0);
}

TEST(NoCaseText, LikeWildcards) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"%port%", "Annual REPORT 2020", true},
        {"%port", "Annual REPORT 2020", false},
        {"R_port", "report", true},
        {"R_port", "reeport", false},
        {"%", "", true},
        {"", "", true},
        {"_", "", false},
        {"_", "\xC3\xA9", true},                                    // one character, two bytes
        {"%\xC3\x89T\xC3\x89%", "summer \xC3\xA9t\xC3\xA9!", true}, // %ÉTÉ% in "été"
        {"%\xD0\x94%", "\xD0\xB4\xD0\xBE\xD0\xBC", true},           // %Д% in "дом"
        {"a%b%c", "aXbYbZc", true},
        {"a%b%c", "aXbYbZ", false},
        {"%o'brien%", "Notes by O'Brien", true},
    };
    for (const auto& c : cases) {
        // The pattern and text are streamed so that a failure names its row, since one loop covers
        // every case.
        EXPECT_EQ(LikeNoCase(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
    // With an escape character given, the character after it is matched literally, so "!%" needs a
    // real percent sign and "1000" does not match.
    EXPECT_TRUE(LikeNoCase("100!%", "100%", U'!'));
    EXPECT_FALSE(LikeNoCase("100!%", "1000", U'!'));
}
