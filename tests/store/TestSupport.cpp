#include "store/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tallowby-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have made a folder read-only; give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) {
            chmod(it->path().c_str(), 0700);
        }
    }
    chmod(m_path.c_str(), 0700);
    std::filesystem::remove_all(m_path, ec);
}

void CopyTemplate(const std::string& templateName, const std::string& path) {
    std::filesystem::copy_file(std::string(TALLOWBY_TEMPLATE_DIR) + templateName, path,
                               std::filesystem::copy_options::overwrite_existing);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void ExecSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    char* error = nullptr;
    const bool opened = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    if (opened) {
        // The window builds its search index on another thread; wait for its write as
        // the program's own connections do.
        sqlite3_busy_timeout(db, 5000);
    }
    if (!opened || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string what = error != nullptr ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error("ExecSql: " + what);
    }
    sqlite3_close(db);
}

WriteHeldElsewhere::WriteHeldElsewhere(const std::string& path, int ms) {
    const bool opened = sqlite3_open(path.c_str(), &m_db) == SQLITE_OK;
    if (opened) {
        // Its commit waits for a reader of the file as the program's connections do.
        sqlite3_busy_timeout(m_db, 5000);
    }
    if (!opened || sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string what = sqlite3_errmsg(m_db);
        sqlite3_close(m_db);
        throw std::runtime_error("WriteHeldElsewhere: " + what);
    }
    m_release = std::thread([this, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        m_committed = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
}

WriteHeldElsewhere::~WriteHeldElsewhere() {
    m_release.join();
    if (!m_committed) {
        ADD_FAILURE() << "the write held elsewhere did not commit: " << sqlite3_errmsg(m_db);
    }
    sqlite3_close(m_db);
}

bool AsOrdinaryUser(const std::function<bool()>& work) {
    if (geteuid() != 0) {
        return work();
    }
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && work() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
