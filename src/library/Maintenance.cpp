// The library service's work on the library file as a whole: compress, back up, load.
#include "library/LibraryService.h"

#include "store/LibraryFile.h"
#include "store/Provisioning.h"
#include "store/QuerySets.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

Outcome CLibraryService::CompressLibrary(
    const std::string& blankPath, const std::string& workPath,
    const std::function<bool(std::int64_t, std::int64_t)>& progress) const {
    // A working copy left by an earlier failed run is replaced.
    std::remove(workPath.c_str());
    if (!CopyFileNoOverwrite(blankPath, workPath)) {
        return Logged("compressing the library",
                      Outcome::Failure(kStatusFail, blankPath + " could not be copied"));
    }
    Outcome copied = CopyLibraryRows(m_libraryPath, workPath, progress);
    if (copied.Cancelled()) {
        std::remove(workPath.c_str());
        return copied;
    }
    if (!copied.Ok()) {
        return Logged("compressing the library", std::move(copied));
    }
    return Logged("compressing the library", MoveFileReplacing(workPath, m_libraryPath));
}

Outcome CLibraryService::BackupLibrary(const std::string& target) const {
    // A read transaction keeps every writer from committing while the bytes are copied,
    // so the copy holds exactly the changes committed before it.
    CFileInfoSet reader;
    reader.SetLibraryPath(m_libraryPath);
    if (const Status s = reader.OpenLibrary(); s != kStatusOk) {
        return Logged("backing up the library", Outcome::Failure(s, reader.LastError()));
    }
    sqlite3* db = reader.Database();
    if (sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return Logged("backing up the library",
                      Outcome::Failure(kStatusFail, m_libraryPath + ": " + sqlite3_errmsg(db)));
    }
    Outcome copied = CopyFileReplacing(m_libraryPath, target);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return Logged("backing up the library", std::move(copied));
}

Outcome CLibraryService::LoadLibraryFile(const std::string& source, bool& replaced) const {
    replaced = false;
    char* chosen = realpath(source.c_str(), nullptr);
    char* library = realpath(m_libraryPath.c_str(), nullptr);
    const bool same = chosen != nullptr && library != nullptr && std::string(chosen) == library;
    std::free(chosen);
    std::free(library);
    if (same) {
        return Outcome::Success();
    }
    if (Outcome checked = CheckLibraryFile(source); !checked.Ok()) {
        return Logged("loading a library file", std::move(checked));
    }
    Outcome copied = CopyFileReplacing(source, m_libraryPath);
    replaced = copied.Ok();
    return Logged("loading a library file", std::move(copied));
}
