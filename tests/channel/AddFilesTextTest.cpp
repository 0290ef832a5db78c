#include "channel/AddFilesText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using channel::BuildAddFilesText;
using channel::FolderNameOfPath;
using channel::ReadAddFilesText;

TEST(AddFilesText, PathsFollowedByLineFeedsFoldersBySlashEndedByNul) {
    using namespace std::string_literals;
    struct Case {
        std::vector<channel::PickedPath> paths;
        std::string text;
    };
    const Case cases[] = {
        {{{"/docs/Reports/a.txt", false}, {"/docs/Reports/b.pdf", false}},
         "/docs/Reports/a.txt\n/docs/Reports/b.pdf\n\0"s},
        {{{"/docs/Reports", true}}, "/docs/Reports/\n\0"s},
        {{{"/", true}}, "/\n\0"s},
        {{{"/docs/", true}}, "/docs/\n\0"s},
        // Bytes that are not UTF-8 go as they are.
        {{{"/d/caf\xE9.txt", false}}, "/d/caf\xE9.txt\n\0"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildAddFilesText(c.paths), c.text);
    }
}

TEST(AddFilesText, APathWithALineFeedIsLeftOutAndTheOthersGo) {
    std::vector<std::string> leftOut;
    const std::string text = BuildAddFilesText(
        {{"/a/one", false}, {"/a/two\nlines", false}, {"/a/three", true}}, &leftOut);
    EXPECT_EQ(text, std::string("/a/one\n/a/three/\n\0", 18));
    EXPECT_EQ(leftOut, std::vector<std::string>{"/a/two\nlines"});
}

TEST(AddFilesText, ReadingDropsCarriageReturnsAndStopsAtTheFirstEmptyLine) {
    using namespace std::string_literals;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadAddFilesText("/a/x.txt\n/a/dir/\n\0"s), (Lines{"/a/x.txt", "/a/dir/"}));
    EXPECT_EQ(ReadAddFilesText("/a/x.txt\r\n/b\r\n\0"s), (Lines{"/a/x.txt", "/b"}));
    EXPECT_EQ(ReadAddFilesText("/a\n\n/b\n\0"s), (Lines{"/a"}));
    EXPECT_EQ(ReadAddFilesText("/a\n\0/b\n"s), (Lines{"/a"}));  // nothing after the NUL
    EXPECT_EQ(ReadAddFilesText("/a\n/b"), (Lines{"/a", "/b"})); // no NUL, no last LF
    EXPECT_EQ(ReadAddFilesText(""), Lines{});
    EXPECT_EQ(ReadAddFilesText("\n/a\n"), Lines{});
}

TEST(AddFilesText, FolderNameOfPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/docs/Reports/a.txt", "Reports"}, // a file: its folder
        {"/docs/Reports/", "Reports"},      // a folder: its own name
        {"/home/ann/", "ann"},
        {"/etc/", "etc"},
        {"/a.txt", ""}, // directly under "/": one slash, nothing before it
        {"/", ""},
        {"name", ""},
        {"x/y", ""}, // one slash: the text before it without its last character
        {"ab/y", "a"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(FolderNameOfPath(path), name) << path;
    }
}

TEST(AddFilesText, SocketPathFollowsTheRuntimeFolderAndTheTitle) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(channel::SocketPathForTitle("Tallowby 2.00"),
              "/run/user/1000/tallowby/Tallowby 2.00");
    EXPECT_EQ(channel::SocketPathForTitle("a/b%c"), "/run/user/1000/tallowby/a%2Fb%25c");
    setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(channel::SocketPathForTitle("T"),
              "/tmp/tallowby-" + std::to_string(getuid()) + "/tallowby/T");
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}
