#include "platform/DesktopShell.h"
#include "store/TestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <filesystem>

TEST(DesktopShell, UrlsOfRawPathsKeepEveryByte) {
    struct Case {
        std::string path;
        const char* file;   // what the file manager is asked to select
        const char* folder; // what is opened when no file manager answers
    };
    const Case cases[] = {
        {"/home/u/a b.txt", "file:///home/u/a%20b.txt", "file:///home/u/"},
        // Latin-1 bytes that are not UTF-8, in a folder name and a file name.
        {"/tmp/caf\xe9 x/n\xff.txt", "file:///tmp/caf%E9%20x/n%FF.txt", "file:///tmp/caf%E9%20x/"},
        // UTF-8 stays UTF-8, byte by byte.
        {"/d/\xc3\xa9t\xc3\xa9.odt", "file:///d/%C3%A9t%C3%A9.odt", "file:///d/"},
        // Characters that mean something in a URL are not taken for its parts.
        {"/a/100%#?;.txt", "file:///a/100%25%23%3F%3B.txt", "file:///a/"},
        {"/ostrel", "file:///ostrel", "file:///"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileUrlOfBytes(c.path).toEncoded(), QByteArray(c.file)) << c.path;
        EXPECT_EQ(FolderUrlOfBytes(c.path).toEncoded(), QByteArray(c.folder)) << c.path;
    }
    EXPECT_TRUE(FolderUrlOfBytes("ostrel").isEmpty());
    EXPECT_EQ(FileUrlOfBytes("/home/u/a b.txt").toLocalFile(), QStringLiteral("/home/u/a b.txt"));
}

namespace {

// A home of its own whose data folder does not exist yet, as on a fresh account.
class TrashTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("HOME", QByteArray::fromStdString(m_home.Path()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_home / "fresh/share"));
        std::filesystem::create_directories(m_home / "docs");
    }
    TempDir m_home;
    CLinuxDesktopShell m_shell;
};

} // namespace

TEST_F(TrashTest, MovesTheFileIntoTheUsersTrashWithItsOrigin) {
    const std::string file = m_home / "docs/minutes of may.txt";
    WriteFile(file, "minutes");
    QString error;
    ASSERT_TRUE(m_shell.MoveToTrash(file, &error)) << error.toStdString();
    EXPECT_FALSE(Exists(file));
    const std::string trash = m_home / "fresh/share/Trash/";
    EXPECT_EQ(ReadFile(trash + "files/minutes of may.txt"), "minutes");
    const std::string info = ReadFile(trash + "info/minutes of may.txt.trashinfo");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    // The origin, for restoring. Qt 6.4 writes it without the URL escapes the trash format
    // asks for; read either way, it must name the file.
    const auto path = info.find("\nPath=");
    ASSERT_NE(path, std::string::npos) << info;
    const auto value = path + 6;
    const std::string origin = info.substr(value, info.find('\n', value) - value);
    EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromStdString(origin)).toStdString(),
              file);
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
}

TEST_F(TrashTest, AMissingFileFailsWithAReason) {
    QString error;
    EXPECT_FALSE(m_shell.MoveToTrash(m_home / "docs/never was.txt", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Exists(m_home / "fresh/share/Trash/files/never was.txt"));
    EXPECT_FALSE(m_shell.MoveToTrash(m_home / "docs/never was.txt", nullptr));
}
