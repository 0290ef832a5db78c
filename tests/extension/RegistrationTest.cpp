#include "extension/Registration.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kOurId = "<unique-id>tallowby-brindle</unique-id>";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFileIn(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
}

// The expected Thunar action for a command line as it stands in uca.xml.
std::string UcaAction(const std::string& command, const std::string& eol = "\n") {
    std::string action = "<action>" + eol + "\t<icon></icon>" + eol +
                         "\t<name>Add File or Folder to Tallowby</name>" + eol + "\t" + kOurId +
                         eol + "\t<command>" + command + "</command>" + eol +
                         "\t<description>Add File or Folder to Tallowby</description>" + eol +
                         "\t<patterns>*</patterns>" + eol;
    for (const char* kind : {"directories", "audio-files", "image-files", "other-files",
                             "text-files", "video-files"}) {
        action += "\t<" + std::string(kind) + "/>" + eol;
    }
    return action + "</action>";
}

// Each test has its own home, data and config folders, none of which exists at the start.
class FileManagerEntries : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    TempDir dir;
    const std::string home = dir / "home";
    const std::string data = dir / "data";
    const std::string config = dir / "config";
    const std::string nemo = data + "/nemo/actions/tallowby-brindle.nemo_action";
    const std::string dolphin = data + "/kio/servicemenus/tallowby-brindle.desktop";
    const std::string uca = config + "/Thunar/uca.xml";

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST_F(FileManagerEntries, RegisterWritesTheEntryOfEachFileManager) {
    const std::string brindle = dir / "my \"tools\"/brindle";
    const auto report = extension::RegisterFileManagerEntries(brindle);
    ASSERT_TRUE(report.Ok()) << report.problems.front();

    // Desktop-entry quoting, then the key file's escape of each backslash.
    const std::string exec = "\"" + dir.Path() + "my \\\\\"tools\\\\\"/brindle\"";
    EXPECT_EQ(ReadFile(nemo), "[Nemo Action]\n"
                              "Name=Add File or Folder to Tallowby\n"
                              "Comment=Add File or Folder to Tallowby\n"
                              "Exec=" +
                                  exec +
                                  " %F\n"
                                  "Selection=notnone\n"
                                  "Extensions=any;\n"
                                  "Conditions=exec " +
                                  exec +
                                  " --running;\n"
                                  "X-Tallowby-Brindle=true\n");
    EXPECT_EQ(ReadFile(dolphin), "[Desktop Entry]\n"
                                 "Type=Service\n"
                                 "MimeType=all/all;\n"
                                 "Actions=addToTallowby;\n"
                                 "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                 "X-Tallowby-Brindle=true\n"
                                 "\n"
                                 "[Desktop Action addToTallowby]\n"
                                 "Name=Add File or Folder to Tallowby\n"
                                 "Exec=" +
                                     exec + " %F\n");
    struct stat st {};
    ASSERT_EQ(stat(dolphin.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    const std::string command = "&apos;" + dir.Path() + "my &quot;tools&quot;/brindle&apos; %F";
    EXPECT_EQ(ReadFile(uca), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" +
                                 UcaAction(command) + "\n</actions>\n");
}

TEST_F(FileManagerEntries, RelativeBrindlePathIsMadeAbsolute) {
    const auto before = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "work");
    std::filesystem::current_path(dir / "work");
    const auto report = extension::RegisterFileManagerEntries("../bin/./brindle");
    std::filesystem::current_path(before);
    ASSERT_TRUE(report.Ok());
    EXPECT_NE(ReadFile(dolphin).find("Exec=\"" + dir.Path() + "bin/brindle\" %F\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(uca).find("<command>&apos;" + dir.Path() + "bin/brindle&apos; %F"),
              std::string::npos);
}

TEST(DesktopExecArgument, QuotesAndEscapesForTheKeyFile) {
    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        {"/opt/brindle", R"("/opt/brindle")"},     {"/my tools/brindle", R"("/my tools/brindle")"},
        {"/a\"b/brindle", R"("/a\\"b/brindle")"},  {"/a$b`c/brindle", R"("/a\\$b\\`c/brindle")"},
        {"/a\\b/brindle", R"("/a\\\\b/brindle")"}, {"/100%/brindle", R"("/100%%/brindle")"},
        {"/x;y'z/brindle", R"("/x;y'z/brindle")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extension::DesktopExecArgument(c.path), c.value) << c.path;
    }
}

TEST_F(FileManagerEntries, RegisteringAgainKeepsOneEntryAndUnregisteringTwiceSucceeds) {
    ASSERT_TRUE(extension::UnregisterFileManagerEntries().Ok());
    EXPECT_FALSE(Exists(config + "/Thunar"));

    ASSERT_TRUE(extension::RegisterFileManagerEntries(dir / "old/brindle").Ok());
    ASSERT_TRUE(extension::RegisterFileManagerEntries(dir / "new/brindle").Ok());
    ASSERT_TRUE(extension::RegisterFileManagerEntries(dir / "new/brindle").Ok());

    const std::string text = ReadFile(uca);
    EXPECT_EQ(Count(text, kOurId), 1u);
    EXPECT_EQ(Count(text, dir / "new/brindle"), 1u);
    EXPECT_EQ(Count(text, dir / "old/brindle"), 0u);
    EXPECT_EQ(Count(ReadFile(nemo), dir / "new/brindle"), 2u); // Exec and Conditions
    EXPECT_EQ(Count(ReadFile(nemo), dir / "old/brindle"), 0u);
    // Nothing beside the entries: no second file, no temporary file left behind.
    EXPECT_EQ(FolderEntries(data + "/nemo/actions"),
              std::vector<std::string>{"tallowby-brindle.nemo_action"});
    EXPECT_EQ(FolderEntries(data + "/kio/servicemenus"),
              std::vector<std::string>{"tallowby-brindle.desktop"});
    EXPECT_EQ(FolderEntries(config + "/Thunar"), std::vector<std::string>{"uca.xml"});

    ASSERT_TRUE(extension::UnregisterFileManagerEntries().Ok());
    EXPECT_FALSE(Exists(nemo));
    EXPECT_FALSE(Exists(dolphin));
    EXPECT_EQ(ReadFile(uca), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n");
    EXPECT_TRUE(extension::UnregisterFileManagerEntries().Ok());
}

TEST_F(FileManagerEntries, OtherActionsInUcaXmlAreKeptByteForByte) {
    // Each file is before + after; our action must come between the two and nowhere else.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"as Thunar writes it, with a comment and odd spacing",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- <action><unique-id>tallowby-brindle</unique-id></action> -->\n"
         "<actions   >\n"
         "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
         "\t<unique-id>1448025737456928-1</unique-id>\n"
         "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
         "\t<description>Example for a custom action &amp; more</description>\n"
         "\t<patterns>*</patterns>\n\t<startup-notify/>\n\t<directories/>\n</action>\n\n"
         "   <action><name a='&gt;'>Kept</name><unique-id> x </unique-id>"
         "<command><![CDATA[echo [ </actions> %F]]></command></action>\n",
         "  </actions>  \n<!-- trailing -->\n"},
        {"all on one line without a final line break",
         "<actions><action><name>One</name><unique-id>1-2</unique-id>"
         "<command>one %f</command></action>",
         "</actions>"},
        {"with CR LF line ends", "<?xml version=\"1.0\"?>\r\n<actions>\r\n", "</actions>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = c.before + c.after;
        WriteFileIn(uca, original);
        ASSERT_TRUE(extension::RegisterFileManagerEntries("/opt/t/brindle").Ok());
        ASSERT_TRUE(extension::RegisterFileManagerEntries("/opt/t/brindle").Ok());

        const std::string text = ReadFile(uca);
        ASSERT_GE(text.size(), original.size());
        EXPECT_EQ(text.substr(0, c.before.size()), c.before);
        EXPECT_EQ(text.substr(text.size() - c.after.size()), c.after);
        const std::string eol = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        const std::string added = UcaAction("&apos;/opt/t/brindle&apos; %F", eol);
        const std::string middle = text.substr(c.before.size(), text.size() - original.size());
        EXPECT_TRUE(middle == added || middle == added + eol) << middle;

        ASSERT_TRUE(extension::UnregisterFileManagerEntries().Ok());
        EXPECT_EQ(ReadFile(uca), original);
    }
}

TEST(UcaXml, EarlierActionsOfOursGiveWayToOneNewOne) {
    const std::string other = "<action><name>Other</name><unique-id>7</unique-id></action>\n";
    const std::string oldOurs = "<action>\n <name>Old</name>\n <unique-id>\n  tallowby-brindle "
                                "</unique-id>\n <command>/old/brindle %F</command>\n</action>\n";
    const std::string text = "<actions>\n" + oldOurs + other + oldOurs + "</actions>\n";

    const auto added = extension::UcaWithOurAction(text, "/new/brindle");
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, "<actions>\n" + UcaAction("&apos;/new/brindle&apos; %F") + "\n" + other +
                          "</actions>\n");
    const auto removed = extension::UcaWithoutOurAction(text);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, "<actions>\n" + other + "</actions>\n");
}

TEST(UcaXml, TextWithoutWellFormedActionsIsRefused) {
    for (const std::string text : {
             "",
             "not xml at all",
             "<?xml version=\"1.0\"?>\n<menu><action/></menu>\n",
             "<actions>\n<action>\n</actions>\n",
             "<actions>\n<action><name>x</name></action>\n",
             "<actions>\n<!-- never closed\n</actions>\n",
             "<actions><action><name a=\"x>y</name></action></actions>",
             "<actions></actions>\n<actions></actions>\n",
             "<actions>< action/></actions>",
         }) {
        EXPECT_FALSE(extension::UcaWithOurAction(text, "/opt/brindle")) << text;
        EXPECT_FALSE(extension::UcaWithoutOurAction(text)) << text;
    }
}

TEST_F(FileManagerEntries, UnreadableUcaXmlIsLeftUntouchedWhileTheOthersAreDone) {
    const std::string damaged = "<?xml version=\"1.0\"?>\n<actions>\n<action>\n";
    WriteFileIn(uca, damaged);

    const auto registered = extension::RegisterFileManagerEntries("/opt/t/brindle");
    ASSERT_EQ(registered.problems.size(), 1u);
    EXPECT_EQ(registered.problems[0].rfind("Thunar: ", 0), 0u) << registered.problems[0];
    EXPECT_EQ(ReadFile(uca), damaged);
    EXPECT_TRUE(Exists(nemo));
    EXPECT_TRUE(Exists(dolphin));

    const auto unregistered = extension::UnregisterFileManagerEntries();
    EXPECT_EQ(unregistered.problems.size(), 1u);
    EXPECT_EQ(ReadFile(uca), damaged);
    EXPECT_FALSE(Exists(nemo));
    EXPECT_FALSE(Exists(dolphin));
}

TEST_F(FileManagerEntries, FilesOfOurNamesWrittenByOthersAreLeftAlone) {
    const std::string theirNemo = "[Nemo Action]\nName=Someone else's\nExec=other %F\n";
    const std::string theirDolphin = "[Desktop Entry]\nType=Service\n# X-Tallowby-Brindle=true\n";
    WriteFileIn(nemo, theirNemo);
    WriteFileIn(dolphin, theirDolphin);

    auto expectLeftAloneAndReported = [&](const extension::RegistrationReport& report) {
        ASSERT_EQ(report.problems.size(), 2u);
        EXPECT_EQ(report.problems[0].rfind("Nemo: ", 0), 0u) << report.problems[0];
        EXPECT_EQ(report.problems[1].rfind("Dolphin: ", 0), 0u) << report.problems[1];
        EXPECT_EQ(ReadFile(nemo), theirNemo);
        EXPECT_EQ(ReadFile(dolphin), theirDolphin);
    };
    expectLeftAloneAndReported(extension::RegisterFileManagerEntries("/opt/t/brindle"));
    EXPECT_EQ(Count(ReadFile(uca), kOurId), 1u);
    expectLeftAloneAndReported(extension::UnregisterFileManagerEntries());
    EXPECT_EQ(Count(ReadFile(uca), kOurId), 0u);
}

TEST_F(FileManagerEntries, FoldersComeFromTheEnvironmentWhenAbsolute) {
    const struct {
        const char* dataHome; // nullptr: unset
        const char* configHome;
        std::string nemoFolder;
        std::string thunarFolder;
    } cases[] = {
        {"/x/data", "/x/config", "/x/data/nemo/actions/", "/x/config/Thunar/"},
        {nullptr, nullptr, home + "/.local/share/nemo/actions/", home + "/.config/Thunar/"},
        {"relative/data", "", home + "/.local/share/nemo/actions/", home + "/.config/Thunar/"},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] :
             {std::pair{"XDG_DATA_HOME", c.dataHome}, std::pair{"XDG_CONFIG_HOME", c.configHome}}) {
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
        const auto files = extension::EntryFilePaths();
        ASSERT_TRUE(files);
        EXPECT_EQ(files->nemo, c.nemoFolder + "tallowby-brindle.nemo_action");
        EXPECT_EQ(files->thunar, c.thunarFolder + "uca.xml");
    }
}

} // namespace
