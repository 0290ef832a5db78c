#pragma once

#include <functional>
#include <string>
#include <thread>

struct sqlite3;

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, ending in "/".
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// Copies a built template (FileInfo1.fif, SetLib1.cdb, ...) to path.
void CopyTemplate(const std::string& templateName, const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Runs SQL on a database file directly (to damage or constrain it the way a test needs).
void ExecSql(const std::string& path, const std::string& sql);

// Another connection holds the write lock of a database file from construction until ms
// later, when a thread ends its transaction; the destructor waits for that.
class WriteHeldElsewhere {
public:
    WriteHeldElsewhere(const std::string& path, int ms);
    ~WriteHeldElsewhere();
    WriteHeldElsewhere(const WriteHeldElsewhere&) = delete;
    WriteHeldElsewhere& operator=(const WriteHeldElsewhere&) = delete;

private:
    sqlite3* m_db = nullptr;
    bool m_committed = false;
    std::thread m_release;
};

// Runs work in a child process as the user nobody when the tests run as root (for whom every
// folder can be read and written), else here; work's answer comes back through the exit
// status.
bool AsOrdinaryUser(const std::function<bool()>& work);
