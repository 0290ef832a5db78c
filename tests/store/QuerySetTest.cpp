/*
 * Exercises the record sets that read and write the library through SQLite: CFileInfoSet for
 * links, CItemDirSet for the class-tree bytes, and CBookSet and CDbSet for bookmarks and settings.
 * Each set is used in the same order: SetLibraryPath, OpenLibrary and OpenRows, then MoveFirst,
 * MoveNext or MoveLast to fill m_record, and Insert, Update or Delete to write from it. Statements
 * are constants such as kLinkById, with ids filled in by FillIds and text bound through BindText.
 * The fixture copies the FileInfo1.fif template into a fresh folder for each test and uses raw
 * sqlite3 calls to set up or alter rows outside the sets.
 */
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/TestSupport.h"
#include "store/WriteBatch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { CopyTemplate("FileInfo1.fif", m_path); }

    // Link fixes the author, extension, size and date so each test sets only what it checks; nId
    // and nIndex are left for Append.
    FileInfoRecord Link(std::int32_t classId, const std::string& title, const std::string& key = {},
                        const std::string& path = "/home/u/a.txt") {
        FileInfoRecord r;
        r.nClassId = classId;
        r.chTitle = title;
        r.chKey = key;
        r.chAuthor = "Ann";
        r.chExt = "txt";
        r.chPath = path;
        r.nDataSize = 123;
        r.nDate = 45000.25;
        return r;
    }

    // Appends links the way the program does: MoveLast, then ids counting up.
    std::vector<std::int32_t> Append(const std::vector<FileInfoRecord>& links) {
        CFileInfoSet set;
        set.SetLibraryPath(m_path);
        EXPECT_EQ(set.OpenLibrary(), kStatusOk);
        EXPECT_EQ(set.OpenRows(), kStatusOk);
        // NextNewId follows the last row: it gives 0 on an empty table and 42 after a row with id
        // 41.
        std::int32_t next = set.NextNewId();
        std::vector<std::int32_t> ids;
        for (const auto& link : links) {
            set.m_record = link;
            set.m_record.nId = next;
            // nIndex starts equal to nId, so the links of one item keep their insertion order
            // until an index is changed.
            set.m_record.nIndex = next;
            EXPECT_EQ(set.Insert(), kStatusOk);
            ids.push_back(next++);
        }
        return ids;
    }

    // Titles returned by a statement, with optional bound text.
    std::vector<std::string> Titles(const std::string& statement, const char* text = nullptr) {
        // An empty statement selects the default one, which walks every row.
        CFileInfoSet set(statement);
        set.SetLibraryPath(m_path);
        if (text != nullptr) {
            // The text is bound as a parameter rather than pasted into the statement, which is why
            // a quote in it is matched as plain text.
            set.BindText(text);
        }
        std::vector<std::string> titles;
        // Only a negative status counts as failure here. A failure shows up as a single "<failed>"
        // title, so the comparison reveals it.
        if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
            return {"<failed>"};
        }
        while (set.MoveNext() == kStatusOk) {
            titles.push_back(set.m_record.chTitle);
        }
        return titles;
    }

    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        // Opens the library file directly, bypassing the record sets, to set up or alter rows.
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }

    TempDir m_dir;
    // m_path is built from m_dir, which works only because m_dir is declared first and members are
    // initialised in declaration order.
    std::string m_path = m_dir / "FileInfo.fif";
};

} // namespace

TEST_F(LibraryTest, NewIdentifiersFollowTheLastRow) {
    // The template's table is empty, so the first link gets id 0.
    EXPECT_EQ(Append({Link(10, "first")}), std::vector<std::int32_t>{0});

    // After this, a single row with id 41 is left, so the next three links get 42, 43 and 44.
    Exec("DELETE FROM FileInfo; INSERT INTO FileInfo (nId, nClassId, nIndex) VALUES (41, 10, 41)");
    EXPECT_EQ(Append({Link(10, "a"), Link(10, "b"), Link(10, "c")}),
              (std::vector<std::int32_t>{42, 43, 44}));

    // Deleting the highest link gives its id to the next new link.
    {
        // Deleting id 44 leaves 43 as the last row, so the next new link receives 44 again.
        CFileInfoSet set(FillIds(kLinkById, {44}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk);
        ASSERT_EQ(set.Delete(), kStatusOk);
    }
    EXPECT_EQ(Append({Link(10, "d")}), std::vector<std::int32_t>{44});
}

TEST_F(LibraryTest, SelectStarBindsEveryColumnByPosition) {
    FileInfoRecord link = Link(12, "Title", "key words", "/data/x y/\xC3\xA9t\xC3\xA9.pdf");
    link.chExt = "pdf";
    link.chAuthor = "Author";
    // 5,000,000,000 does not fit in 32 bits, so the size must be read as a 64-bit value.
    link.nDataSize = 5'000'000'000; // past 32 bits
    link.nDate = 45123.75;
    const auto ids = Append({Link(12, "other"), link});

    // kLinkById and a plain SELECT * must bind the same fields, since columns are bound by
    // position.
    for (const char* statement : {kLinkById, "SELECT * FROM FileInfo WHERE nId=%d"}) {
        CFileInfoSet set(FillIds(statement, {ids[1]}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk);
        const FileInfoRecord& r = set.m_record;
        EXPECT_EQ(r.nId, ids[1]);
        EXPECT_EQ(r.nClassId, 12);
        EXPECT_EQ(r.nIndex, ids[1]);
        EXPECT_EQ(r.chExt, "pdf");
        EXPECT_EQ(r.chTitle, "Title");
        EXPECT_EQ(r.chAuthor, "Author");
        EXPECT_EQ(r.chKey, "key words");
        EXPECT_EQ(r.nDataSize, 5'000'000'000);
        EXPECT_DOUBLE_EQ(r.nDate, 45123.75);
        EXPECT_EQ(r.chPath, link.chPath);
        // The id matches exactly one row, so there is no second one.
        EXPECT_NE(set.MoveNext(), kStatusOk);
    }

    // An unknown id opens fine and has no row; the default statement walks all rows.
    CFileInfoSet missing(FillIds(kLinkById, {999}));
    missing.SetLibraryPath(m_path);
    ASSERT_EQ(missing.OpenLibrary(), kStatusOk);
    ASSERT_EQ(missing.OpenRows(), kStatusOk);
    EXPECT_NE(missing.MoveFirst(), kStatusOk);
    // The default statement returns both rows, "other" first, in the order they were added.
    EXPECT_EQ(Titles(""), (std::vector<std::string>{"other", "Title"}));
}

TEST_F(LibraryTest, TextIsCutToItsWidthInCharactersButPathsStayWhole) {
    const std::string e = "\xC3\xA9";
    std::string longTitle;
    // 250 two-byte characters make 500 bytes.
    for (int i = 0; i < 250; ++i) {
        longTitle += e;
    }
    // A cut path would name another file: a 4,000-byte path comes back whole.
    std::string longPath;
    // Each segment adds 202 bytes, and the loop runs until the path reaches 4,000 bytes, far past
    // any text width.
    while (longPath.size() < 4000) {
        longPath += "/" + std::string(200, 'd') + e;
    }
    const auto ids = Append({Link(1, longTitle, "", std::string(300, 'p')),
                             Link(1, std::string(250, 't'), "", longPath)});

    {
        CFileInfoSet set;
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveNext(), kStatusOk);
        // The title width is 200 characters, counted as characters: 250 accented letters keep 200,
        // which is 400 bytes, and no two-byte sequence is split.
        EXPECT_EQ(set.m_record.chTitle.size(), 200u * e.size()); // 200 whole characters
        // The 300-character path is not cut to any width.
        EXPECT_EQ(set.m_record.chPath, std::string(300, 'p'));
        ASSERT_EQ(set.MoveNext(), kStatusOk);
        EXPECT_EQ(set.m_record.chTitle, std::string(200, 't'));
        EXPECT_EQ(set.m_record.chPath, longPath);
    }

    // A longer value stored by another program is cut when read.
    Exec("UPDATE FileInfo SET chExt = '" + std::string(40, 'x') +
         "' WHERE nId = " + std::to_string(ids[0]));
    // Raw SQL wrote chExt 40 characters wide; reading it through the set cuts it to 20 characters.
    CFileInfoSet again(FillIds(kLinkById, {ids[0]}));
    again.SetLibraryPath(m_path);
    ASSERT_EQ(again.OpenLibrary(), kStatusOk);
    ASSERT_EQ(again.OpenRows(), kStatusOk);
    ASSERT_EQ(again.MoveFirst(), kStatusOk);
    EXPECT_EQ(again.m_record.chExt, std::string(20, 'x'));
}

// A text field ends at its first NUL, stored and read.
TEST_F(LibraryTest, TextFieldsEndAtTheirFirstNul) {
    // Title and author both contain a NUL; stored and read back, the title ends at its first NUL.
    const auto ids = Append({Link(1, std::string("ab\0cd", 5), std::string("au\0th", 5), "/x")});
    Exec("UPDATE FileInfo SET chKey = CAST(X'6B00657920' AS TEXT) WHERE nId = " +
         std::to_string(ids[0]));
    CFileInfoSet set(FillIds(kLinkById, {ids[0]}));
    set.SetLibraryPath(m_path);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    ASSERT_EQ(set.MoveFirst(), kStatusOk);
    EXPECT_EQ(set.m_record.chTitle, "ab");
    EXPECT_EQ(set.m_record.chKey, "k");
    FileInfoRecord fitted;
    fitted.chTitle = std::string("x\0y", 3);
    // FitToWidths applies the same cut at the first NUL to a record in memory, with no database
    // involved.
    FitToWidths(fitted);
    EXPECT_EQ(fitted.chTitle, "x");
}

TEST_F(LibraryTest, RowsChangeThroughAResultWithAWhereClause) {
    const auto ids = Append({Link(5, "a"), Link(6, "b"), Link(5, "c"), Link(5, "d")});

    // Delete the current row, then MoveNext goes on with the following one.
    {
        // Item 5 has links a, c and d; b belongs to item 6.
        CFileInfoSet set(FillIds(kLinksOfItem, {5}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        std::vector<std::string> seen;
        // Right after OpenRows, MoveNext yields the first row.
        while (set.MoveNext() == kStatusOk) {
            seen.push_back(set.m_record.chTitle);
            if (set.m_record.chTitle == "a") {
                ASSERT_EQ(set.Delete(), kStatusOk);
                // After Delete there is no current row, so a second Delete reports
                // kStatusNoCurrentRow, yet the walk still continues with "c".
                EXPECT_EQ(set.Delete(), kStatusNoCurrentRow);
            } else {
                set.m_record.chTitle += "!";
                // Update writes m_record back to the current row, so c and d gain "!" while the
                // walk goes on.
                ASSERT_EQ(set.Update(), kStatusOk);
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "c", "d"}));
    }
    // "a" is gone, and both remaining rows carry their update.
    EXPECT_EQ(Titles(FillIds(kLinksOfItemInOrder, {5})), (std::vector<std::string>{"c!", "d!"}));

    // Swapping two positions through the two-row statement reorders the item.
    {
        CFileInfoSet set(FillIds(kTwoLinksById, {ids[2], ids[3]}));
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk);
        // Both indexes are read before either Update, so each row can take the other's value.
        const std::int32_t firstIndex = set.m_record.nIndex;
        ASSERT_EQ(set.MoveNext(), kStatusOk);
        const std::int32_t secondIndex = set.m_record.nIndex;
        set.m_record.nIndex = firstIndex;
        // The current, second row takes the first row's index; then MoveFirst goes back and the
        // first row takes the second's.
        ASSERT_EQ(set.Update(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk);
        set.m_record.nIndex = secondIndex;
        ASSERT_EQ(set.Update(), kStatusOk);
    }
    // Ordered by nIndex, d now comes before c.
    EXPECT_EQ(Titles(FillIds(kLinksOfItemInOrder, {5})), (std::vector<std::string>{"d!", "c!"}));
}

TEST_F(LibraryTest, MoveLastReadsTheLastRowOfAnyResult) {
    Append({Link(3, "x"), Link(4, "y"), Link(3, "z"), Link(4, "w")});
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {4}));
    set.SetLibraryPath(m_path);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    // MoveLast gives the last row of a filtered, ordered result ("w"), after which MoveNext finds
    // nothing; MoveFirst then returns to "y".
    ASSERT_EQ(set.MoveLast(), kStatusOk);
    EXPECT_EQ(set.m_record.chTitle, "w");
    EXPECT_NE(set.MoveNext(), kStatusOk);
    ASSERT_EQ(set.MoveFirst(), kStatusOk);
    EXPECT_EQ(set.m_record.chTitle, "y");

    CFileInfoSet none(FillIds(kLinksOfItemInOrder, {77}));
    none.SetLibraryPath(m_path);
    ASSERT_EQ(none.OpenLibrary(), kStatusOk);
    ASSERT_EQ(none.OpenRows(), kStatusOk);
    // An empty result makes MoveLast return a positive status, not a negative error.
    EXPECT_GT(none.MoveLast(), 0);
}

TEST_F(LibraryTest, SearchesIgnoreCaseForAllLettersAndTakeTextAsAParameter) {
    Append({Link(1, "\xC3\x89t\xC3\xA9 report", "Ärger, tax"), // Été report
            Link(1, "Notes by O'Brien", "misc"),
            Link(1, "\xD0\x94\xD0\xBE\xD0\xBC", "100% sure"), // Дом
            Link(1, "plain", "tax_2020")});

    struct Case {
        const char* statement;
        const char* text;
        std::vector<std::string> titles;
    };
    // Most statements search for the bound text anywhere in the field, and wildcards in it keep
    // their meaning. "O%Brien" matches across the quote, and "tax_" needs one more character, so
    // only "tax_2020" qualifies. "') OR 1=1 --" is plain text and matches nothing. kLinksByTitle
    // compares whole titles without case, so "notes" finds nothing.
    const std::vector<Case> cases = {
        {kLinksByTitleLike, "\xC3\xA9T\xC3\x89", {"\xC3\x89t\xC3\xA9 report"}},
        {kLinksByKeyLike, "\xC3\xA4rger", {"\xC3\x89t\xC3\xA9 report"}},
        {kLinksByTitleLike, "\xD0\xB4\xD0\xBE\xD0\xBC", {"\xD0\x94\xD0\xBE\xD0\xBC"}},
        {kLinksByTitleLike, "o'brien", {"Notes by O'Brien"}},
        {kLinksByTitleLike, "O%Brien", {"Notes by O'Brien"}},
        {kLinksByKeyLike, "tax", {"\xC3\x89t\xC3\xA9 report", "plain"}},
        {kLinksByKeyLike, "tax_", {"plain"}}, // "_" wants one more character
        {kLinksByKeyLike, "x_2", {"plain"}},
        {kLinksByKeyLike, "') OR 1=1 --", {}},
        {kLinksByAuthorLike,
         "ANN",
         {"\xC3\x89t\xC3\xA9 report", "Notes by O'Brien", "\xD0\x94\xD0\xBE\xD0\xBC", "plain"}},
        {kLinksByPathLike,
         "/HOME/",
         {"\xC3\x89t\xC3\xA9 report", "Notes by O'Brien", "\xD0\x94\xD0\xBE\xD0\xBC", "plain"}},
        {kLinksByTitle, "\xD0\xB4\xD0\x9E\xD0\x9C", {"\xD0\x94\xD0\xBE\xD0\xBC"}},
        {kLinksByTitle, "notes by o'brien", {"Notes by O'Brien"}},
        {kLinksByTitle, "notes", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Titles(c.statement, c.text), c.titles) << c.statement << " / " << c.text;
    }
}

TEST_F(LibraryTest, TwoQueryObjectsOnOneFileBothReadAndWrite) {
    Append({Link(2, "a"), Link(2, "b"), Link(2, "c")});
    // The walker keeps its result open while a second set on the same file reads and writes each
    // row.
    CFileInfoSet walker(FillIds(kLinksOfItemInOrder, {2}));
    walker.SetLibraryPath(m_path);
    ASSERT_EQ(walker.OpenLibrary(), kStatusOk);
    ASSERT_EQ(walker.OpenRows(), kStatusOk);
    int walked = 0;
    while (walker.MoveNext() == kStatusOk) {
        ++walked;
        CFileInfoSet changer(FillIds(kLinkById, {walker.m_record.nId}));
        changer.SetLibraryPath(m_path);
        ASSERT_EQ(changer.OpenLibrary(), kStatusOk);
        ASSERT_EQ(changer.OpenRows(), kStatusOk);
        ASSERT_EQ(changer.MoveFirst(), kStatusOk);
        changer.m_record.chAuthor = "changed";
        // The changer sets the author of the walker's current row.
        ASSERT_EQ(changer.Update(), kStatusOk);
        // The walker itself writes too while the other object is open.
        walker.m_record.chKey = "walked";
        ASSERT_EQ(walker.Update(), kStatusOk);
    }
    // Writes made during the walk neither stop it nor repeat rows: three links give three steps.
    EXPECT_EQ(walked, 3);

    CFileInfoSet check;
    check.SetLibraryPath(m_path);
    ASSERT_EQ(check.OpenLibrary(), kStatusOk);
    ASSERT_EQ(check.OpenRows(), kStatusOk);
    while (check.MoveNext() == kStatusOk) {
        EXPECT_EQ(check.m_record.chKey, "walked");
        // The walker's Update wrote its whole record, read before the other object's
        // change: the last writer of a field wins, as with any two editors of one row.
        EXPECT_EQ(check.m_record.chAuthor, "Ann");
    }
}

TEST_F(LibraryTest, WriteBatchLandsWholeOrNotAtAll) {
    {
        CFileInfoSet set;
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        // The batch groups writes made through the set until Commit; this first batch keeps three
        // rows.
        CWriteBatch batch(set);
        ASSERT_EQ(batch.Started(), kStatusOk);
        for (int i = 0; i < 3; ++i) {
            set.m_record = Link(1, "kept" + std::to_string(i));
            set.m_record.nId = i;
            ASSERT_EQ(set.Insert(), kStatusOk);
        }
        ASSERT_EQ(batch.Commit(), kStatusOk);
    }
    {
        CFileInfoSet set;
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        // This batch is never committed, so when it goes out of scope the insert of id 10 and the
        // other set's delete of id 0 are both undone.
        CWriteBatch batch(set);
        set.m_record = Link(1, "dropped");
        set.m_record.nId = 10;
        ASSERT_EQ(set.Insert(), kStatusOk);
        // A second object on the same file joins the batch.
        CFileInfoSet other(FillIds(kLinkById, {0}));
        other.SetLibraryPath(m_path);
        ASSERT_EQ(other.OpenLibrary(), kStatusOk);
        ASSERT_EQ(other.OpenRows(), kStatusOk);
        ASSERT_EQ(other.MoveFirst(), kStatusOk);
        ASSERT_EQ(other.Delete(), kStatusOk);
        // A duplicate id fails and the batch is abandoned.
        set.m_record.nId = 1;
        // Id 1 already exists from the first batch, so this Insert fails with a negative status.
        EXPECT_LT(set.Insert(), 0);
    }
    // Only the committed rows remain; nothing from the abandoned batch is left.
    EXPECT_EQ(Titles(""), (std::vector<std::string>{"kept0", "kept1", "kept2"}));
}

TEST_F(LibraryTest, ClassTreeTextRoundTripsThroughStreams) {
    struct Case {
        std::string bytes;
    };
    // The cases are an empty value, a line of text with CRLF, and bytes containing a NUL and 0xFF;
    // each must come back unchanged.
    const Case cases[] = {{""}, {"(Root\r\n)\r\n"}, {std::string("a\0b\xFF", 4)}};
    for (const auto& c : cases) {
        Exec("DELETE FROM ItemDir");
        {
            CItemDirSet set;
            set.SetLibraryPath(m_path);
            ASSERT_EQ(set.OpenLibrary(), kStatusOk);
            ASSERT_EQ(set.OpenRows(), kStatusOk);
            // After the DELETE the table has no row to move to.
            EXPECT_NE(set.MoveFirst(), kStatusOk);
            CMemoryStream stream;
            stream.Write(c.bytes.data(), c.bytes.size(), nullptr);
            set.m_record.nId = 0;
            set.m_record.nSize = static_cast<std::int32_t>(c.bytes.size());
            // The record points at a stream that lives only in this block, so Insert must take its
            // bytes before the block ends.
            set.m_record.chData = &stream;
            ASSERT_EQ(set.Insert(), kStatusOk);
        }
        CItemDirSet set;
        set.SetLibraryPath(m_path);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        ASSERT_EQ(set.MoveFirst(), kStatusOk);
        ASSERT_EQ(set.m_record.nSize, static_cast<std::int32_t>(c.bytes.size()));
        // The buffer is one byte longer than the data and filled with '?', so reading past the
        // stored bytes would show.
        std::string read(c.bytes.size() + 1, '?');
        std::size_t got = 0;
        // Asks for nSize bytes; got reports how many actually arrived.
        set.m_record.chData->Read(read.data(), static_cast<std::size_t>(set.m_record.nSize), &got);
        EXPECT_EQ(read.substr(0, got), c.bytes);
    }

    // A stored value shorter than its nSize: what is there is read.
    Exec("UPDATE ItemDir SET nSize = 100, chData = X'41424344'");
    CItemDirSet set;
    set.SetLibraryPath(m_path);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    ASSERT_EQ(set.MoveFirst(), kStatusOk);
    char buffer[100];
    std::size_t got = 0;
    // nSize claims 100 bytes but only 4 are stored, so the read returns those 4 with
    // kStatusShortRead.
    EXPECT_EQ(set.m_record.chData->Read(buffer, 100, &got), kStatusShortRead);
    EXPECT_EQ(std::string(buffer, got), "ABCD");
    // Updating another field keeps the stored bytes even after they were read.
    set.m_record.nSize = 4;
    ASSERT_EQ(set.Update(), kStatusOk);
    ASSERT_EQ(set.MoveFirst(), kStatusOk);
    // With nSize now 4, reading all 4 stored bytes succeeds with kStatusOk.
    EXPECT_EQ(set.m_record.chData->Read(buffer, 4, &got), kStatusOk);
    EXPECT_EQ(std::string(buffer, got), "ABCD");
}

TEST_F(LibraryTest, BookmarksAndSettingsRowsUseTheSameRules) {
    CBookSet books;
    books.SetLibraryPath(m_path);
    ASSERT_EQ(books.OpenLibrary(), kStatusOk);
    ASSERT_EQ(books.OpenRows(), kStatusOk);
    EXPECT_GT(books.MoveLast(), 0); // empty: the first bookmark gets 0
    books.m_record = {std::string(300, 'b'), 7, 3, 0};
    ASSERT_EQ(books.Insert(), kStatusOk);
    ASSERT_EQ(books.MoveLast(), kStatusOk);
    EXPECT_EQ(books.m_record.nId, 0);
    // The 300-character title comes back cut to 250 characters.
    EXPECT_EQ(books.m_record.chTitle, std::string(250, 'b'));
    EXPECT_EQ(books.m_record.nClassId, 7);
    EXPECT_EQ(books.m_record.nDataId, 3);

    const std::string settings = m_dir / "SetLib.cdb";
    // The settings template holds one Db row, whose path is Sorrel.cdb.
    CopyTemplate("SetLib1.cdb", settings);
    CDbSet db;
    db.SetLibraryPath(settings);
    ASSERT_EQ(db.OpenLibrary(), kStatusOk);
    ASSERT_EQ(db.OpenRows(), kStatusOk);
    ASSERT_EQ(db.MoveNext(), kStatusOk);
    EXPECT_EQ(db.m_record.chPath, "Sorrel.cdb");
    EXPECT_NE(db.MoveNext(), kStatusOk);
}

// On each bad file, every call returns a negative status and the file's bytes stay as they were.
TEST(QuerySetFailures, BadFilesFailWithoutBeingWritten) {
    TempDir dir;
    const std::string text = dir / "notes.fif";
    const std::string content = "This is not a database.\n";
    WriteFile(text, content);

    CFileInfoSet set;
    set.SetLibraryPath(text);
    // A text file is not a database, so OpenLibrary fails, and the later calls on the unopened set
    // fail instead of writing.
    EXPECT_LT(set.OpenLibrary(), 0);
    EXPECT_LT(set.OpenRows(), 0);
    EXPECT_LT(set.MoveNext(), 0);
    EXPECT_LT(set.Insert(), 0);
    EXPECT_EQ(ReadFile(text), content);

    set.SetLibraryPath(dir / "missing.fif");
    // Opening a missing file fails without creating it.
    EXPECT_LT(set.OpenLibrary(), 0);
    EXPECT_FALSE(Exists(dir / "missing.fif"));

    // A settings database has no FileInfo table.
    const std::string settings = dir / "SetLib.cdb";
    CopyTemplate("SetLib1.cdb", settings);
    set.SetLibraryPath(settings);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    // The file opens, but OpenRows fails because the settings database has no FileInfo table.
    EXPECT_LT(set.OpenRows(), 0);

    // The same columns in another order would bind the wrong fields.
    const std::string swapped = dir / "swapped.fif";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(swapped.c_str(), &db), SQLITE_OK);
    // Here nDataId is the second column, so a set that binds by position would fill the wrong
    // fields; OpenRows refuses the table.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Book (nId INTEGER PRIMARY KEY, nDataId INTEGER, "
                           "chTitle TEXT, nClassId INTEGER);"
                           "INSERT INTO Book VALUES (0, 5, 'x', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    CBookSet books;
    books.SetLibraryPath(swapped);
    ASSERT_EQ(books.OpenLibrary(), kStatusOk);
    EXPECT_LT(books.OpenRows(), 0);

    // A statement the engine rejects fails in OpenRows.
    CFileInfoSet broken("SELECT * FROM FileInfo WHERE");
    // The path is set before the file exists, and the copy is made before OpenLibrary, which
    // succeeds.
    broken.SetLibraryPath(dir / "lib.fif");
    CopyTemplate("FileInfo1.fif", dir / "lib.fif");
    ASSERT_EQ(broken.OpenLibrary(), kStatusOk);
    // The incomplete WHERE clause is rejected when the rows are opened, not when the library is
    // opened.
    EXPECT_LT(broken.OpenRows(), 0);
}
