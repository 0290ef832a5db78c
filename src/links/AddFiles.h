#pragma once

#include "store/OleDate.h"
#include "store/Outcome.h"
#include "store/Records.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct AddFilesOptions {
    std::int32_t itemId = 0;
    std::string keyWords;
    std::string author;
    bool useTitleFromContent = false;
};

// Adds one link per file, in order, to an item of the library: ids from the largest nId + 1,
// nIndex = nId, title and extension from the file, size and local modification time from the
// file system. Files whose title comes out empty, and files that no longer exist, are
// skipped. All rows land in one transaction, or none: setting cancel (checked between
// files) abandons the batch. done, when given, counts the files handled. Nothing is written
// unless the outcome is Ok (a failure carries SQLite's message; a stop by progress is
// Cancelled); then added holds the stored records in order. Safe to run on a worker
// thread: the thread gets a connection of its own.
Outcome AddFilesToNode(const std::string& libraryPath, const std::vector<std::string>& paths,
                       const AddFilesOptions& options, std::vector<FileInfoRecord>& added,
                       const std::function<bool(std::size_t done)>& progress = {});
