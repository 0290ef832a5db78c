#include "store/DataFolder.h"
#include "store/Provisioning.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kTemplates[] = {"FileInfo1.fif", "Init.fif", "SetLib1.cdb", "Sorrel1.cdb"};

void PutTemplates(const std::string& folder) {
    fs::create_directories(folder);
    for (const char* name : kTemplates) {
        CopyTemplate(name, folder + name);
    }
    WriteFile(folder + "DataSet.ini", "[System]\nTitleName=Shipped\n");
}

// The files under folder, as paths relative to it.
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.insert(fs::relative(entry.path(), folder).string());
        }
    }
    return names;
}

// What the program does with its folders at a start, in its order.
void StartWith(const FolderChoice& choice) {
    if (!choice.portable) {
        ASSERT_EQ(PrepareDataFolder(choice.folders), "");
    }
    ProvisionLibraryFile(choice.folders);
    ProvisionSettingsDatabase(choice.folders);
    CompleteDbPaths(choice.folders.data);
}

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other users must be able to walk into the folder for the read-only cases.
        chmod(m_dir.Path().c_str(), 0755);
    }

    TempDir m_dir;
    const std::string m_build = m_dir / "build/bin/";
    const std::string m_prefix = m_dir / "prefix/";
    const std::string m_xdg = m_dir / "xdg";
    const std::string m_home = m_dir / "home";
};

TEST_F(DataFolderTest, ChoosesTheFoldersByWhereTheTemplatesAreAndWhetherTheyCanBeWritten) {
    PutTemplates(m_build);
    const FolderChoice portable = ChooseProgramFolders(m_build, m_xdg, m_home);
    EXPECT_TRUE(portable.portable);
    EXPECT_EQ(portable.folders.data, m_build);
    EXPECT_EQ(portable.folders.files, m_build);
    EXPECT_EQ(portable.error, "");

    // Installed: bin/ holds the program only, the templates are in share/tallowby/.
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    const FolderChoice installed = ChooseProgramFolders(m_prefix + "bin/", m_xdg, m_home);
    EXPECT_FALSE(installed.portable);
    EXPECT_EQ(installed.folders.data, m_xdg + "/tallowby/");
    EXPECT_EQ(installed.folders.files, m_prefix + "share/tallowby/");

    // A copy with its templates in a folder its user cannot write keeps its data in the
    // user's data folder and still reads the templates from where they are.
    chmod(m_build.c_str(), 0555);
    const std::string build = m_build;
    const std::string xdg = m_xdg;
    EXPECT_TRUE(AsOrdinaryUser([&] {
        const FolderChoice readOnly = ChooseProgramFolders(build, xdg, "/nonexistent");
        return !readOnly.portable && readOnly.folders.data == xdg + "/tallowby/" &&
               readOnly.folders.files == build && readOnly.error.empty();
    }));
}

TEST_F(DataFolderTest, FindsTheDataFolderFromTheEnvironment) {
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    struct Case {
        std::string xdg, home, data;
        bool warns;
    };
    const Case cases[] = {
        {m_xdg, m_home, m_xdg + "/tallowby/", false},
        {m_xdg + "/", "", m_xdg + "/tallowby/", false},
        {"", m_home, m_home + "/.local/share/tallowby/", false},
        // Relative values are not valid and are passed over.
        {"data", m_home + "/", m_home + "/.local/share/tallowby/", true},
        {"", "", "", false},
        {"data", "home", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg + " HOME=" + c.home);
        const FolderChoice choice = ChooseProgramFolders(m_prefix + "bin/", c.xdg, c.home);
        EXPECT_EQ(choice.folders.data, c.data);
        EXPECT_EQ(!choice.warning.empty(), c.warns);
        EXPECT_EQ(choice.error.empty(), !c.data.empty()) << choice.error;
    }
}

TEST_F(DataFolderTest, AnInstalledProgramMissingATemplateNamesIt) {
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    fs::remove(m_prefix + "share/tallowby/Sorrel1.cdb");
    const FolderChoice choice = ChooseProgramFolders(m_prefix + "bin/", m_xdg, m_home);
    EXPECT_NE(choice.error.find(m_prefix + "share/tallowby/Sorrel1.cdb"), std::string::npos)
        << choice.error;
    EXPECT_FALSE(fs::exists(m_xdg));
}

TEST_F(DataFolderTest, FirstStartMakesTheSameFilesInBothModes) {
    PutTemplates(m_build);
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    const std::set<std::string> shipped = FilesUnder(m_build);

    StartWith(ChooseProgramFolders(m_build, m_xdg, m_home));
    std::set<std::string> madeBeside;
    for (const std::string& name : FilesUnder(m_build)) {
        if (!shipped.count(name)) {
            madeBeside.insert(name);
        }
    }
    // The shipped DataSet.ini is the portable copy's own settings file.
    madeBeside.insert("DataSet.ini");

    // XDG_DATA_HOME does not exist yet: it is made too.
    const FolderChoice installed = ChooseProgramFolders(m_prefix + "bin/", m_xdg, m_home);
    StartWith(installed);
    EXPECT_EQ(FilesUnder(installed.folders.data), madeBeside);
    EXPECT_EQ(madeBeside, (std::set<std::string>{"DataSet.ini", "FileInfo.fif", "SetLib.cdb",
                                                 "MyDb/Sorrel.cdb"}));
    struct stat st {};
    ASSERT_EQ(stat(installed.folders.data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadFile(installed.folders.data + "DataSet.ini"),
              ReadFile(m_prefix + "share/tallowby/DataSet.ini"));
    // Nothing was written among the program's own files.
    EXPECT_EQ(FilesUnder(m_prefix + "share/tallowby/").size(), 5u);
}

TEST_F(DataFolderTest, KeepsTheUsersOwnSettingsFile) {
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    const FolderChoice installed = ChooseProgramFolders(m_prefix + "bin/", m_xdg, m_home);
    fs::create_directories(installed.folders.data);
    WriteFile(installed.folders.data + "DataSet.ini", "[System]\nTitleName=Mine\n");
    EXPECT_EQ(PrepareDataFolder(installed.folders), "");
    EXPECT_EQ(ReadFile(installed.folders.data + "DataSet.ini"), "[System]\nTitleName=Mine\n");
}

TEST_F(DataFolderTest, AReadOnlyDataHomeIsReportedAndNothingIsMade) {
    fs::create_directories(m_prefix + "bin");
    PutTemplates(m_prefix + "share/tallowby/");
    fs::create_directories(m_xdg);
    chmod(m_xdg.c_str(), 0555);
    const std::string bin = m_prefix + "bin/";
    const std::string xdg = m_xdg;
    EXPECT_TRUE(AsOrdinaryUser([&] {
        const FolderChoice choice = ChooseProgramFolders(bin, xdg, "/nonexistent");
        const std::string problem = PrepareDataFolder(choice.folders);
        return problem.find(xdg + "/tallowby/") != std::string::npos &&
               problem.find("Permission denied") != std::string::npos;
    }));
    EXPECT_TRUE(fs::is_empty(m_xdg));
}

} // namespace
