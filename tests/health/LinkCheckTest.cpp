// Looking at linked files: what counts as missing, the order of the answers, and a file
// system that hangs.
#include "health/LinkCheck.h"
#include "health/MountTable.h"

#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Anything that is not a reachable file or folder is Missing: dangling and self-looping links, a
// path through a regular file (ENOTDIR), an empty or relative path, and a name whose bytes are not
// UTF-8 that was never created.
TEST(LinkCheckTest, StatesOfPaths) {
    TempDir dir;
    WriteFile(dir / "file.txt", "x");
    // The link points at a name that is never created, so following it fails.
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    // A link to itself cannot be resolved; the failed lookup still counts as Missing rather than
    // as an error.
    ASSERT_EQ(::symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
    const struct {
        std::string path;
        FileState state;
    } cases[] = {
        {dir / "file.txt", FileState::Present},
        {dir.Path(), FileState::Present},
        {dir / "missing.txt", FileState::Missing},
        {dir / "no/such/folder/file.txt", FileState::Missing},
        {dir / "file.txt/under-a-file", FileState::Missing}, // ENOTDIR
        {dir / "dangling", FileState::Missing},
        {dir / "loop", FileState::Missing},
        {"", FileState::Missing},
        {"relative/path.txt", FileState::Missing},
        {dir / "caf\xe9-not-utf8.txt", FileState::Missing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StateOfPath(c.path), c.state) << c.path;
    }
}

// With three workers and 5000 paths, the states must come back in the order of Add. Indices 0, 3,
// ... 4998 are created, which makes 1667 Present and 5000 - 1667 = 3333 Missing.
TEST(LinkCheckTest, AnswersComeInTheOrderAdded) {
    TempDir dir;
    LinkCheckOptions options;
    options.threads = 3;
    CLinkCheck check(std::move(options));
    std::vector<FileState> expected;
    // Several batches, so that the workers finish them out of order.
    for (int i = 0; i < 5000; ++i) {
        const std::string path = dir / ("f" + std::to_string(i));
        if (i % 3 == 0) {
            WriteFile(path, "");
        }
        expected.push_back(i % 3 == 0 ? FileState::Present : FileState::Missing);
        check.Add(path);
    }
    std::size_t lastChecked = 0;
    // Returning true keeps the check going; checked may never exceed total.
    const LinkCheckResult result = check.Finish([&](std::size_t checked, std::size_t total) {
        EXPECT_LE(checked, total);
        lastChecked = checked;
        return true;
    });
    ASSERT_FALSE(result.cancelled);
    EXPECT_EQ(result.states, expected);
    EXPECT_EQ(result.missing, 5000u - 1667u);
    EXPECT_EQ(result.unknown, 0u);
    // The last progress call need not report every path, only no more than were added.
    EXPECT_LE(lastChecked, 5000u);
}

TEST(LinkCheckTest, CancelEndsTheCheck) {
    std::atomic<bool> release{false};
    LinkCheckOptions options;
    options.threads = 2;
    // Every look blocks until the first progress call sets release, so the check is still running
    // when the cancel arrives.
    options.look = [&](const std::string&) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return FileState::Present;
    };
    CLinkCheck check(std::move(options));
    for (int i = 0; i < 3000; ++i) {
        check.Add("/p/" + std::to_string(i));
    }
    int calls = 0;
    const LinkCheckResult result = check.Finish([&](std::size_t, std::size_t) {
        release = true;
        // The first call gives 1 < 2, true, and goes on; the second gives 2 < 2, false, and
        // cancels. A cancelled result carries no states.
        return ++calls < 2;
    });
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.states.empty());
}

// A look that never returns leaves its file system Unknown; the other paths are answered,
// and Finish returns while the stuck look still waits.
TEST(LinkCheckTest, AHangingFileSystemIsReportedUnknown) {
    // The flag is shared with the look's copy, so it stays alive for a worker that is left running
    // after the check is destroyed.
    auto stuck = std::make_shared<std::atomic<bool>>(true);
    LinkCheckOptions options;
    options.threads = 2;
    // A look on one file system that takes longer than 100 ms marks that file system as hung.
    options.fileSystemLimit = std::chrono::milliseconds(100);
    // Two mounts in the mountinfo layout: the root on ext4 and /mnt/share on nfs4.
    options.mounts = MountTable::Parse("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "40 22 0:50 / /mnt/share rw - nfs4 server:/x rw\n");
    options.look = [stuck](const std::string& path) {
        // rfind from position 0 is a starts-with test.
        if (path.rfind("/mnt/share/", 0) == 0) {
            while (*stuck) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return FileState::Present;
        }
        // Paths off the share answer at once by their last letter: 'p' Present, anything else
        // Missing.
        return path.back() == 'p' ? FileState::Present : FileState::Missing;
    };
    LinkCheckResult result;
    {
        CLinkCheck check(std::move(options));
        for (const char* path : {"/home/a/p", "/mnt/share/1", "/home/a/m", "/mnt/share/2",
                                 "/mnt/share/3", "/home/b/p"}) {
            check.Add(path);
        }
        result = check.Finish();
    }
    *stuck = false; // the stuck thread ends on its own now, after the check is gone
    ASSERT_FALSE(result.cancelled);
    // All three share paths come back Unknown, not only the first that hung, and every answer
    // keeps its place in the order of Add.
    EXPECT_EQ(result.states,
              (std::vector<FileState>{FileState::Present, FileState::Unknown, FileState::Missing,
                                      FileState::Unknown, FileState::Unknown, FileState::Present}));
    EXPECT_EQ(result.unknown, 3u);
    // The hung file system is named by its mount point, with a trailing slash.
    EXPECT_EQ(result.hungFileSystems, (std::vector<std::string>{"/mnt/share/"}));
}

// Cancelling while a look is stuck ends the check after the limit; the stuck worker is left
// behind rather than waited for.
TEST(LinkCheckTest, CancelWhileALookIsStuckDoesNotWaitForIt) {
    auto stuck = std::make_shared<std::atomic<bool>>(true);
    LinkCheckOptions options;
    options.threads = 2;
    options.fileSystemLimit = std::chrono::milliseconds(100);
    options.look = [stuck](const std::string&) {
        while (*stuck) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return FileState::Present;
    };
    LinkCheckResult result;
    {
        CLinkCheck check(std::move(options));
        check.Add("/mnt/share/1");
        // Progress refuses at once, yet the only look never returns; Finish must still come back,
        // after the limit.
        result = check.Finish([](std::size_t, std::size_t) { return false; });
    }
    *stuck = false;
    EXPECT_TRUE(result.cancelled);
}

// The longest mount point that holds the path wins, but only at a folder boundary: "My Shares"
// does not fall under "My Share", nor "usbx" under "usb". The \040 escape reads as a space, the
// malformed line is passed over, and points are given with a trailing slash.
TEST(MountTableTest, LongestMountPointHoldsThePath) {
    const MountTable table =
        MountTable::Parse("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                          "30 22 0:40 / /home rw shared:2 - ext4 /dev/sda2 rw\n"
                          "31 30 0:41 / /home/u/My\\040Share rw - cifs //srv/share rw\n"
                          "32 22 0:42 / /media/usb rw - vfat /dev/sdb1 rw\n"
                          "garbage line\n");
    const struct {
        const char* path;
        const char* mount;
    } cases[] = {
        {"/etc/passwd", "/"},
        {"/home/u/a.txt", "/home/"},
        {"/home/u/My Share/b.pdf", "/home/u/My Share/"},
        {"/home/u/My Shares/b.pdf", "/home/"},
        {"/media/usb", "/media/usb/"},
        {"/media/usbx/c", "/"},
    };
    for (const auto& c : cases) {
        const MountTable::Mount* mount = table.MountOf(c.path);
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->point, c.mount) << c.path;
    }
    // A relative path lies under no mount.
    EXPECT_EQ(table.MountOf("relative"), nullptr);
    // cifs, autofs and fuse.sshfs count as network types; ext4 does not.
    EXPECT_TRUE(MountTable::IsNetworkType(table.MountOf("/home/u/My Share/x")->type));
    EXPECT_FALSE(MountTable::IsNetworkType("ext4"));
    EXPECT_TRUE(MountTable::IsNetworkType("autofs"));
    EXPECT_TRUE(MountTable::IsNetworkType("fuse.sshfs"));
}

} // namespace
