#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ProgramFolder, IsTheRunningExecutablesFolderWithASlash) {
    const std::string folder = GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(folder, exe.parent_path().string() + "/");
    // Until the start-up says where the data lives, it is beside the program.
    EXPECT_EQ(GetProgramFolder(), folder);

    EXPECT_EQ(FolderOfPath("/opt/tallowby/ostrel"), "/opt/tallowby/");
    EXPECT_EQ(FolderOfPath("/ostrel"), "/");
    EXPECT_EQ(FolderOfPath("ostrel"), "");
}
