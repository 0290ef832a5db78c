/*
 * Exercises first-start provisioning in a program folder. Templates are copied to working files,
 * the database file goes into MyDb, and relative paths in the settings database's Db table are
 * completed to point into MyDb. The fixture's Start runs the three steps in a fixed order, and
 * DbPaths reads the table back through CDbSet. Copies never overwrite, so repeated starts leave
 * user data alone.
 */
#include "store/Provisioning.h"
#include "store/QuerySets.h"
#include "store/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <vector>

namespace {

// A program folder holding only the shipped templates.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only these templates are placed, so any working file a test finds must have been made by
        // provisioning.
        for (const char* name : {"FileInfo1.fif", "SetLib1.cdb", "Sorrel1.cdb", "Init.fif"}) {
            CopyTemplate(name, m_dir / name);
        }
    }

    void Start() {
        // Path completion works on the copied SetLib.cdb, so it has to come after the settings
        // database is provisioned.
        ProvisionLibraryFile(SameFolder(m_dir.Path()));
        ProvisionSettingsDatabase(SameFolder(m_dir.Path()));
        CompleteDbPaths(m_dir.Path());
    }

    void SetDbPaths(const std::vector<std::string>& paths) {
        sqlite3* db = nullptr;
        // The rows go into the SetLib1.cdb template, so they reach SetLib.cdb only when Start
        // copies it.
        ASSERT_EQ(sqlite3_open((m_dir / "SetLib1.cdb").c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "DELETE FROM Db", nullptr, nullptr, nullptr);
        int id = 0;
        for (const auto& path : paths) {
            sqlite3_stmt* s = nullptr;
            // Every row gets the same name and type, so DbPaths can check that completion changed
            // nothing but chPath.
            sqlite3_prepare_v2(db, "INSERT INTO Db VALUES (?, 'name', ?, 'type')", -1, &s, nullptr);
            sqlite3_bind_int(s, 1, id++);
            sqlite3_bind_text(s, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
    }

    std::vector<std::string> DbPaths() {
        CDbSet set;
        set.SetLibraryPath(m_dir / "SetLib.cdb");
        std::vector<std::string> paths;
        if (set.OpenLibrary() == kStatusOk && set.OpenRows() == kStatusOk) {
            while (set.MoveNext() == kStatusOk) {
                paths.push_back(set.m_record.chPath);
                EXPECT_EQ(set.m_record.chName, "name");
                EXPECT_EQ(set.m_record.chType, "type");
            }
        }
        return paths;
    }

    TempDir m_dir;
};

} // namespace

TEST_F(ProgramFolderTest, FirstStartMakesEveryWorkingFileAndCompletesPaths) {
    // A completed path is kept whole, however long: a cut one would name another file.
    const std::string longName(240, 'n');
    // Relative names lose their trailing spaces and gain the MyDb folder, so "Sorrel.cdb  "
    // becomes MyDb/Sorrel.cdb. An absolute path is kept exactly as written, spaces included.
    SetDbPaths({"Sorrel.cdb  ", "/elsewhere/Lib.cdb  ", "Other.cdb", longName});
    Start();
    for (const char* name : {"FileInfo.fif", "SetLib.cdb", "MyDb/Sorrel.cdb"}) {
        EXPECT_TRUE(Exists(m_dir / name)) << name;
    }
    EXPECT_EQ(ReadFile(m_dir / "FileInfo.fif"), ReadFile(m_dir / "FileInfo1.fif"));
    const std::string myDb = m_dir / "MyDb/";
    EXPECT_EQ(DbPaths(), (std::vector<std::string>{myDb + "Sorrel.cdb", "/elsewhere/Lib.cdb  ",
                                                   myDb + "Other.cdb", myDb + longName}));

    // Second start: nothing copied, nothing changed.
    const std::string settingsBefore = ReadFile(m_dir / "SetLib.cdb");
    // This file now holds user data, and the second Start must not replace it.
    WriteFile(m_dir / "MyDb/Sorrel.cdb", "user data");
    Start();
    EXPECT_EQ(ReadFile(m_dir / "SetLib.cdb"), settingsBefore);
    EXPECT_EQ(ReadFile(m_dir / "MyDb/Sorrel.cdb"), "user data");
}

TEST_F(ProgramFolderTest, MissingWorkingFilesAreMadeAgainWithoutOverwriting) {
    Start();
    WriteFile(m_dir / "MyDb/Sorrel.cdb", "user data");

    // The library alone is made again; the settings database and MyDb stay.
    std::remove((m_dir / "FileInfo.fif").c_str());
    const std::string settingsBefore = ReadFile(m_dir / "SetLib.cdb");
    Start();
    EXPECT_EQ(ReadFile(m_dir / "FileInfo.fif"), ReadFile(m_dir / "FileInfo1.fif"));
    EXPECT_EQ(ReadFile(m_dir / "SetLib.cdb"), settingsBefore);

    // Without SetLib.cdb it is a first run again, but MyDb's file is not overwritten.
    std::remove((m_dir / "SetLib.cdb").c_str());
    // A true result means a first run rebuilt the settings database, yet MyDb/Sorrel.cdb keeps its
    // user data. The next call returns false because SetLib.cdb exists again.
    EXPECT_TRUE(ProvisionSettingsDatabase(SameFolder(m_dir.Path())));
    EXPECT_EQ(ReadFile(m_dir / "MyDb/Sorrel.cdb"), "user data");
    EXPECT_FALSE(ProvisionSettingsDatabase(SameFolder(m_dir.Path())));
}

TEST_F(ProgramFolderTest, CopiesRefuseToOverwriteAndFailQuietly) {
    WriteFile(m_dir / "target", "mine");
    // An existing target is left as it was and the copy reports false.
    EXPECT_FALSE(CopyFileNoOverwrite(m_dir / "FileInfo1.fif", m_dir / "target"));
    EXPECT_EQ(ReadFile(m_dir / "target"), "mine");
    // A missing source makes the copy report false without creating the target.
    EXPECT_FALSE(CopyFileNoOverwrite(m_dir / "absent", m_dir / "copy"));
    EXPECT_FALSE(Exists(m_dir / "copy"));

    // A folder without templates: nothing is made and nothing crashes.
    TempDir empty;
    ProvisionLibraryFile(SameFolder(empty.Path()));
    // With no templates, the settings step returns false and the path step finds nothing to
    // complete.
    EXPECT_FALSE(ProvisionSettingsDatabase(SameFolder(empty.Path())));
    CompleteDbPaths(empty.Path());
    EXPECT_FALSE(Exists(empty / "FileInfo.fif"));
    EXPECT_FALSE(Exists(empty / "MyDb"));

    if (geteuid() != 0) { // root writes into read-only folders anyway
        // A read-only folder makes every copy fail, and Start must still return normally. The mode
        // is restored afterwards so the temporary folder can be removed.
        chmod(m_dir.Path().c_str(), 0555);
        Start();
        EXPECT_FALSE(Exists(m_dir / "FileInfo.fif"));
        chmod(m_dir.Path().c_str(), 0755);
    }
}
