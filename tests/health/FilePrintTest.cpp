// Content prints of linked files, where they are kept, and their keeping when files are
// added to the library.
#include "health/FilePrint.h"
#include "health/PrintStore.h"
#include "library/LibraryService.h"
#include "store/OleDate.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::optional<std::string> PrintOf(const std::string& path) {
    std::string error;
    std::optional<std::string> print = FingerprintFile(path, &error);
    EXPECT_TRUE(print.has_value()) << error;
    return print;
}

// A print stands for the content: the same bytes anywhere print alike, any change of a
// small file or of the sampled blocks of a large one prints otherwise. A large file is read
// only in its blocks, so a byte between them is not seen.
TEST(FilePrint, FollowsTheContent) {
    TempDir dir;
    const std::int64_t large = 3 * kWholePrintLimit + 12345;
    const std::int64_t lastStart = large - kPrintBlockSize;
    struct Case {
        const char* name;
        std::string original;
        std::int64_t changedAt; // -1: the copy is not changed; size: a byte is appended
        bool printsAlike;
    };
    const std::string small = Bytes(1000, 1);
    const std::string big = Bytes(static_cast<std::size_t>(large), 2);
    const std::string limit = Bytes(static_cast<std::size_t>(kWholePrintLimit), 3);
    const Case cases[] = {
        {"small copy", small, -1, true},
        {"small, one byte changed", small, 500, false},
        {"small, one byte longer", small, 1000, false},
        {"empty copy", "", -1, true},
        {"whole at the limit, last byte changed", limit, kWholePrintLimit - 1, false},
        {"whole at the limit, a middle byte changed", limit, kWholePrintLimit / 2 + 7, false},
        {"large copy", big, -1, true},
        {"large, first byte changed", big, 0, false},
        {"large, last byte changed", big, large - 1, false},
        {"large, a byte of the third block changed", big, lastStart / 7 * 2 + 100, false},
        {"large, a byte between blocks changed", big, lastStart / 7 * 3 + kPrintBlockSize + 50,
         true},
        {"large, one byte longer", big, large, false},
    };
    for (const Case& c : cases) {
        const std::string a = dir / "a";
        const std::string b = dir / "b";
        WriteFile(a, c.original);
        std::string copy = c.original;
        if (c.changedAt == static_cast<std::int64_t>(copy.size())) {
            copy += 'x';
        } else if (c.changedAt >= 0) {
            copy[static_cast<std::size_t>(c.changedAt)] ^= 0x5A;
        }
        WriteFile(b, copy);
        const std::optional<std::string> printA = PrintOf(a);
        const std::optional<std::string> printB = PrintOf(b);
        ASSERT_TRUE(printA && printB) << c.name;
        EXPECT_EQ(printA->size(), 32U) << c.name;
        EXPECT_EQ(*printA == *printB, c.printsAlike) << c.name;
    }
}

// Only a regular file has a print; a FIFO is not waited on, and a symbolic link counts as
// the file it leads to.
TEST(FilePrint, OnlyRegularFiles) {
    TempDir dir;
    WriteFile(dir / "file", "content");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    for (const char* name : {"fifo", "folder", "missing"}) {
        std::string error;
        EXPECT_FALSE(FingerprintFile(dir / name, &error).has_value()) << name;
        EXPECT_NE(error.find(dir / name), std::string::npos) << error;
    }
    EXPECT_EQ(PrintOf(dir / "link"), PrintOf(dir / "file"));
}

TEST(FilePrint, UnchangedFileOnlyWhileSizeAndDateHold) {
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, "twelve bytes");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const double date = OleDateFromTime(st.st_mtime);
    EXPECT_EQ(FingerprintUnchangedFile(path, 12, date), PrintOf(path));
    EXPECT_FALSE(FingerprintUnchangedFile(path, 13, date).has_value());
    EXPECT_FALSE(FingerprintUnchangedFile(path, 12, date - 1).has_value());
}

TEST(PrintStore, PathBesideTheLibrary) {
    const std::pair<std::string, std::string> cases[] = {
        {"/data/lib/FileInfo.fif", "/data/lib/LinkPrints.cdb"},
        {"/FileInfo.fif", "/LinkPrints.cdb"},
        {"FileInfo.fif", "LinkPrints.cdb"},
        {"/d\xE9j\xE0/FileInfo.fif", "/d\xE9j\xE0/LinkPrints.cdb"},
    };
    for (const auto& [library, prints] : cases) {
        EXPECT_EQ(CPrintStore::PathBeside(library), prints) << library;
    }
}

// Prints come back under the exact path (bytes, not necessarily UTF-8), size and date they
// were put with; a missing file holds none and is not made by reading.
TEST(PrintStore, RoundTrip) {
    TempDir dir;
    const std::string path = dir / "LinkPrints.cdb";
    CPrintStore store(path);
    std::optional<std::string> print = "stale";
    ASSERT_TRUE(store.Get("/x/a.pdf", 1, 2.5, print).Ok());
    EXPECT_FALSE(print.has_value());
    EXPECT_FALSE(Exists(path));

    const std::string binary("\0\x01\xFF print", 9);
    const std::vector<PrintEntry> entries = {
        {"/x/a.pdf", 100, 45000.25, "print a"},
        {"/x/caf\xE9 'quoted'.pdf", 7, 45000.5, binary},
        {"/x/a.pdf", 101, 45000.25, "print a, other size"},
    };
    ASSERT_TRUE(store.Put(entries).Ok());
    for (const PrintEntry& e : entries) {
        ASSERT_TRUE(store.Get(e.chPath, e.nDataSize, e.nDate, print).Ok());
        EXPECT_EQ(print, e.print) << e.chPath;
    }
    struct Miss {
        std::string path;
        std::int64_t size;
        double date;
    };
    const Miss misses[] = {
        {"/x/a.pdf", 99, 45000.25}, {"/x/a.pdf", 100, 45000.26}, {"/x/A.pdf", 100, 45000.25}};
    for (const Miss& m : misses) {
        ASSERT_TRUE(store.Get(m.path, m.size, m.date, print).Ok());
        EXPECT_FALSE(print.has_value()) << m.path << " " << m.size;
    }
    // Put again: replaced, seen through the read connection kept open.
    ASSERT_TRUE(CPrintStore(path).Put({{"/x/a.pdf", 100, 45000.25, "new print"}}).Ok());
    ASSERT_TRUE(store.Get("/x/a.pdf", 100, 45000.25, print).Ok());
    EXPECT_EQ(print, "new print");
}

// A Put lands whole or not at all, and a failure says why.
TEST(PrintStore, PutIsOneTransaction) {
    TempDir dir;
    const std::string path = dir / "LinkPrints.cdb";
    ASSERT_TRUE(CPrintStore(path).Put({{"/x/first", 1, 1, "p"}}).Ok());
    ExecSql(path, "CREATE TRIGGER refuse BEFORE INSERT ON LinkPrint WHEN NEW.nDataSize = 3 "
                  "BEGIN SELECT RAISE(ABORT, 'refused here'); END");
    CPrintStore store(path);
    const Outcome refused = store.Put({{"/x/second", 2, 1, "p"}, {"/x/third", 3, 1, "p"}});
    EXPECT_TRUE(Failed(refused.status));
    EXPECT_NE(refused.message.find("refused here"), std::string::npos) << refused.message;
    std::optional<std::string> print;
    ASSERT_TRUE(store.Get("/x/second", 2, 1, print).Ok());
    EXPECT_FALSE(print.has_value());
    ASSERT_TRUE(store.Get("/x/first", 1, 1, print).Ok());
    EXPECT_EQ(print, "p");

    const std::string text = dir / "text.cdb";
    WriteFile(text, "not a database, only text that is long enough to look like a header");
    const Outcome unreadable = CPrintStore(text).Get("/x/first", 1, 1, print);
    EXPECT_TRUE(Failed(unreadable.status));
    EXPECT_NE(unreadable.message.find(text), std::string::npos) << unreadable.message;
}

struct PrintStoreServiceTest : ::testing::Test {
    TempDir dir;
    std::string lib = dir / "FileInfo.fif";
    CLibraryService service{lib};

    void SetUp() override { CopyTemplate("FileInfo1.fif", lib); }
};

// Adding files keeps their prints beside the library, under the links' stored path, size and
// date.
TEST_F(PrintStoreServiceTest, AddingFilesKeepsTheirPrints) {
    const std::string a = dir / "files/a.txt";
    const std::string b = dir / "files/b \xE9.bin";
    fs::create_directories(dir / "files");
    WriteFile(a, "alpha");
    WriteFile(b, Bytes(static_cast<std::size_t>(2 * kWholePrintLimit), 9));
    AddFilesOptions options;
    options.itemId = 11;
    std::vector<FileInfoRecord> added;
    ASSERT_TRUE(service.AddFiles({a, b}, options, added).Ok());
    ASSERT_EQ(added.size(), 2U);
    CPrintStore store(CPrintStore::PathBeside(lib));
    for (const FileInfoRecord& r : added) {
        std::optional<std::string> print;
        ASSERT_TRUE(store.Get(r.chPath, r.nDataSize, r.nDate, print).Ok());
        EXPECT_EQ(print, PrintOf(r.chPath)) << r.chPath;
    }
}

// Prints that cannot be kept do not fail the add.
TEST_F(PrintStoreServiceTest, AddingSucceedsWithoutPrints) {
    fs::create_directory(CPrintStore::PathBeside(lib)); // a folder where the file would go
    const std::string a = dir / "a.txt";
    WriteFile(a, "alpha");
    std::vector<FileInfoRecord> added;
    ASSERT_TRUE(service.AddFiles({a}, AddFilesOptions{}, added).Ok());
    ASSERT_EQ(added.size(), 1U);
    std::vector<FileInfoRecord> stored;
    ASSERT_TRUE(service.LoadItemLinks(0, stored).Ok());
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0].chPath, a);
}

} // namespace
