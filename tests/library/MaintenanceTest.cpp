// Compress, Backup and Load: every row, id and tree byte kept; a failure at any step leaves
// the library byte for byte as it was; only a library is ever loaded.
#include "library/LibraryService.h"

#include "store/LibraryFile.h"
#include "store/QuerySets.h"
#include "store/TestSupport.h"
#include "tree/ClassTreeText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every row of the three tables, as text, in id order.
std::string Dump(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    for (const char* sql :
         {"SELECT nId, nClassId, nIndex, chExt, chTitle, chAuthor, chKey, nDataSize, nDate, chPath "
          "FROM FileInfo ORDER BY nId",
          "SELECT nId, chTitle, nDataId, nClassId FROM Book ORDER BY nId",
          "SELECT nId, nSize, hex(chData) FROM ItemDir ORDER BY rowid"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                out += (t != nullptr ? t : "NULL");
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(s);
        out += "--\n";
    }
    sqlite3_close(db);
    return out;
}

struct MaintenanceTest : ::testing::Test {
    TempDir dir;
    std::string lib = dir / "FileInfo.fif";
    std::string blank = dir / "Init.fif";
    std::string work = dir / "InitBlank.bak";
    CLibraryService service{lib};

    void SetUp() override {
        CopyTemplate("FileInfo1.fif", lib);
        CopyTemplate("Init.fif", blank);
    }

    // Links with scattered ids, bookmarks and a class tree.
    void Fill(int links, int bookmarks) {
        CFileInfoSet set;
        set.SetLibraryPath(lib);
        ASSERT_EQ(set.OpenLibrary(), kStatusOk);
        ASSERT_EQ(set.OpenRows(), kStatusOk);
        for (int i = 0; i < links; ++i) {
            set.m_record = FileInfoRecord{};
            set.m_record.nId = 3 * i + 7;
            set.m_record.nClassId = 10 + i % 4;
            set.m_record.nIndex = (i * 37) % 101;
            set.m_record.chTitle = "title " + std::to_string(i) + " \xC3\xA9";
            set.m_record.chKey = i % 3 == 0 ? "key" : "";
            set.m_record.chPath = "/home/u/f" + std::to_string(i) + ".txt";
            set.m_record.nDataSize = i * 1000;
            set.m_record.nDate = 45000.25 + i;
            ASSERT_EQ(set.Insert(), kStatusOk);
        }
        CBookSet books;
        books.SetLibraryPath(lib);
        ASSERT_EQ(books.OpenLibrary(), kStatusOk);
        ASSERT_EQ(books.OpenRows(), kStatusOk);
        for (int i = 0; i < bookmarks; ++i) {
            books.m_record = BookRecord{};
            books.m_record.nId = 5 * i;
            books.m_record.chTitle = "mark " + std::to_string(i);
            books.m_record.nDataId = 7 + 3 * i;
            books.m_record.nClassId = 10;
            ASSERT_EQ(books.Insert(), kStatusOk);
        }
        ASSERT_TRUE(
            WriteClassTreeText(lib, "(Root\r\nA\r\n10\r\n(Sub\r\nB\r\n11\r\n)\r\n)\r\n").Ok());
    }

    Outcome Compress() {
        service.StopSearchIndex();
        return service.CompressLibrary(blank, work, {});
    }
};

} // namespace

TEST_F(MaintenanceTest, CompressKeepsEveryRowIdAndTreeByte) {
    Fill(1000, 3);
    service.PrepareSearchIndex();
    ASSERT_TRUE(service.WaitForSearchIndex().Ok());
    const std::string before = Dump(lib);
    // A working copy left by a failed run is replaced, and none is left afterwards.
    WriteFile(work, "left over");
    ASSERT_TRUE(Compress().Ok());
    EXPECT_EQ(Dump(lib), before);
    EXPECT_FALSE(Exists(work));
    EXPECT_TRUE(CheckLibraryFile(lib).Ok());
    std::string tree;
    EXPECT_EQ(service.ReadClassTree(tree), TreeTextRead::Ok);
    EXPECT_EQ(tree, "(Root\r\nA\r\n10\r\n(Sub\r\nB\r\n11\r\n)\r\n)\r\n");
}

TEST_F(MaintenanceTest, CompressOfAnEmptyLibraryGivesTheBlankTemplatesRows) {
    ASSERT_TRUE(Compress().Ok());
    EXPECT_EQ(Dump(lib), Dump(blank));
}

TEST_F(MaintenanceTest, AFailedCompressLeavesTheLibraryByteForByte) {
    Fill(20, 2);
    const std::string before = ReadFile(lib);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"no blank template", [&] { std::remove(blank.c_str()); }},
        {"a blank that is not a library", [&] { WriteFile(blank, "not a database"); }},
        // A link the blank cannot take (its id is taken there): the copy fails whole.
        {"a row refused",
         [&] { ExecSql(blank, "INSERT INTO FileInfo (nId, chTitle) VALUES (7, 'taken')"); }},
    };
    for (const Case& c : cases) {
        CopyTemplate("Init.fif", blank + ".fresh");
        std::rename((blank + ".fresh").c_str(), blank.c_str());
        c.damage();
        EXPECT_FALSE(Compress().Ok()) << c.what;
        EXPECT_EQ(ReadFile(lib), before) << c.what;
    }
    // Without a Book table in the library there is no compress either.
    ExecSql(lib, "DROP TABLE Book");
    CopyTemplate("Init.fif", blank + ".fresh");
    std::rename((blank + ".fresh").c_str(), blank.c_str());
    const std::string withoutBook = ReadFile(lib);
    EXPECT_FALSE(Compress().Ok());
    EXPECT_EQ(ReadFile(lib), withoutBook);
}

// Files may grow no further than a limit, as on a full disk: the rows do not fit into the
// working copy, so the compress fails and the library stays as it was.
TEST_F(MaintenanceTest, ADiskThatFillsUpFailsTheCompressWhole) {
    Fill(600, 3);
    const std::string before = ReadFile(lib);
    service.StopSearchIndex();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(ReadFile(blank).size()) + 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const Outcome outcome = service.CompressLibrary(blank, work, {});
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(outcome.Ok());
    EXPECT_EQ(ReadFile(lib), before);
}

TEST_F(MaintenanceTest, ACancelledCompressChangesNothingAndLeavesNoCopy) {
    Fill(120, 0); // the first progress call cancels
    const std::string before = ReadFile(lib);
    service.StopSearchIndex();
    const Outcome outcome =
        service.CompressLibrary(blank, work, [](std::int64_t, std::int64_t) { return false; });
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_EQ(ReadFile(lib), before);
    EXPECT_FALSE(Exists(work));
}

TEST_F(MaintenanceTest, BackupIsTheLibraryByteForByte) {
    Fill(50, 1);
    const std::string target = dir / "MyIndex.fif";
    WriteFile(target, "an older backup");
    ASSERT_TRUE(service.BackupLibrary(target).Ok());
    EXPECT_EQ(ReadFile(target), ReadFile(lib));
    EXPECT_FALSE(service.BackupLibrary(dir / "no such folder/MyIndex.fif").Ok());
}

TEST_F(MaintenanceTest, OnlyALibraryIsLoaded) {
    Fill(10, 1);
    const std::string before = ReadFile(lib);
    const std::string other = dir / "other.fif";
    const std::string library = ReadFile(lib);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case refused[] = {
        {"a text file", [&] { WriteFile(other, "just some text\n"); }},
        {"an empty file", [&] { WriteFile(other, ""); }},
        {"an image", [&] { WriteFile(other, std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)); }},
        {"a truncated library", [&] { WriteFile(other, library.substr(0, 2000)); }},
        {"columns in another order",
         [&] {
             CopyTemplate("FileInfo1.fif", other);
             ExecSql(other, "DROP TABLE Book; CREATE TABLE Book (nId INTEGER PRIMARY KEY, "
                            "nDataId INTEGER, chTitle TEXT, nClassId INTEGER)");
         }},
        {"ids that may repeat",
         [&] {
             CopyTemplate("FileInfo1.fif", other);
             ExecSql(other, "DROP TABLE FileInfo; CREATE TABLE FileInfo (nId INTEGER, nClassId, "
                            "nIndex, chExt, chTitle, chAuthor, chKey, nDataSize, nDate, chPath)");
         }},
        {"no such file", [&] { std::remove(other.c_str()); }},
    };
    for (const Case& c : refused) {
        std::remove(other.c_str());
        c.make();
        bool replaced = true;
        EXPECT_FALSE(service.LoadLibraryFile(other, replaced).Ok()) << c.what;
        EXPECT_FALSE(replaced) << c.what;
        EXPECT_EQ(ReadFile(lib), before) << c.what;
    }
    // A library with a table of a newer build is taken as it is.
    std::remove(other.c_str());
    CopyTemplate("FileInfo1.fif", other);
    ExecSql(other, "CREATE TABLE Later (x); INSERT INTO ItemDir VALUES (0, 8, CAST('(Other\r\n)' "
                   "AS BLOB))");
    bool replaced = false;
    ASSERT_TRUE(service.LoadLibraryFile(other, replaced).Ok());
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ReadFile(lib), ReadFile(other));
    // The library itself, by any name: nothing happens.
    const std::string alias = dir / "alias.fif";
    ASSERT_EQ(symlink(lib.c_str(), alias.c_str()), 0);
    ASSERT_TRUE(service.LoadLibraryFile(alias, replaced).Ok());
    EXPECT_FALSE(replaced);
}
