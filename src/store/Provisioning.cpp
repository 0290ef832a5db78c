#include "store/Provisioning.h"

#include "platform/FileIo.h"

#include "store/DataFiles.h"
#include "store/QuerySets.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool CopyFileNoOverwrite(const std::string& from, const std::string& to) {
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        return false;
    }
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    // Built under a temporary name and linked into place: the link fails if the file has
    // appeared meanwhile, and a half-written copy never carries the real name.
    std::string temp = to + ".XXXXXX";
    const int out = mkstemp(temp.data());
    if (out < 0) {
        close(in);
        return false;
    }
    fchmod(out, 0644);
    bool ok = CopyAll(in, out) && fsync(out) == 0;
    close(in);
    ok = close(out) == 0 && ok;
    if (ok) {
        ok = link(temp.c_str(), to.c_str()) == 0;
        if (!ok && errno != EEXIST) {
            // File systems without hard links.
            ok = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        }
    }
    unlink(temp.c_str());
    return ok;
}

void ProvisionLibraryFile(const ProgramFolders& folders) {
    CopyFileNoOverwrite(folders.files + kLibraryTemplateName, folders.data + kLibraryFileName);
}

bool ProvisionSettingsDatabase(const ProgramFolders& folders) {
    if (!CopyFileNoOverwrite(folders.files + kSettingsTemplateName,
                             folders.data + kSettingsDatabaseName)) {
        return false;
    }
    const std::string myDb = folders.data + kMyDbFolderName;
    mkdir(myDb.c_str(), 0755);
    CopyFileNoOverwrite(folders.files + kSecondLibraryTemplateName, myDb + kSecondLibraryName);
    return true;
}

void CompleteDbPaths(const std::string& dataFolder) {
    CDbSet set;
    set.SetLibraryPath(dataFolder + kSettingsDatabaseName);
    if (set.OpenLibrary() < 0 || set.OpenRows() != kStatusOk) {
        return;
    }
    while (set.MoveNext() == kStatusOk) {
        std::string path = set.m_record.chPath;
        while (!path.empty() && IsBlank(path.back())) {
            path.pop_back();
        }
        if (path.find('/') != std::string::npos) {
            continue;
        }
        set.m_record.chPath = dataFolder + kMyDbFolderName + path;
        set.Update();
    }
}
