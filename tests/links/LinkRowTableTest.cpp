#include "links/LinkRowTable.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(LinkRowTable, SizesInKilobytes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "1 KB"},
        {1023, "1 KB"},
        {1024, "2 KB"},
        {1024000, "1,001 KB"},
        {1022976, "1,000 KB"},
        {1022975, "999 KB"},
        {1024LL * 1000000, "1,000,001 KB"},
        {5'000'000'000LL, "4,882,813 KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSizeKb(c.bytes), c.text) << c.bytes;
    }
}

TEST(LinkRowTable, CompareByColumn) {
    LinkRowEntry a{"pdf", "Beta", 10, 45000.5, "ann", "/b/x.pdf", "k1", 1};
    LinkRowEntry b{"doc", "alpha", 20, 45000.25, "Bob", "/a/y.doc", "k2", 2};
    EXPECT_GT(CompareEntries(a, b, 0), 0); // extension
    EXPECT_LT(CompareEntries(a, b, 1), 0); // "Beta" < "alpha": letter case counts
    EXPECT_LT(CompareEntries(a, b, 2), 0); // size
    EXPECT_GT(CompareEntries(a, b, 3), 0); // date
    EXPECT_GT(CompareEntries(a, b, 4), 0); // "ann" > "Bob"
    EXPECT_GT(CompareEntries(a, b, 5), 0); // full path
    EXPECT_LT(CompareEntries(a, b, 6), 0);
    EXPECT_EQ(CompareEntries(a, a, 3), 0);
}

TEST(LinkRowTable, DatesInTheUsersLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatLinkDate(45000.0), QStringLiteral("15.03.23")); // midnight: date alone
    EXPECT_EQ(FormatLinkDate(45000.75), QStringLiteral("15.03.23 18:00"));
    EXPECT_EQ(FormatLinkDate(2.5), QStringLiteral("01.01.00 12:00")); // 1 January 1900
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatLinkDate(45000.75),
              QStringLiteral("3/15/23 6:00\u202FPM").replace(u'\u202F', u' '))
        << FormatLinkDate(45000.75).toStdString();
    QLocale::setDefault(QLocale::system());
}
