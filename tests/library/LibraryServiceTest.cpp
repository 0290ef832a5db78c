// The library service: every failure carries what SQLite said, and a node's deletion is one
// transaction with the tree text.
#include "library/LibraryService.h"

#include "store/QuerySets.h"
#include "store/SearchIndex.h"
#include "store/Statements.h"
#include "store/TestSupport.h"
#include "tree/ClassTreeText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

// Each test gets its own folder with a fresh copy of the template library; the service is built on
// the path before SetUp copies the file there, so building it must not need the file.
struct ServiceTest : ::testing::Test {
    TempDir dir;
    std::string lib = dir / "FileInfo.fif";
    CLibraryService service{lib};

    void SetUp() override { CopyTemplate("FileInfo1.fif", lib); }

    // Inserts a row directly into the link table, passing by the service; an ASSERT that fails
    // here only leaves this helper, and the test goes on.
    void AddLink(std::int32_t id, std::int32_t item, std::int32_t index, const std::string& title) {
        CFileInfoSet set;
        set.SetLibraryPath(lib);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        set.m_record = FileInfoRecord{};
        set.m_record.nId = id;
        set.m_record.nClassId = item;
        set.m_record.nIndex = index;
        set.m_record.chTitle = title;
        set.m_record.chPath = "/x/" + title;
        ASSERT_EQ(set.Insert(), kStatusOk);
    }

    // Gives the titles in the order the service loads them; a failed load is recorded and the
    // titles read so far are returned.
    std::vector<std::string> Titles(std::int32_t item) {
        std::vector<FileInfoRecord> links;
        EXPECT_TRUE(service.LoadItemLinks(item, links).Ok());
        std::vector<std::string> titles;
        for (const auto& r : links) {
            titles.push_back(r.chTitle);
        }
        return titles;
    }
};

// Writes that read their row first wait while another connection writes to the library
// (the search index being made, say), as every write does, instead of failing at once.
TEST_F(ServiceTest, WritesThatReadTheirRowFirstWaitForAnotherWrite) {
    // Link 4 and its bookmark exist first, so the bookmark delete below has a row to remove.
    AddLink(4, 11, 0, "linked");
    BookRecord added;
    ASSERT_TRUE(service.AddBookmark(4, added).Ok());
    // Each write has a name, so a failure says which one it was.
    const struct {
        const char* what;
        std::function<Outcome()> write;
    } writes[] = {
        {"the tree stored for the first time",
         [&] { return service.SaveClassTree("(A\r\n)\r\n"); }},
        {"the tree stored again", [&] { return service.SaveClassTree("(B\r\n)\r\n"); }},
        {"a bookmark deleted", [&] { return service.DeleteBookmark(added.nId); }},
    };
    for (const auto& w : writes) {
        Outcome outcome;
        {
            const WriteHeldElsewhere held(lib, 300);
            outcome = w.write();
        }
        // Each write has to succeed even though another connection held the library when it
        // started.
        EXPECT_TRUE(outcome.Ok()) << w.what << ": " << outcome.message;
    }
    std::string text;
    // The second save is the one that lasts, and the only bookmark is gone.
    ASSERT_EQ(ReadClassTreeText(lib, text), TreeTextRead::Ok);
    EXPECT_EQ(text, "(B\r\n)\r\n");
    std::vector<BookRecord> bookmarks;
    ASSERT_TRUE(service.LoadBookmarks(bookmarks).Ok());
    EXPECT_TRUE(bookmarks.empty());
}

TEST_F(ServiceTest, DeletingNodesTakesLinksAndTreeTogether) {
    // Removing node 11 takes "A" and its id out of the tree text and leaves B with 12.
    const std::string before = "(R\r\nA\r\n11\r\nB\r\n12\r\n)\r\n";
    const std::string after = "(R\r\nB\r\n12\r\n)\r\n";
    ASSERT_TRUE(service.SaveClassTree(before).Ok());
    AddLink(0, 11, 0, "a0");
    AddLink(1, 12, 1, "b1");
    AddLink(2, 11, 2, "a2");

    std::vector<std::string> announced;
    QObject::connect(&service, &CLibraryService::ClassTreeSaved,
                     [&](const std::string& text) { announced.push_back(text); });

    // The tree's row refuses changes: nothing of the deletion may land.
    ExecSql(lib, "CREATE TRIGGER keep BEFORE UPDATE ON ItemDir "
                 "BEGIN SELECT RAISE(ABORT, 'tree locked'); END");
    const Outcome refused = service.DeleteNodes({11}, after);
    EXPECT_TRUE(Failed(refused.status));
    EXPECT_NE(refused.message.find("tree locked"), std::string::npos) << refused.message;
    EXPECT_EQ(Titles(11), (std::vector<std::string>{"a0", "a2"}));
    std::string text;
    EXPECT_EQ(service.ReadClassTree(text), TreeTextRead::Ok);
    EXPECT_EQ(text, before);
    EXPECT_TRUE(announced.empty());

    ExecSql(lib, "DROP TRIGGER keep");
    // Without the trigger the same call removes item 11's links, keeps item 12's, stores the new
    // text and announces it exactly once.
    ASSERT_TRUE(service.DeleteNodes({11}, after).Ok());
    EXPECT_TRUE(Titles(11).empty());
    EXPECT_EQ(Titles(12), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(service.ReadClassTree(text), TreeTextRead::Ok);
    EXPECT_EQ(text, after);
    EXPECT_EQ(announced, (std::vector<std::string>{after}));
}

// A bookmark is made from the link as stored, and a delete counts a row already gone as
// done; neither leaves a row behind when the link is missing or a write is refused.
TEST_F(ServiceTest, BookmarksFollowTheStoredRows) {
    // A 250-character title on link 4 of item 20.
    AddLink(4, 20, 4, std::string(250, 'x'));
    const auto stored = [&] {
        std::vector<BookRecord> books;
        EXPECT_TRUE(service.LoadBookmarks(books).Ok());
        return books;
    };
    BookRecord added;
    ASSERT_TRUE(service.AddBookmark(4, added).Ok());
    // In this library bookmark ids count up from 0, so the second bookmark of the same link gets
    // 1.
    EXPECT_EQ(added.nId, 0);
    EXPECT_EQ(added.chTitle, std::string(200, 'x')); // as the link keeps it
    EXPECT_EQ(added.nDataId, 4);
    EXPECT_EQ(added.nClassId, 20);
    ASSERT_TRUE(service.AddBookmark(4, added).Ok());
    EXPECT_EQ(added.nId, 1);
    ASSERT_EQ(stored().size(), 2U);

    // Link 5 does not exist: the failure says so and no bookmark row is added.
    const Outcome missing = service.AddBookmark(5, added);
    EXPECT_TRUE(Failed(missing.status));
    EXPECT_NE(missing.message.find("no longer"), std::string::npos) << missing.message;
    EXPECT_EQ(stored().size(), 2U);

    EXPECT_TRUE(service.DeleteBookmark(0).Ok());
    EXPECT_TRUE(service.DeleteBookmark(0).Ok()); // already gone
    ASSERT_EQ(stored().size(), 1U);
    EXPECT_EQ(stored()[0].nId, 1);

    // The refused delete carries the trigger's message, and the bookmark stays stored.
    ExecSql(lib, "CREATE TRIGGER keep BEFORE DELETE ON Book "
                 "BEGIN SELECT RAISE(ABORT, 'bookmarks locked'); END");
    const Outcome refused = service.DeleteBookmark(1);
    EXPECT_NE(refused.message.find("bookmarks locked"), std::string::npos) << refused.message;
    EXPECT_EQ(stored().size(), 1U);
}

// Titles follow the stored index (3 before 9), links of item 21 stay out, and an item with no
// links gives an empty list rather than a failure.
TEST_F(ServiceTest, LinksComeInStoredOrder) {
    AddLink(0, 20, 9, "last");
    AddLink(1, 20, 3, "first");
    AddLink(2, 21, 1, "other");
    EXPECT_EQ(Titles(20), (std::vector<std::string>{"first", "last"}));
    EXPECT_TRUE(Titles(99).empty());
}

// Failures are told apart and carry words a user can act on.
TEST_F(ServiceTest, FailuresCarryTheReason) {
    // Each case opens a service on a bad library and expects a failure whose message contains the
    // expected words: the missing file's name, the database's complaint, or the name of the
    // dropped table.
    struct Case {
        const char* name;
        std::string path;
        std::string setUp;
        std::string expected; // part of the message
    };
    const std::string text = dir / "text.fif";
    WriteFile(text, "just some text, not a database\n");
    const std::string noTable = dir / "notable.fif";
    CopyTemplate("FileInfo1.fif", noTable);
    ExecSql(noTable, "DROP TABLE Book; DROP TABLE FileInfo");
    const Case cases[] = {
        {"missing file", dir / "missing.fif", "", "missing.fif"},
        {"not a database", text, "", "not a database"},
        {"table missing", noTable, "", "FileInfo is missing"},
    };
    for (const Case& c : cases) {
        CLibraryService other(c.path);
        std::vector<FileInfoRecord> links;
        const Outcome outcome = other.LoadItemLinks(1, links);
        EXPECT_TRUE(Failed(outcome.status)) << c.name;
        EXPECT_NE(outcome.message.find(c.expected), std::string::npos)
            << c.name << ": " << outcome.message;
    }
    std::vector<BookRecord> bookmarks;
    // The same library without tables names the bookmark table when bookmarks are loaded.
    const Outcome books = CLibraryService(noTable).LoadBookmarks(bookmarks);
    EXPECT_NE(books.message.find("Book is missing"), std::string::npos) << books.message;
    // A text file is left as it was.
    EXPECT_EQ(ReadFile(text), "just some text, not a database\n");
}

// Each search is run once before any index exists; those results are what the same searches must
// give once the index is ready.
TEST_F(ServiceTest, SearchesUseTheIndexOnceReadyWithTheSameRows) {
    AddLink(1, 10, 0, "Annual Report");
    AddLink(2, 10, 1, "report card");
    AddLink(3, 11, 0, "R\xC3\xA9sum\xC3\xA9");
    const auto search = [&](SearchKind kind, const std::string& text) {
        std::vector<std::int32_t> ids;
        EXPECT_TRUE(
            service.SearchLinks(kind, text, [&](const FileInfoRecord& r) { ids.push_back(r.nId); })
                .Ok());
        return ids;
    };
    const std::pair<SearchKind, std::string> searches[] = {
        {SearchKind::Title, "REPORT"},      {SearchKind::Title, "rep_rt"},
        {SearchKind::Path, "/x/"},          {SearchKind::TitleExact, "REPORT CARD"},
        {SearchKind::Title, "\xC3\x89SUM"}, {SearchKind::Key, "report"}};
    std::vector<std::vector<std::int32_t>> plain;
    for (const auto& [kind, text] : searches) {
        plain.push_back(search(kind, text));
    }

    // A service destroyed while preparing stops cleanly; the next one completes the index.
    {
        CLibraryService early(lib);
        early.PrepareSearchIndex();
    }
    service.PrepareSearchIndex();
    ASSERT_TRUE(service.WaitForSearchIndex().Ok());
    // The index state is read through a set of its own on the library, not through the service.
    CFileInfoSet set;
    set.SetLibraryPath(lib);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    SearchIndexStatus status;
    ASSERT_TRUE(InspectSearchIndex(set, status).Ok());
    EXPECT_EQ(status.state, SearchIndexState::Ready);
    for (std::size_t i = 0; i < std::size(searches); ++i) {
        EXPECT_EQ(search(searches[i].first, searches[i].second), plain[i]) << searches[i].second;
    }
    // A link added after the index is ready is still found, so the index follows new rows: ids 1,
    // 2 and 4, but not 3.
    AddLink(4, 11, 1, "REPORT draft");
    EXPECT_EQ(search(SearchKind::Title, "report"), (std::vector<std::int32_t>{1, 2, 4}));

    // The whole-title search now goes through the title keys: without its key, a row is
    // not found any more.
    ASSERT_EQ(sqlite3_exec(set.Database(), "DELETE FROM FileInfoTitleKey WHERE nId = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(search(SearchKind::TitleExact, "report card"), std::vector<std::int32_t>{});
}

} // namespace
