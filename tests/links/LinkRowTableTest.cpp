#include "links/LinkRowTable.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <string>
#include <vector>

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
    const LinkRowView va = LinkRowView::Of(a);
    const LinkRowView vb = LinkRowView::Of(b);
    EXPECT_GT(CompareEntries(va, vb, 0), 0); // extension
    EXPECT_LT(CompareEntries(va, vb, 1), 0); // "Beta" < "alpha": letter case counts
    EXPECT_LT(CompareEntries(va, vb, 2), 0); // size
    EXPECT_GT(CompareEntries(va, vb, 3), 0); // date
    EXPECT_GT(CompareEntries(va, vb, 4), 0); // "ann" > "Bob"
    EXPECT_GT(CompareEntries(va, vb, 5), 0); // full path
    EXPECT_LT(CompareEntries(va, vb, 6), 0);
    EXPECT_EQ(CompareEntries(va, va, 3), 0);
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

TEST(LinkRowTable, EntriesReadBackAsAppendedAcrossBlocks) {
    // Texts of every length up to several blocks' worth, empty ones, and bytes that are not
    // ASCII; enough entries to fill many shared blocks.
    std::vector<LinkRowEntry> entries;
    for (int i = 0; i < 20000; ++i) {
        LinkRowEntry e;
        e.chExt = i % 7 == 0 ? "" : "pdf";
        e.chTitle = "Bericht \xc3\xbc" + std::to_string(i);
        e.chAuthor = std::string(static_cast<std::size_t>(i % 40), 'a');
        e.chPath = "/srv/" + std::string(static_cast<std::size_t>(i % 300), 'p');
        e.chKey = i % 5 == 0 ? "" : "key " + std::to_string(i);
        e.nDataSize = 5'000'000'000LL + i;
        e.nDate = 45000.25 + i;
        e.nId = i * 3;
        entries.push_back(e);
    }
    entries[4321].chPath = "/" + std::string(600 * 1024, 'x'); // a block of its own
    entries[4322].chTitle.clear();
    entries[4323] = LinkRowEntry{}; // no text at all
    const auto record = [&](std::size_t i) {
        FileInfoRecord r;
        r.chExt = entries[i].chExt;
        r.chTitle = entries[i].chTitle;
        r.chAuthor = entries[i].chAuthor;
        r.chPath = entries[i].chPath;
        r.chKey = entries[i].chKey;
        r.nDataSize = entries[i].nDataSize;
        r.nDate = entries[i].nDate;
        r.nId = entries[i].nId;
        return r;
    };

    // Entries appended one by one, as entries or as records; then runs of them in pages
    // taken whole (the entry with no text in one of its own) between single ones.
    struct Run {
        std::size_t from, to;
        bool page;
    };
    const Run runs[] = {{0, 1000, false},   {1000, 2000, true}, {2000, 4323, false},
                        {4323, 4324, true}, {4324, 5000, true}, {5000, 5001, false},
                        {5001, 20000, true}};
    LinkRowTable table;
    for (int round = 0; round < 3; ++round) {
        for (const Run& run : runs) {
            if (round == 2 && run.page) {
                LinkRowPage page;
                for (std::size_t i = run.from; i < run.to; ++i) {
                    page.Append(record(i));
                }
                table.Take(page);
                EXPECT_TRUE(page.Empty());
                continue;
            }
            for (std::size_t i = run.from; i < run.to; ++i) {
                EXPECT_EQ(round == 0 || i % 2 == 0 ? table.Append(entries[i])
                                                   : table.Append(record(i)),
                          i);
            }
        }
        ASSERT_EQ(table.Size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const LinkRowView v = table[i];
            const LinkRowEntry& e = entries[i];
            ASSERT_TRUE(v.chExt == e.chExt && v.chTitle == e.chTitle && v.chAuthor == e.chAuthor &&
                        v.chPath == e.chPath && v.chKey == e.chKey && v.nDataSize == e.nDataSize &&
                        v.nDate == e.nDate && v.nId == e.nId)
                << round << " " << i;
        }
        table.Clear();
        EXPECT_EQ(table.Size(), 0u);
    }
}
