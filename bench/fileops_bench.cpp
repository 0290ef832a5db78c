// The file operation behind Copy Files To and Move Files To, against the system's own tools
// on the same files in the same run: copying 2,000 files of 1 GB in all to another folder of
// the same file system against `cp -r`, and moving 10,000 small files within one file system
// against `mv`. Data lives in a folder under /tmp that is removed at the end.
// Arguments: [RUNS]. Each figure is the best of RUNS runs.
#include "links/FileOperation.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kCopyFiles = 2000;
constexpr std::size_t kCopyFileSize = 500000; // 2,000 of them: 1 GB
constexpr int kMoveFiles = 10000;
constexpr std::size_t kMoveFileSize = 1024;

// Answers nothing: the benchmark has no clashes and no errors.
struct QuietHost final : IFileOpHost {
    void Progress(const FileOpProgress&) override {}
    ClashAnswer AskClash(const std::string&, const std::string&, std::size_t) override {
        return {ClashChoice::Cancel, false};
    }
    ErrorAnswer AskError(const std::string& path, const std::string& message,
                         std::size_t) override {
        std::fprintf(stderr, "error on %s: %s\n", path.c_str(), message.c_str());
        return {ErrorChoice::Cancel, false};
    }
};

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> MakeFiles(const std::string& folder, int count, std::size_t size) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    std::string content(size, '\0');
    for (int i = 0; i < count; ++i) {
        // Different bytes in every file, so that nothing can share or skip them.
        for (std::size_t j = 0; j < size; j += 64) {
            content[j] = static_cast<char>((i * 131 + j / 64) & 0xff);
        }
        const std::string path = folder + "file " + std::to_string(i) + ".dat";
        std::ofstream(path, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(size));
        paths.push_back(path);
    }
    return paths;
}

double RunOperation(FileOpKind kind, const std::vector<std::string>& sources,
                    const std::string& destination) {
    FileOpRequest request;
    request.kind = kind;
    request.sources = sources;
    request.destination = destination;
    CFileOperation operation(std::move(request));
    QuietHost host;
    std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    operation.Run(host, cancel);
    const double seconds = Seconds(start);
    for (const FileOpResult& r : operation.Results()) {
        if (r.state != FileOpState::Done) {
            std::fprintf(stderr, "a file was not done\n");
            std::exit(1);
        }
    }
    return seconds;
}

double RunCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return Seconds(start);
}

void SyncDisks() {
    std::system("sync");
}

void Row(const char* what, double ours, double floor, double goal) {
    const double ratio = ours / floor;
    std::printf("%-44s %9.3f s %9.3f s %7.2fx   %s (goal <= %.1fx)\n", what, ours, floor, ratio,
                ratio <= goal ? "ok" : "OVER", goal);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    char pattern[] = "/tmp/tallowby-fileops-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = std::string(pattern) + "/";

    std::printf("%-44s %11s %11s %8s\n", "operation", "ostrel", "floor", "ratio");

    // Copy: 2,000 files, 1 GB, to another folder of the same file system.
    const std::vector<std::string> copySources =
        MakeFiles(root + "copy-src/", kCopyFiles, kCopyFileSize);
    SyncDisks();
    double oursCopy = 1e9;
    double cpCopy = 1e9;
    for (int run = 0; run < runs; ++run) {
        fs::create_directories(root + "copy-ours/");
        oursCopy =
            std::min(oursCopy, RunOperation(FileOpKind::Copy, copySources, root + "copy-ours/"));
        fs::remove_all(root + "copy-ours/");
        SyncDisks();
        cpCopy = std::min(cpCopy, RunCommand("cp -r '" + root + "copy-src' '" + root + "copy-cp'"));
        fs::remove_all(root + "copy-cp/");
        SyncDisks();
    }
    Row("copy 2,000 files (1 GB), same file system", oursCopy, cpCopy, 1.2);
    fs::remove_all(root + "copy-src/");
    SyncDisks();

    // Move: 10,000 small files within one file system.
    std::vector<std::string> moveSources = MakeFiles(root + "move-a/", kMoveFiles, kMoveFileSize);
    fs::create_directories(root + "move-b/");
    fs::create_directories(root + "move-c/");
    double oursMove = 1e9;
    double mvMove = 1e9;
    for (int run = 0; run < runs; ++run) {
        oursMove =
            std::min(oursMove, RunOperation(FileOpKind::Move, moveSources, root + "move-b/"));
        // The same files, now in move-b, moved by mv to move-c, then back for the next run.
        mvMove =
            std::min(mvMove, RunCommand("mv -t '" + root + "move-c' -- '" + root + "move-b'/*"));
        RunCommand("mv -t '" + root + "move-a' -- '" + root + "move-c'/*");
    }
    Row("move 10,000 small files, same file system", oursMove, mvMove, 1.5);

    fs::remove_all(root);
    return 0;
}
