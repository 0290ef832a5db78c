// Finding the files of broken links again: folders moved as a whole, files moved (and
// renamed) one by one, and a walk that neither hangs nor fails on what it meets.
#include "health/RelinkFinder.h"
#include "health/FilePrint.h"
#include "health/PrintStore.h"
#include "store/OleDate.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void MakeFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, content);
}

void SetTime(const std::string& path, std::time_t when) {
    const timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// A link to the file at path as it is now.
BrokenLink LinkTo(const std::string& path, std::int32_t id = 0) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return {id, path, st.st_size, OleDateFromTime(st.st_mtime)};
}

std::vector<std::string> PathsOf(const RelinkProposal& proposal) {
    std::vector<std::string> paths;
    for (const Candidate& c : proposal.candidates) {
        paths.push_back(c.path);
    }
    return paths;
}

constexpr std::time_t kWhen = 1700000000;

TEST(RelinkFolders, GroupsOnlyLinksWhoseFolderIsGone) {
    TempDir dir;
    MakeFile(dir / "here/kept.txt", "k");
    const std::vector<BrokenLink> broken = {
        {1, dir / "gone/deep/a.txt", 1, 0},    // 0: dir/gone/ is the highest missing folder
        {2, dir / "here/missing.txt", 1, 0},   // 1: its folder is there
        {3, "", 1, 0},                         // 2: nothing to go by
        {4, "relative/b.txt", 1, 0},           // 3: not a place on disk
        {5, dir / "gone/b\xFF\xFE.txt", 1, 0}, // 4: bytes that are not UTF-8
        {6, dir / "here/gone/c.txt", 1, 0},    // 5: its own folder moved
        {7, dir / "here/kept.txt/x", 1, 0},    // 6: "folder" is a file: gone as a folder
        {8, "/", 1, 0},                        // 7: no file name
    };
    const std::vector<MovedFolder> groups = FindMovedFolders(broken);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].oldFolder, dir / "gone/");
    EXPECT_EQ(groups[0].nearestExisting, dir.Path());
    EXPECT_EQ(groups[0].links, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(groups[1].oldFolder, dir / "here/gone/");
    EXPECT_EQ(groups[1].nearestExisting, dir / "here/");
    EXPECT_EQ(groups[1].links, (std::vector<std::size_t>{5}));
    EXPECT_EQ(groups[2].oldFolder, dir / "here/kept.txt/");
    EXPECT_EQ(groups[2].links, (std::vector<std::size_t>{6}));
}

// A folder renamed with a thousand links below it: one group, each link placed at once, and
// the search names the renamed folder first, before a folder holding a few of the same
// relative names.
TEST(RelinkFolders, RenamedFolderWithAThousandLinks) {
    TempDir dir;
    const std::string old = dir / "docs/projects/";
    std::vector<BrokenLink> broken;
    std::vector<std::string> relative;
    for (int i = 0; i < 1000; ++i) {
        const std::string name =
            "part" + std::to_string(i % 10) + "/notes/file" + std::to_string(i) + ".txt";
        MakeFile(old + name, "content " + std::to_string(i));
        broken.push_back(LinkTo(old + name, i));
        relative.push_back(name);
    }
    for (int i = 0; i < 30; ++i) {
        MakeFile(dir / "elsewhere/" + relative[static_cast<std::size_t>(i)], "other");
    }
    fs::rename(old, dir / "docs/projects 2024");
    const std::string renamed = dir / "docs/projects 2024/";

    const std::vector<MovedFolder> groups = FindMovedFolders(broken);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(groups[0].oldFolder, old);
    EXPECT_EQ(groups[0].nearestExisting, dir / "docs/");
    ASSERT_EQ(groups[0].links.size(), 1000U);

    const std::vector<std::string> placed = PlaceFolderMove(groups[0], broken, renamed);
    ASSERT_EQ(placed.size(), 1000U);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        EXPECT_EQ(placed[k], renamed + relative[groups[0].links[k]]);
    }

    RelinkSearch search;
    search.roots = DefaultSearchRoots(broken, dir / "home");
    EXPECT_EQ(search.roots, (std::vector<std::string>{dir / "docs/", dir / "home/"}));
    search.roots.push_back(dir.Path());
    const RelinkFound found = SearchMovedFiles(broken, groups, search);
    ASSERT_FALSE(found.cancelled);
    ASSERT_EQ(found.folderPlaces.size(), 1U);
    const std::vector<Candidate>& places = found.folderPlaces[0];
    ASSERT_GE(places.size(), 2U);
    EXPECT_EQ(places[0].path, renamed);
    EXPECT_EQ(places[0].score, 1000);
    EXPECT_TRUE(places[0].basis & kMatchName);
    // Its subfolders, which hold the links by shorter tails, do not repeat it.
    EXPECT_EQ(places[1].path, dir / "elsewhere/");
    EXPECT_EQ(places[1].score, 30);
    EXPECT_EQ(places.size(), 2U);
    ASSERT_EQ(found.files.size(), 1000U);
    for (std::size_t i = 0; i < broken.size(); ++i) {
        ASSERT_FALSE(found.files[i].candidates.empty()) << i;
        EXPECT_EQ(found.files[i].candidates[0].path, renamed + relative[i]);
        EXPECT_TRUE(found.files[i].unique) << i;
    }
}

// Shorter and shorter tails of the old path under the new place, the longest first.
TEST(RelinkFolders, PlacesByTheLongestTailThatExists) {
    struct Case {
        const char* name;
        std::vector<std::string> present; // under the new place
        std::string expected;             // "" when none is there
    };
    const Case cases[] = {
        {"whole", {"b/c/d.pdf", "c/d.pdf", "d.pdf"}, "b/c/d.pdf"},
        {"one folder less", {"c/d.pdf", "d.pdf"}, "c/d.pdf"},
        {"the name alone", {"d.pdf"}, "d.pdf"},
        {"a folder of that name is not a file", {"d.pdf/x"}, ""},
        {"nothing", {"other.pdf"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MakeFile(dir / "a/b/c/d.pdf", "pdf");
        const std::vector<BrokenLink> broken = {LinkTo(dir / "a/b/c/d.pdf")};
        fs::remove_all(dir / "a");
        for (const std::string& file : c.present) {
            MakeFile(dir / "NEW/" + file, "pdf");
        }
        const std::vector<MovedFolder> groups = FindMovedFolders(broken);
        ASSERT_EQ(groups.size(), 1U) << c.name;
        ASSERT_EQ(groups[0].oldFolder, dir / "a/") << c.name;
        const std::vector<std::string> placed = PlaceFolderMove(groups[0], broken, dir / "NEW");
        ASSERT_EQ(placed.size(), 1U);
        EXPECT_EQ(placed[0], c.expected.empty() ? "" : dir / "NEW/" + c.expected) << c.name;

        RelinkSearch search;
        search.roots = {dir.Path()};
        const RelinkFound found = SearchMovedFiles(broken, groups, search);
        const std::vector<Candidate>& places = found.folderPlaces.at(0);
        const bool listed = std::any_of(places.begin(), places.end(),
                                        [&](const Candidate& p) { return p.path == dir / "NEW/"; });
        EXPECT_EQ(listed, !c.expected.empty()) << c.name;
    }
}

// Under a shorter tail only a file of the link's size is taken: a file that merely shares
// the name is another file.
TEST(RelinkFolders, AShorterTailNeedsTheSameSize) {
    TempDir dir;
    MakeFile(dir / "a/b/d.pdf", "pdf");
    const std::vector<BrokenLink> broken = {LinkTo(dir / "a/b/d.pdf")};
    fs::remove_all(dir / "a");
    MakeFile(dir / "NEW/d.pdf", "another pdf");
    const std::vector<MovedFolder> groups = FindMovedFolders(broken);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(PlaceFolderMove(groups[0], broken, dir / "NEW"), std::vector<std::string>{""});
    MakeFile(dir / "NEW/b/d.pdf", "another pdf"); // the whole path below the folder
    EXPECT_EQ(PlaceFolderMove(groups[0], broken, dir / "NEW"),
              std::vector<std::string>{dir / "NEW/b/d.pdf"});
}

// One file agrees by name, another by time: both fit, so neither is taken without a choice.
TEST(RelinkFiles, TwoFilesConfirmedDifferentlyWaitForAChoice) {
    TempDir dir;
    const std::time_t when = 1700000000;
    MakeFile(dir / "old/report.pdf", "12345");
    SetTime(dir / "old/report.pdf", when);
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/report.pdf")};
    fs::remove_all(dir / "old");
    MakeFile(dir / "x/report.pdf", "abcde"); // the name, another time
    SetTime(dir / "x/report.pdf", when + 86400);
    MakeFile(dir / "y/scan.pdf", "vwxyz"); // the time, another name
    SetTime(dir / "y/scan.pdf", when);
    RelinkSearch search;
    search.roots = {dir.Path()};
    const RelinkFound found = SearchMovedFiles(broken, FindMovedFolders(broken), search);
    ASSERT_EQ(found.files.size(), 1U);
    EXPECT_EQ(found.files[0].candidates.size(), 2U);
    EXPECT_FALSE(found.files[0].unique);
}

// A doubled "/" in a stored path does not lead the tails out of the new place.
TEST(RelinkFolders, TailsStayUnderTheNewPlace) {
    TempDir dir;
    MakeFile(dir / "outside.txt", "o");
    fs::create_directories(dir / "NEW");
    const std::vector<BrokenLink> broken = {
        {1, dir / "a//" + (dir / "outside.txt").substr(1), 1, 0}};
    const std::vector<MovedFolder> groups = FindMovedFolders(broken);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_EQ(PlaceFolderMove(groups[0], broken, dir / "NEW/"), std::vector<std::string>{""});
    MakeFile(dir / "NEW/outside.txt", "o");
    EXPECT_EQ(PlaceFolderMove(groups[0], broken, dir / "NEW/"),
              std::vector<std::string>{dir / "NEW/outside.txt"});
    EXPECT_EQ(PlaceFolderMove(groups[0], broken, "NEW/"), std::vector<std::string>{""});
}

// Name, size and time agree for one file only: it is proposed alone and may be relinked
// without asking. Files of the same name but another size are not candidates.
TEST(RelinkFiles, FoundByNameSizeAndTimeAmongDecoys) {
    TempDir dir;
    const std::string names[] = {"report.pdf", "caf\xE9 \xFF.txt"};
    for (const std::string& name : names) {
        const std::string old = dir / "old/" + name;
        MakeFile(old, "twenty bytes of text");
        SetTime(old, kWhen);
        const std::vector<BrokenLink> broken = {LinkTo(old)};
        fs::remove_all(dir / "old");
        MakeFile(dir / "moved/" + name, "twenty bytes of TEXT");
        SetTime(dir / "moved/" + name, kWhen);
        MakeFile(dir / "decoy1/" + name, "a different size");
        SetTime(dir / "decoy1/" + name, kWhen);
        MakeFile(dir / "decoy2/" + name, "twenty-one bytes, not");

        RelinkSearch search;
        search.roots = {dir.Path()};
        const RelinkFound found = SearchMovedFiles(broken, FindMovedFolders(broken), search);
        ASSERT_EQ(found.files.size(), 1U);
        const RelinkProposal& p = found.files[0];
        EXPECT_EQ(PathsOf(p), (std::vector<std::string>{dir / "moved/" + name}));
        EXPECT_TRUE(p.unique);
        ASSERT_FALSE(p.candidates.empty());
        EXPECT_EQ(p.candidates[0].basis & (kMatchName | kMatchTime), kMatchName | kMatchTime);
        fs::remove_all(dir / "moved");
    }
}

// A file moved, renamed and touched is found by its content print, kept in the print store;
// without a kept print the same file is only a same-size guess, never unique.
TEST(RelinkFiles, MovedAndRenamedFileFoundByItsPrint) {
    TempDir dir;
    MakeFile(dir / "old/thesis.odt", "the thesis, final version!");
    MakeFile(dir / "old/letter.odt", "a letter of the same size!");
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/thesis.odt", 1),
                                            LinkTo(dir / "old/letter.odt", 2)};
    ASSERT_EQ(broken[0].nDataSize, broken[1].nDataSize);
    CPrintStore store(dir / "LinkPrints.cdb");
    ASSERT_TRUE(store
                    .Put({{broken[0].chPath, broken[0].nDataSize, broken[0].nDate,
                           *FingerprintFile(broken[0].chPath)}})
                    .Ok());
    fs::create_directories(dir / "archive/2024");
    fs::rename(dir / "old/thesis.odt", dir / "archive/2024/thesis-submitted.odt");
    fs::rename(dir / "old/letter.odt", dir / "archive/2024/letter-sent.odt");
    SetTime(dir / "archive/2024/thesis-submitted.odt", kWhen);
    SetTime(dir / "archive/2024/letter-sent.odt", kWhen + 100);
    MakeFile(dir / "archive/same-size.odt", "another text, same length!");
    SetTime(dir / "archive/same-size.odt", kWhen + 200);

    RelinkSearch search;
    search.roots = {dir / "archive/"};
    int asked = 0;
    search.printOf = [&](const BrokenLink& link) {
        ++asked;
        std::optional<std::string> print;
        EXPECT_TRUE(store.Get(link.chPath, link.nDataSize, link.nDate, print).Ok());
        return print;
    };
    const RelinkFound found = SearchMovedFiles(broken, FindMovedFolders(broken), search);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(found.files.size(), 2U);
    const RelinkProposal& thesis = found.files[0];
    ASSERT_FALSE(thesis.candidates.empty());
    EXPECT_EQ(thesis.candidates[0].path, dir / "archive/2024/thesis-submitted.odt");
    EXPECT_TRUE(thesis.candidates[0].basis & kMatchPrint);
    EXPECT_TRUE(thesis.unique);
    for (std::size_t i = 1; i < thesis.candidates.size(); ++i) {
        EXPECT_EQ(thesis.candidates[i].basis, 0U); // the others only share the size
        EXPECT_LT(thesis.candidates[i].score, thesis.candidates[0].score);
    }
    const RelinkProposal& letter = found.files[1];
    EXPECT_EQ(letter.candidates.size(), 3U);
    EXPECT_FALSE(letter.unique);
}

// The same file name, size and time in two places: both are listed, equal, and neither is
// taken without a choice. A symbolic link to one of them is that file, not a third.
TEST(RelinkFiles, EqualCandidatesAreNotUnique) {
    TempDir dir;
    MakeFile(dir / "old/x/data.csv", "1,2,3\n");
    SetTime(dir / "old/x/data.csv", kWhen);
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/x/data.csv")};
    fs::remove_all(dir / "old");
    for (const char* place : {"one/data.csv", "two/data.csv"}) {
        MakeFile(dir / place, "1,2,3\n");
        SetTime(dir / place, kWhen);
    }
    fs::create_directories(dir / "links");
    fs::create_symlink(dir / "one/data.csv", dir / "links/data.csv");

    RelinkSearch search;
    search.roots = {dir.Path()};
    const RelinkFound found = SearchMovedFiles(broken, {}, search);
    const RelinkProposal& p = found.files.at(0);
    EXPECT_EQ(PathsOf(p), (std::vector<std::string>{dir / "one/data.csv", dir / "two/data.csv"}));
    ASSERT_EQ(p.candidates.size(), 2U);
    EXPECT_EQ(p.candidates[0].score, p.candidates[1].score);
    EXPECT_FALSE(p.unique);

    // With prints kept, both still agree in every way.
    search.printOf = [&](const BrokenLink&) { return FingerprintFile(dir / "two/data.csv"); };
    const RelinkFound again = SearchMovedFiles(broken, {}, search);
    const RelinkProposal& printed = again.files.at(0);
    ASSERT_EQ(printed.candidates.size(), 2U);
    EXPECT_TRUE(printed.candidates[0].basis & kMatchPrint);
    EXPECT_TRUE(printed.candidates[1].basis & kMatchPrint);
    EXPECT_FALSE(printed.unique);
}

// Among equal candidates the one whose folders are named as the old path's comes first, but
// that alone does not make it sure.
TEST(RelinkFiles, AgreeingFolderNamesOrderEqualsOnly) {
    TempDir dir;
    MakeFile(dir / "old/2023/taxes/return.pdf", "pdf bytes");
    SetTime(dir / "old/2023/taxes/return.pdf", kWhen);
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/2023/taxes/return.pdf")};
    fs::remove_all(dir / "old");
    for (const char* place : {"a/return.pdf", "b/taxes/return.pdf", "c/2023/taxes/return.pdf"}) {
        MakeFile(dir / place, "pdf bytes");
        SetTime(dir / place, kWhen);
    }
    RelinkSearch search;
    search.roots = {dir.Path()};
    const RelinkFound found = SearchMovedFiles(broken, {}, search);
    const RelinkProposal& p = found.files.at(0);
    EXPECT_EQ(PathsOf(p),
              (std::vector<std::string>{dir / "c/2023/taxes/return.pdf", dir / "b/taxes/return.pdf",
                                        dir / "a/return.pdf"}));
    ASSERT_EQ(p.candidates.size(), 3U);
    EXPECT_TRUE(p.candidates[0].basis & kMatchTail);
    EXPECT_TRUE(p.candidates[1].basis & kMatchTail);
    EXPECT_FALSE(p.candidates[2].basis & kMatchTail);
    EXPECT_GT(p.candidates[0].score, p.candidates[1].score);
    EXPECT_GT(p.candidates[1].score, p.candidates[2].score);
    EXPECT_FALSE(p.unique);

    // More equal copies than can be listed: the best placed ones still come first.
    for (int i = 0; i < 2 * static_cast<int>(kMaxCandidates); ++i) {
        const std::string copy = dir / "copies/" + std::to_string(i) + "/return.pdf";
        MakeFile(copy, "pdf bytes");
        SetTime(copy, kWhen);
    }
    const RelinkFound many = SearchMovedFiles(broken, {}, search);
    const std::vector<std::string> paths = PathsOf(many.files.at(0));
    ASSERT_EQ(paths.size(), kMaxCandidates);
    EXPECT_EQ(paths[0], dir / "c/2023/taxes/return.pdf");
    EXPECT_EQ(paths[1], dir / "b/taxes/return.pdf");
    EXPECT_FALSE(many.files[0].unique);
}

// Sets the time zone for one test.
class ZoneFor {
public:
    explicit ZoneFor(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        m_saved = m_had ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneFor() {
        if (m_had) {
            setenv("TZ", m_saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneFor(const ZoneFor&) = delete;
    ZoneFor& operator=(const ZoneFor&) = delete;

private:
    bool m_had = false;
    std::string m_saved;
};

// A stored date is local time: when clocks go back, both moments of the repeated hour agree
// with it. Two seconds apart still agree, three do not.
TEST(RelinkFiles, TimesAgreeWithinTwoSecondsAcrossClockChanges) {
    const ZoneFor zone("CET-1CEST,M3.5.0,M10.5.0/3");
    constexpr std::time_t kSummer = 1698539400;     // 29 October 2023, 02:30 summer time
    constexpr std::time_t kWinter = kSummer + 3600; // 02:30 again, winter time
    TempDir dir;
    struct Case {
        const char* name;
        std::time_t mtime;
        bool agrees;
    };
    const Case cases[] = {
        {"summer.bin", kSummer, true},           {"winter.bin", kWinter, true},
        {"two-later.bin", kWinter + 2, true},    {"two-earlier.bin", kSummer - 2, true},
        {"three-later.bin", kWinter + 3, false}, {"hour-later.bin", kWinter + 3600, false},
    };
    for (const Case& c : cases) {
        MakeFile(dir / "now/" + c.name, "same size");
        SetTime(dir / "now/" + c.name, c.mtime);
    }
    const std::vector<BrokenLink> broken = {{1, dir / "gone/old.bin", 9, OleDateFromTime(kSummer)}};
    ASSERT_EQ(OleDateFromTime(kSummer), OleDateFromTime(kWinter));
    RelinkSearch search;
    search.roots = {dir.Path()};
    const RelinkFound found = SearchMovedFiles(broken, {}, search);
    const RelinkProposal& p = found.files.at(0);
    for (const Case& c : cases) {
        const auto it =
            std::find_if(p.candidates.begin(), p.candidates.end(),
                         [&](const Candidate& k) { return k.path == dir / "now/" + c.name; });
        ASSERT_NE(it, p.candidates.end()) << c.name;
        EXPECT_EQ((it->basis & kMatchTime) != 0, c.agrees) << c.name;
    }
    EXPECT_FALSE(p.unique);
}

// Links that give nothing to search by get an empty proposal each, in their place.
TEST(RelinkFiles, UnusablePathsGetNoProposal) {
    TempDir dir;
    MakeFile(dir / "a.txt", "a");
    const std::vector<BrokenLink> broken = {
        {1, "", 1, 0}, {2, "a.txt", 1, 0}, {3, "/", 1, 0}, {4, dir / "gone/a.txt", 1, 0}};
    RelinkSearch search;
    search.roots = {dir.Path(), "", "relative/", dir / "missing/"};
    const RelinkFound found = SearchMovedFiles(broken, FindMovedFolders(broken), search);
    ASSERT_EQ(found.files.size(), 4U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(found.files[i].candidates.empty()) << i;
    }
    EXPECT_EQ(PathsOf(found.files[3]), (std::vector<std::string>{dir / "a.txt"}));
}

// A refusal from progress, at the start or once the walk is done, cancels the search and
// leaves nothing to apply.
TEST(RelinkSearchCancel, ProgressCancels) {
    TempDir dir;
    MakeFile(dir / "old/a.txt", "a");
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/a.txt")};
    fs::rename(dir / "old", dir / "new");
    const std::vector<MovedFolder> groups = FindMovedFolders(broken);
    for (int refuseAt : {1, 2}) {
        int calls = 0;
        RelinkSearch search;
        search.roots = {dir.Path()};
        search.progress = [&](std::size_t) { return ++calls < refuseAt; };
        const RelinkFound found = SearchMovedFiles(broken, groups, search);
        EXPECT_TRUE(found.cancelled) << refuseAt;
        EXPECT_EQ(calls, refuseAt);
        ASSERT_EQ(found.files.size(), 1U);
        EXPECT_TRUE(found.files[0].candidates.empty());
        ASSERT_EQ(found.folderPlaces.size(), 1U);
        EXPECT_TRUE(found.folderPlaces[0].empty());
    }
    std::size_t lastWalked = 0;
    RelinkSearch search;
    search.roots = {dir.Path()};
    search.progress = [&](std::size_t walked) {
        EXPECT_GE(walked, lastWalked);
        lastWalked = walked;
        return true;
    };
    const RelinkFound found = SearchMovedFiles(broken, groups, search);
    EXPECT_FALSE(found.cancelled);
    EXPECT_EQ(lastWalked, 2U); // the root and new/
    EXPECT_EQ(PathsOf(found.files[0]), (std::vector<std::string>{dir / "new/a.txt"}));
}

// Symbolic links to folders, loops among them, and roots inside roots are walked once; a
// file behind a folder that cannot be read is passed over without a failure.
TEST(RelinkSearchWalk, LoopsAndLockedFoldersNeitherHangNorFail) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755); // another user must get in
    MakeFile(dir / "old/notes.txt", "notes");
    const std::vector<BrokenLink> broken = {LinkTo(dir / "old/notes.txt")};
    fs::remove_all(dir / "old");
    MakeFile(dir / "root/sub/notes.txt", "notes");
    MakeFile(dir / "root/locked/notes.txt", "notes");
    fs::create_directory_symlink(".", dir / "root/sub/self");
    fs::create_directory_symlink("..", dir / "root/sub/up");
    fs::create_directory_symlink(dir / "root/b", dir / "root/a");
    fs::create_directory_symlink(dir / "root/a", dir / "root/b");
    fs::create_directory_symlink(dir / "root/sub", dir / "alias");
    for (const char* folder : {"", "root", "root/sub"}) {
        chmod((dir / folder).c_str(), 0755);
    }
    chmod((dir / "root/locked").c_str(), 0);

    const bool ok = AsOrdinaryUser([&] {
        RelinkSearch search;
        search.roots = {dir / "root/", dir / "root/sub/", dir / "alias/"};
        std::size_t walked = 0;
        search.progress = [&](std::size_t n) {
            walked = n;
            return true;
        };
        const RelinkFound found = SearchMovedFiles(broken, {}, search);
        // root/ and root/sub/ only: the locked folder is not read, nor any link followed.
        return !found.cancelled && walked == 2 &&
               PathsOf(found.files.at(0)) == std::vector<std::string>{dir / "root/sub/notes.txt"};
    });
    EXPECT_TRUE(ok);
}

TEST(RelinkRoots, NearestExistingFoldersAndHomeOutermostOnly) {
    TempDir dir;
    fs::create_directories(dir / "a/here");
    fs::create_directories(dir / "b/here");
    fs::create_directories(dir / "home/u");
    const std::vector<BrokenLink> broken = {
        {1, dir / "a/gone/deeper/x.txt", 1, 0}, // dir/a/
        {2, dir / "a/here/y.txt", 1, 0},        // inside dir/a/
        {3, dir / "b/here/z.txt", 1, 0},        // dir/b/here/
        {4, dir / "b/here/w.txt", 1, 0},        // again
        {5, "relative/v.txt", 1, 0},
    };
    EXPECT_EQ(DefaultSearchRoots(broken, dir / "home/u"),
              (std::vector<std::string>{dir / "a/", dir / "b/here/", dir / "home/u/"}));
    EXPECT_EQ(DefaultSearchRoots(broken, dir / "b"),
              (std::vector<std::string>{dir / "a/", dir / "b/"}));
    EXPECT_EQ(DefaultSearchRoots({}, ""), std::vector<std::string>{});
    // A link whose top folder is gone would make "/" a root; it is never offered, and the
    // other roots stay.
    std::vector<BrokenLink> withTopGone = broken;
    withTopGone.push_back({6, "/no-such-top-folder-here/x.txt", 1, 0});
    EXPECT_EQ(DefaultSearchRoots(withTopGone, dir / "home/u"),
              (std::vector<std::string>{dir / "a/", dir / "b/here/", dir / "home/u/"}));
}

} // namespace
