#pragma once

#include "store/Outcome.h"
#include "store/Records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// One link's file print, under the path, size and date the link stores.
struct PrintEntry {
    std::string chPath;
    std::int64_t nDataSize = 0;
    double nDate = 0;
    std::string print;
};

// The prints of linked files, kept in an SQLite file of their own beside the library: the
// library file's format stays as it is, and losing the prints loses nothing else. A print is
// found only under the exact path, size and date it was put with, so a link whose file was
// changed and linked again does not meet the old content's print.
//
// An object holds its read connection open between calls; use it from one thread at a time.
class CPrintStore {
public:
    explicit CPrintStore(std::string path);
    ~CPrintStore();
    CPrintStore(const CPrintStore&) = delete;
    CPrintStore& operator=(const CPrintStore&) = delete;

    // Where the prints of the library at libraryPath are kept: LinkPrints.cdb in its folder.
    static std::string PathBeside(const std::string& libraryPath);

    const std::string& Path() const { return m_path; }

    // Stores the entries in one transaction (all or none), making the file and its table
    // when they are missing; an entry for a path, size and date already kept replaces it.
    Outcome Put(const std::vector<PrintEntry>& entries);
    // The print kept for a link; nullopt (and success) when the file, the table or the row
    // is missing.
    Outcome Get(const std::string& path, std::int64_t size, double date,
                std::optional<std::string>& print) const;

private:
    struct Reader;

    std::string m_path;
    mutable std::unique_ptr<Reader> m_reader;
};

// Prints the files of links just made and keeps the prints beside the library at
// libraryPath, in one transaction. A file changed since it was linked, or that cannot be
// read, is passed over; the outcome is Put's. Reads two files at a time.
Outcome KeepLinkPrints(const std::string& libraryPath, const std::vector<FileInfoRecord>& links);
