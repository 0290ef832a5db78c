// The library service's link health: a check of every link, and relinking in one
// transaction.
#include "library/LibraryService.h"

#include "store/QuerySets.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Same setting as the service tests: a temporary folder, a fresh template library and a service
// built on its path.
struct LinkHealthTest : ::testing::Test {
    TempDir dir;
    std::string lib = dir / "FileInfo.fif";
    CLibraryService service{lib};

    void SetUp() override { CopyTemplate("FileInfo1.fif", lib); }

    // Fills every field, with item 7, an index equal to the id and a size of 3, so a relink can be
    // checked for changing nothing but path and extension.
    void AddLink(std::int32_t id, const std::string& path) {
        CFileInfoSet set;
        set.SetLibraryPath(lib);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        set.m_record = FileInfoRecord{};
        set.m_record.nId = id;
        set.m_record.nClassId = 7;
        set.m_record.nIndex = id;
        set.m_record.chTitle = "title " + std::to_string(id);
        set.m_record.chAuthor = "author";
        set.m_record.chKey = "keys";
        set.m_record.chExt = "txt";
        set.m_record.chPath = path;
        set.m_record.nDataSize = 3;
        ASSERT_EQ(set.Insert(), kStatusOk);
    }

    // Gives a default record when no link has the id.
    FileInfoRecord Link(std::int32_t id) {
        FileInfoRecord found;
        EXPECT_TRUE(
            service.ForEachLinkAmong({id}, [&](const FileInfoRecord& r) { found = r; }).Ok());
        return found;
    }
};

// A link counts as broken when its file is absent, its path is empty or its folder is gone; the
// broken ids come in id order, and the next check drops a file that is back.
TEST_F(LinkHealthTest, CheckFindsTheLinksWhoseFilesAreGoneUntilTheyAreBack) {
    WriteFile(dir / "here.txt", "abc");
    AddLink(1, dir / "here.txt");
    AddLink(2, dir / "gone.txt");
    AddLink(3, "");
    AddLink(4, dir / "moved/away.pdf");

    LinkHealthReport report;
    ASSERT_TRUE(service.CheckLinks(report).Ok());
    EXPECT_EQ(report.total, 4u);
    EXPECT_EQ(report.brokenIds, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(report.unknown, 0u);

    // The file is back: the next check no longer lists it.
    WriteFile(dir / "gone.txt", "abc");
    ASSERT_TRUE(service.CheckLinks(report).Ok());
    EXPECT_EQ(report.brokenIds, (std::vector<std::int32_t>{3, 4}));

    // A progress callback that returns false stops the check, and the outcome reports a
    // cancellation.
    const Outcome cancelled =
        service.CheckLinks(report, [](std::size_t, std::size_t) { return false; });
    EXPECT_TRUE(cancelled.Cancelled());
}

// Id 99 has no link and is passed over. The extension comes lowercased from the new name, so
// "B.PDF" gives "pdf", while a name without a dot leaves "txt" in place.
TEST_F(LinkHealthTest, RelinkChangesPathAndExtensionOnly) {
    AddLink(1, dir / "old/a.txt");
    AddLink(2, dir / "old/b.txt");
    const FileInfoRecord before = Link(2);

    std::vector<FileInfoRecord> stored;
    ASSERT_TRUE(service
                    .RelinkLinks(
                        {{2, dir / "new/B.PDF"}, {99, dir / "nowhere"}, {1, dir / "new/a"}}, stored)
                    .Ok());
    ASSERT_EQ(stored.size(), 2u); // the link that is not in the library is passed over
    const FileInfoRecord after = Link(2);
    EXPECT_EQ(after.chPath, dir / "new/B.PDF");
    EXPECT_EQ(after.chExt, "pdf");
    EXPECT_EQ(after.chTitle, before.chTitle);
    EXPECT_EQ(after.chAuthor, before.chAuthor);
    EXPECT_EQ(after.chKey, before.chKey);
    EXPECT_EQ(after.nClassId, before.nClassId);
    EXPECT_EQ(after.nIndex, before.nIndex);
    EXPECT_EQ(after.nDataSize, before.nDataSize);
    EXPECT_EQ(Link(1).chExt, "txt"); // a name without a dot
}

// Only link 2's update is refused, yet link 1 keeps its old path, nothing is reported as stored,
// and the message carries the trigger's words: both changes fall together.
TEST_F(LinkHealthTest, RelinkIsOneTransaction) {
    AddLink(1, dir / "old/a.txt");
    AddLink(2, dir / "old/b.txt");
    ExecSql(lib, "CREATE TRIGGER refuse BEFORE UPDATE ON FileInfo WHEN NEW.nId = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::vector<FileInfoRecord> stored;
    const Outcome outcome =
        service.RelinkLinks({{1, dir / "new/a.txt"}, {2, dir / "new/b.txt"}}, stored);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_NE(outcome.message.find("refused"), std::string::npos) << outcome.message;
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(Link(1).chPath, dir / "old/a.txt");
}

} // namespace
