#include "settings/SettingsFile.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    // Loads text into a fresh file, runs the change, returns the file as rewritten.
    template <typename Change> std::string Rewrite(const std::string& text, Change change) {
        WriteFile(m_path, text);
        {
            CSettingsFile file;
            EXPECT_TRUE(file.Load(m_path));
            change(file);
        }
        return ReadFile(m_path);
    }

    TempDir m_dir;
    std::string m_path = m_dir / "DataSet.ini";
};

} // namespace

TEST_F(SettingsFileTest, AbsentFileIsCreatedAndGivesDefaults) {
    {
        CSettingsFile file;
        ASSERT_TRUE(file.Load(m_path));
        std::string title = "unchanged";
        EXPECT_FALSE(file.ReadValue("System", "TitleName", title));
        EXPECT_EQ(title, "unchanged");
        int dbId = 0;
        EXPECT_TRUE(file.ReadInt("System", "DbId", dbId));
        EXPECT_EQ(dbId, 0);
        std::vector<std::string> history;
        file.ReadList("KeyFind", "Item", history);
        EXPECT_TRUE(history.empty());
    }
    EXPECT_TRUE(Exists(m_path));
    EXPECT_EQ(ReadFile(m_path), "");
}

TEST_F(SettingsFileTest, WritesPlaceKeysWhereTheyBelong) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"new section at the end", "[System]\r\nTitleName=Tallowby 2.00\r\n", "KeyFind", "Item0",
         "tax", "[System]\r\nTitleName=Tallowby 2.00\r\n[KeyFind]\r\nItem0=tax\r\n"},
        {"before the next header", "[KeyFind]\r\nItem0=a\r\n[System]\r\nTitleName=T\r\n", "KeyFind",
         "Item1", "b", "[KeyFind]\r\nItem0=a\r\nItem1=b\r\n[System]\r\nTitleName=T\r\n"},
        {"after a last bare header", "[System]\r\nTitleName=T\r\n[KeyFind]", "KeyFind", "Item0",
         "x", "[System]\r\nTitleName=T\r\n[KeyFind]\r\nItem0=x\r\n"},
        {"replaced in place", "[KeyFind]\r\n  Item0=old\r\nItem1=keep\r\n", "KeyFind", "Item0",
         "new", "[KeyFind]\r\nItem0=new\r\nItem1=keep\r\n"},
        {"into an empty file", "", "System", "DbId", "3", "[System]\r\nDbId=3\r\n"},
        {"after a closing comment", "[A]\r\nk=1\r\n// note\r\n[B]\r\n", "A", "j", "2",
         "[A]\r\nk=1\r\n// note\r\nj=2\r\n[B]\r\n"},
        {"commented key is left alone", "[DataIndex]\r\n//Item0=old\r\n", "DataIndex", "Item0",
         "new", "[DataIndex]\r\n//Item0=old\r\nItem0=new\r\n"},
        {"LF and odd lines kept", "junk line\n[A]\nno equals sign\nk=1", "A", "k", "2",
         "junk line\r\n[A]\r\nno equals sign\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rewrite(c.before,
                          [&](CSettingsFile& f) {
                              EXPECT_TRUE(f.WriteValue(c.section, c.key, c.value));
                          }),
                  c.after)
            << c.name;
    }
}

TEST_F(SettingsFileTest, ReadsValuesWholeAndIntsLikeAtoi) {
    WriteFile(m_path,
              "[System]\r\nTitleName=A = B\r\nDbId= -42xyz\r\nBad=abc\r\nBig=99999999999\r\n"
              "[TitleFind]\r\nItem1=one\r\nItem10=ten\r\nItem0=zero\r\n//Item2=hidden\r\n"
              "Items=no\r\n[KeyFind]\r\nItem0=other\r\n");
    CSettingsFile file;
    ASSERT_TRUE(file.Load(m_path));
    std::string value;
    EXPECT_TRUE(file.ReadValue("System", "TitleName", value));
    EXPECT_EQ(value, "A = B");
    int n = 7;
    file.ReadInt("System", "DbId", n);
    EXPECT_EQ(n, -42);
    file.ReadInt("System", "Bad", n);
    EXPECT_EQ(n, 0);
    file.ReadInt("System", "Big", n);
    EXPECT_EQ(n, 2147483647);
    n = 5;
    file.ReadInt("System", "Absent", n);
    EXPECT_EQ(n, 5);

    EXPECT_TRUE(file.ReadValue("TitleFind", "Item1", value));
    EXPECT_EQ(value, "one");
    std::vector<std::string> list;
    file.ReadList("TitleFind", "Item", list);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "ten", "zero"}));
}

TEST_F(SettingsFileTest, HistoryTextsOfAnyKindReadBackUnchanged) {
    const std::vector<std::string> typed = {"http://example.org/a",
                                            "[draft]",
                                            "Item1=trap",
                                            "a=b=c",
                                            "  padded  ",
                                            "",
                                            "\xC3\xA9t\xC3\xA9 // \xD0\x94\xD0\xBE\xD0\xBC"};
    WriteFile(m_path, "[KeyFind]\r\n[DataIndex]\r\nItem0=x\r\n");
    {
        CSettingsFile file;
        ASSERT_TRUE(file.Load(m_path));
        file.WriteList("KeyFind", "Item", typed);
        file.WriteList("KeyFind", "Item", typed); // a second write replaces, adds nothing
    }
    CSettingsFile file;
    ASSERT_TRUE(file.Load(m_path));
    std::vector<std::string> list;
    file.ReadList("KeyFind", "Item", list);
    EXPECT_EQ(list, typed);
    std::vector<std::string> other;
    file.ReadList("DataIndex", "Item", other);
    EXPECT_EQ(other, std::vector<std::string>{"x"});
}

TEST_F(SettingsFileTest, OddFilesAreKeptWhole) {
    // NUL bytes, a very long line, no final line end: read as far as sound, all written back.
    const std::string longLine(200000, 'z');
    const std::string text = std::string("[System]\nTitle\0Name=x\n", 22) + longLine +
                             "\nTitleName=T\n[KeyFind]\nItem0=last";
    const std::string after = Rewrite(text, [](CSettingsFile& f) {
        std::string title;
        EXPECT_TRUE(f.ReadValue("System", "TitleName", title));
        EXPECT_EQ(title, "T");
    });
    EXPECT_EQ(after, std::string("[System]\r\nTitle\0Name=x\r\n", 24) + longLine +
                         "\r\nTitleName=T\r\n[KeyFind]\r\nItem0=last\r\n");
}

TEST_F(SettingsFileTest, UnreadableFileStaysUnloaded) {
    const std::string folder = m_dir / "a-folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CSettingsFile file;
    EXPECT_FALSE(file.Load(folder));
    EXPECT_FALSE(file.WriteValue("System", "DbId", "1"));
    std::string value;
    EXPECT_FALSE(file.ReadValue("System", "DbId", value));
}

// A file saved with a UTF-8 byte order mark keeps its first section, and its mark.
TEST_F(SettingsFileTest, ALeadingByteOrderMarkIsSkippedAndKept) {
    WriteFile(m_path, "\xEF\xBB\xBF[System]\r\nTitleName=Tallowby 2.00\r\n");
    {
        CSettingsFile file;
        ASSERT_TRUE(file.Load(m_path));
        std::string title;
        ASSERT_TRUE(file.ReadValue("System", "TitleName", title));
        EXPECT_EQ(title, "Tallowby 2.00");
        file.WriteInt("System", "DbId", 3);
    }
    EXPECT_EQ(ReadFile(m_path), "\xEF\xBB\xBF[System]\r\nTitleName=Tallowby 2.00\r\nDbId=3\r\n");
}

TEST_F(SettingsFileTest, AReadingUseRewritesOnlyWhatItWouldChange) {
    const auto inode = [this] {
        struct stat st {};
        stat(m_path.c_str(), &st);
        return st.st_ino;
    };
    const auto read = [this] {
        CSettingsFile file;
        ASSERT_TRUE(file.Load(m_path));
        std::string title;
        file.ReadValue("System", "TitleName", title);
    };
    // Already as it would be written: left alone, not even replaced.
    WriteFile(m_path, "[System]\r\nTitleName=Mine\r\n");
    const auto before = inode();
    read();
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(ReadFile(m_path), "[System]\r\nTitleName=Mine\r\n");
    // Line feeds alone: normalised.
    WriteFile(m_path, "[System]\nTitleName=Mine\n");
    read();
    EXPECT_EQ(ReadFile(m_path), "[System]\r\nTitleName=Mine\r\n");
}
