// Adding a whole folder tree: CollectFolderFiles + AddFilesToNode into an empty item, against
// the bare walk with a stat of every file (find -printf size and time) and plocate's
// updatedb over the same tree, all in the same run with warm caches.
#include "BenchSupport.h"
#include "links/AddFiles.h"
#include "links/FolderWalk.h"
#include "store/DataFiles.h"
#include "store/Provisioning.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {} // namespace

int main(int argc, char** argv) {
    // The tree defaults to /usr/ and the run count to 3; the tree is later pasted inside single
    // quotes in both shell commands.
    const std::string tree = argc > 1 ? argv[1] : "/usr/";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // The process id in the folder name keeps benchmarks running at once from sharing a library.
    const fs::path dir = fs::temp_directory_path() / ("tallowby-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string library = (dir / "FileInfo.fif").string();

    // The find line prints each file's size, modification time and path and throws the output
    // away, so its time is the bare walk plus one stat per file.
    const std::string find = "find '" + tree + "' -type f -printf '%s %T@ %p\\n' > /dev/null 2>&1";
    const std::string updatedb = "updatedb --require-visibility no -U '" + tree + "' -o '" +
                                 (dir / "plocate.db").string() + "' > /dev/null 2>&1";
    // This first walk is not timed; it fills the caches so that every timed walk below reads warm
    // ones.
    std::system(find.c_str()); // warm the caches

    std::size_t files = 0;
    std::size_t added = 0;
    // Each run deletes the library and copies the template afresh, outside the timed part, so
    // every run adds all files into an empty item.
    const double ours = Best(runs, [&] {
        fs::remove(library);
        CopyFileNoOverwrite(std::string(TALLOWBY_TEMPLATE_DIR) + kLibraryTemplateName, library);
        return Seconds([&] {
            std::vector<std::string> paths;
            CollectFolderFiles(tree, paths);
            std::vector<FileInfoRecord> records;
            AddFilesOptions options;
            options.itemId = 11;
            AddFilesToNode(library, paths, options, records);
            // Both counts keep the last run's figures.
            files = paths.size();
            added = records.size();
        });
    });
    const double walk = Best(runs, [&] { return Seconds([&] { std::system(find.c_str()); }); });
    // updatedb is timed only when the shell finds it; otherwise its time stays 0 and its line is
    // never printed.
    const bool haveUpdatedb = std::system("command -v updatedb > /dev/null 2>&1") == 0;
    const double plocate =
        haveUpdatedb ? Best(runs, [&] { return Seconds([&] { std::system(updatedb.c_str()); }); })
                     : 0;

    std::printf("%s: %zu files, %zu links added, best of %d runs\n", tree.c_str(), files, added,
                runs);
    // For example, 240 ms against a 100 ms walk gives a ratio of 2.40, which passes.
    std::printf("%-44s ours %8.1f ms   find %8.1f ms   ratio %.2f (goal <= 2.5) %s\n",
                "add a folder tree (walk + AddFilesToNode)", ours * 1000, walk * 1000, ours / walk,
                ours / walk <= 2.5 ? "ok" : "OVER");
    if (haveUpdatedb) {
        std::printf("%-44s ours %8.1f ms   updatedb %8.1f ms   ratio %.2f (goal <= 1.0) %s\n", "",
                    ours * 1000, plocate * 1000, ours / plocate, ours <= plocate ? "ok" : "OVER");
    }
    fs::remove_all(dir);
    return 0;
}
