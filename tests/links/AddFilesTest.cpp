#include "links/AddFiles.h"
#include "links/DocumentTitle.h"
#include "links/FolderBrowser.h"
#include "links/FolderWalk.h"
#include "store/QuerySets.h"
#include "store/Statements.h"
#include "store/TestSupport.h"
#include "store/WriteBatch.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void MakeFile(const std::string& path, const std::string& content = "x") {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, content);
}

std::string TitleOf(const TempDir& dir, const std::string& name, const std::string& content) {
    MakeFile(dir / name, content);
    return ExtractDocumentTitle(dir / name, true).title;
}

} // namespace

TEST(DocumentTitle, FromTheFileName) {
    struct Case {
        const char* path;
        const char* title;
        const char* ext;
    };
    const Case cases[] = {
        {"/docs/report.final.TXT", "report.final", "txt"},
        {"/docs/README", "README", "txt"},
        {"/home/u/.profile", "", "profile"},
        {"/a.b/archive.tar.GZ", "archive.tar", "gz"},
        {"/docs/trailing.", "trailing", ""},
        {"/x/\xC3\x89t\xC3\xA9.PDF", "\xC3\x89t\xC3\xA9", "pdf"},
    };
    for (const auto& c : cases) {
        const DocumentTitle t = ExtractDocumentTitle(c.path, false);
        EXPECT_EQ(t.title, c.title) << c.path;
        EXPECT_EQ(t.extension, c.ext) << c.path;
    }
}

TEST(DocumentTitle, FromHtmlAsABrowserReadsIt) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string page;
        std::string title;
    };
    const Case cases[] = {
        {"a.html", "<html><head><title>  Annual\n  Report </title></head></html>", "Annual Report"},
        {"b.htm", "<title>One<br>Two</title>", "One Two"},
        {"c.asp", "<title>Fish &amp; Chips &lt;br&gt;&#233;</title>", "Fish & Chips  \xC3\xA9"},
        {"d.html", "<p>no title here</p>", ""},
        {"e.html", "<title>unclosed <b>bold", "unclosed <b>bold"},
        {"f.html", "<meta charset=\"windows-1252\"><title>caf\xE9</title>", "caf\xC3\xA9"},
        {"g.html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
         "<title>na\xEFve</title>",
         "na\xC3\xAFve"},
        {"h.html", "<title>plain \xC3\xA9</title>",
         "plain \xC3\xA9"}, // no declaration, valid UTF-8
        {"i.html", "<meta charset=utf-8><title>bad \xE9 byte</title>", "bad \xEF\xBF\xBD byte"},
        {"j.html", "<meta charset=\"gbk\"><title>\xD6\xD0\xCE\xC4</title>",
         "\xE4\xB8\xAD\xE6\x96\x87"},
        {"k.html", std::string("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0O\0K\0", 20), "OK"},
        {"l.html", "<body><svg><title>icon</title></svg><title>late</title></body>", "late"},
        {"m.html", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleOf(dir, c.name, c.page), c.title) << c.name;
    }
    // Unreadable or missing: an empty title, so the file is skipped when added.
    EXPECT_EQ(ExtractDocumentTitle(dir / "missing.html", true).title, "");
}

TEST(DocumentTitle, FromTheFirstTextLine) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {"minutes.txt", "\r\n\r\n   Minutes of May\r\nmore", "Minutes of May"},
        {"blank.txt", "\r\n\r\n", "blank"},
        {"short.txt", "\n\nA", "short"},
        {"README", "\t\xE3\x80\x80Hello  \nworld", "Hello  "}, // ideographic space skipped too
        {"empty.txt", "", "empty"},
        {"one.txt", "first\n", "first"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleOf(dir, c.name, c.text), c.title) << c.name;
    }
    // Without the title option the content is not read.
    EXPECT_EQ(ExtractDocumentTitle(dir / "minutes.txt", false).title, "minutes");

    // A huge file is read only in part.
    const std::string huge = dir / "huge.txt";
    WriteFile(huge, "Huge title\n");
    ASSERT_EQ(truncate(huge.c_str(), 10LL << 30), 0);
    EXPECT_EQ(ExtractDocumentTitle(huge, true).title, "Huge title");

    // A FIFO named like a text file does not block.
    const std::string fifo = dir / "pipe.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ExtractDocumentTitle(fifo, true).title, "pipe");
}

TEST(FolderWalk, FoldersInPreOrderThenTheirFiles) {
    TempDir dir;
    const std::string root = dir / "top/";
    MakeFile(root + "z.txt");
    MakeFile(root + ".hidden");
    MakeFile(root + "A/a1");
    MakeFile(root + "A/C/c1");
    MakeFile(root + "B/b1");
    MakeFile(root + "B/b0");
    fs::create_directory(root + "Empty");
    fs::create_directory_symlink("..", root + "A/loop");     // a link loop
    fs::create_directory_symlink(root + "B", root + "toB");  // a link to a folder
    fs::create_symlink(root + "z.txt", root + "A/link.txt"); // a link to a file is a file
    fs::create_symlink(root + "gone", root + "dangling");

    std::vector<std::string> files{"kept"};
    ASSERT_TRUE(CollectFolderFiles(root, files));
    EXPECT_EQ(files, (std::vector<std::string>{"kept", root + ".hidden", root + "z.txt",
                                               root + "A/a1", root + "A/link.txt", root + "A/C/c1",
                                               root + "B/b0", root + "B/b1"}));

    // Without a trailing slash, the same; an unreadable folder is passed over.
    std::vector<std::string> again;
    ASSERT_TRUE(CollectFolderFiles(dir / "top", again));
    EXPECT_EQ(again.size(), 7u);
    std::vector<std::string> none;
    EXPECT_TRUE(CollectFolderFiles(dir / "absent/", none));
    EXPECT_TRUE(none.empty());

    std::atomic<bool> cancel{true};
    std::vector<std::string> cancelled{"kept"};
    EXPECT_FALSE(CollectFolderFiles(root, cancelled, nullptr, &cancel));
    EXPECT_EQ(cancelled, std::vector<std::string>{"kept"});
}

TEST(AddFiles, StoresOneLinkPerFileInOneBatch) {
    TempDir dir;
    const std::string lib = dir / "FileInfo.fif";
    CopyTemplate("FileInfo1.fif", lib);
    const std::string odd = dir / "bad \xFF name\n<&'\".txt";
    MakeFile(dir / "a.txt", "12345");
    MakeFile(dir / ".profile");
    MakeFile(odd, "odd");
    const std::time_t when = 1700000000;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0);

    AddFilesOptions options;
    options.itemId = 11;
    options.keyWords = "k";
    options.author = "me";
    std::vector<FileInfoRecord> added;
    ASSERT_TRUE(AddFilesToNode(lib, {dir / "a.txt", dir / ".profile", dir / "vanished.txt", odd},
                               options, added)
                    .Ok());
    ASSERT_EQ(added.size(), 2u); // .profile has no title, vanished.txt is gone
    EXPECT_EQ(added[0].nId, 0);
    EXPECT_EQ(added[1].nId, 1);
    EXPECT_EQ(added[1].nIndex, 1);

    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {11}));
    set.SetLibraryPath(lib);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    ASSERT_EQ(set.MoveNext(), kStatusOk);
    EXPECT_EQ(set.m_record.chTitle, "a");
    EXPECT_EQ(set.m_record.chExt, "txt");
    EXPECT_EQ(set.m_record.chKey, "k");
    EXPECT_EQ(set.m_record.chAuthor, "me");
    EXPECT_EQ(set.m_record.nDataSize, 5);
    EXPECT_DOUBLE_EQ(set.m_record.nDate, OleDateFromTime(when));
    ASSERT_EQ(set.MoveNext(), kStatusOk);
    EXPECT_EQ(set.m_record.chPath, odd); // the bytes as they are, so the link opens the file
    EXPECT_NE(set.MoveNext(), kStatusOk);
    set.CloseRows();

    // After the largest id is deleted, the next batch takes it again.
    {
        CFileInfoSet last(FillIds(kLinkById, {1}));
        last.SetLibraryPath(lib);
        ASSERT_EQ(last.OpenLibrary(), kStatusOk);
        ASSERT_EQ(last.OpenRows(), kStatusOk);
        ASSERT_EQ(last.MoveFirst(), kStatusOk);
        ASSERT_EQ(last.Delete(), kStatusOk);
    }
    ASSERT_TRUE(AddFilesToNode(lib, {dir / "a.txt"}, options, added).Ok());
    EXPECT_EQ(added[0].nId, 1);

    // A cancelled batch stores nothing, and says it was cancelled rather than failed.
    std::vector<std::string> many(600, dir / "a.txt");
    EXPECT_TRUE(AddFilesToNode(lib, many, options, added, [](std::size_t done) {
                    return done < 300;
                }).Cancelled());
    EXPECT_TRUE(added.empty());
    CFileInfoSet all;
    all.SetLibraryPath(lib);
    ASSERT_EQ(all.OpenLibrary(), kStatusOk);
    ASSERT_EQ(all.OpenRows(), kStatusOk);
    EXPECT_EQ(all.NextNewId(), 2);

    // A library that cannot be opened is a failure with SQLite's words, not a cancel.
    const Outcome missing = AddFilesToNode(dir / "missing.fif", {dir / "a.txt"}, options, added);
    EXPECT_TRUE(Failed(missing.status));
    EXPECT_NE(missing.message.find("missing.fif"), std::string::npos) << missing.message;

    // A worker thread adds through a connection of its own: a batch left open on this
    // thread's connection neither takes in the worker's rows nor rolls them back.
    CFileInfoSet mine;
    mine.SetLibraryPath(lib);
    ASSERT_EQ(mine.OpenLibrary(), kStatusOk);
    ASSERT_EQ(mine.OpenRows(), kStatusOk);
    {
        CWriteBatch open(mine);
        ASSERT_EQ(open.Started(), kStatusOk);
        Outcome fromWorker;
        std::thread worker(
            [&] { fromWorker = AddFilesToNode(lib, {dir / "a.txt"}, options, added); });
        worker.join();
        // This thread's open batch holds no write lock yet, so the worker can commit.
        EXPECT_TRUE(fromWorker.Ok()) << fromWorker.message;
    } // rolled back here: must not undo the worker's committed row
    CFileInfoSet after;
    after.SetLibraryPath(lib);
    ASSERT_EQ(after.OpenLibrary(), kStatusOk);
    ASSERT_EQ(after.OpenRows(), kStatusOk);
    EXPECT_EQ(after.NextNewId(), 3);
}

// Titles from content: a binary file's first line ends at its first NUL, and a file whose
// title is then empty is left out like any other without a title.
TEST(AddFiles, ContentTitlesEndAtTheirFirstNul) {
    TempDir dir;
    const std::string lib = dir / "FileInfo.fif";
    CopyTemplate("FileInfo1.fif", lib);
    MakeFile(dir / "data", std::string("head\0\x01\x02tail\nmore", 16));
    MakeFile(dir / "blank", std::string("\0\0\0abc\n", 7));
    AddFilesOptions options;
    options.itemId = 3;
    options.useTitleFromContent = true;
    std::vector<FileInfoRecord> added;
    ASSERT_TRUE(AddFilesToNode(lib, {dir / "data", dir / "blank"}, options, added).Ok());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].chTitle, "head");
    CFileInfoSet set(FillIds(kLinksOfItemInOrder, {3}));
    set.SetLibraryPath(lib);
    ASSERT_EQ(set.OpenLibrary(), kStatusOk);
    ASSERT_EQ(set.OpenRows(), kStatusOk);
    ASSERT_EQ(set.MoveNext(), kStatusOk);
    EXPECT_EQ(set.m_record.chTitle, "head");
}

TEST(AddFiles, DatesAreLocalOleDates) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_DOUBLE_EQ(OleDateFromTime(0), 25569.0);
    EXPECT_DOUBLE_EQ(OleDateFromTime(1700000000),
                     25569.0 + 1700000000 / 86400 + (1700000000 % 86400) / 86400.0);
    setenv("TZ", "XYZ-2", 1); // two hours east of UTC
    tzset();
    EXPECT_DOUBLE_EQ(OleDateFromTime(0), 25569.0 + 2.0 / 24);
    // 29 December 1899, 06:00 local: the day counts back, the time of day forward.
    EXPECT_DOUBLE_EQ(OleDateFromTime(-2209161600 - 20 * 3600), -1.25);
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(FolderBrowser, FixedDrivesAndFolderPaths) {
    struct Case {
        FileSystemFacts facts;
        bool fixed;
    };
    const Case cases[] = {
        {{"ext4", false, false}, true},  {{"btrfs", false, false}, true},
        {{"tmpfs", false, false}, true}, {{"vfat", true, false}, false},
        {{"exfat", false, true}, false}, {{"nfs4", false, false}, false},
        {{"cifs", false, false}, false}, {{"fuse.sshfs", false, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFixedDrive(c.facts), c.fixed) << c.facts.type;
    }
    EXPECT_EQ(FolderWithSlash("/"), "/");
    EXPECT_EQ(FolderWithSlash("/home/u"), "/home/u/");
    EXPECT_EQ(FolderWithSlash("/home/u/"), "/home/u/");
    EXPECT_FALSE(FileSystemFactsOf("/").type.empty()); // read from the real mount table
}
