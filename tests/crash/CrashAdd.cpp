// crash_add LIBRARY FOLDER ITEM-ID: adds a link to every file below FOLDER to the item of an
// existing library, the way the window's Add Link From Folder does, and prints how many
// files were found once the walk is over and how many links were stored at the end.
// scripts/crashtest kills it at random moments and then looks at what the library holds.
#include "links/AddFiles.h"
#include "links/FolderWalk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crash_add LIBRARY FOLDER ITEM-ID\n");
        return 2;
    }
    const std::string library = argv[1];
    std::string folder = argv[2];
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    std::vector<std::string> paths;
    if (!CollectFolderFiles(folder, paths)) {
        std::fprintf(stderr, "crash_add: the walk of %s stopped\n", folder.c_str());
        return 1;
    }
    // Tells the watching script that a kill from now on lands in the write.
    std::printf("walked %zu\n", paths.size());
    std::fflush(stdout);
    AddFilesOptions options;
    options.itemId = static_cast<std::int32_t>(std::atoi(argv[3]));
    std::vector<FileInfoRecord> added;
    const Outcome outcome = AddFilesToNode(library, paths, options, added);
    if (!outcome.Ok()) {
        std::fprintf(stderr, "crash_add: adding failed: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("links %zu\n", added.size());
    return 0;
}
