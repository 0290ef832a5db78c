#pragma once

#include "health/MountTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What a look at a linked file found.
enum class FileState : std::uint8_t {
    Present, // something is at the path
    Missing, // nothing is there, or the path cannot name a file (empty, relative)
    Unknown, // the file system did not say: access denied, an I/O error, or it hung
};

// The state of one path, looked at now (one stat; the caller's thread).
FileState StateOfPath(const std::string& path);

struct LinkCheckOptions {
    unsigned threads = 0; // 0: a count fitting the machine
    // A look that takes longer marks its file system as hanging: its other paths are not
    // looked at and come back Unknown, and the thread stuck on it is left behind.
    std::chrono::milliseconds fileSystemLimit{3000};
    MountTable mounts = MountTable::Read();
    // How one path is looked at; StateOfPath unless a test gives a slow file system.
    std::function<FileState(const std::string&)> look;
};

struct LinkCheckResult {
    std::vector<FileState> states; // in the order the paths were added
    std::size_t missing = 0;
    std::size_t unknown = 0;
    std::vector<std::string> hungFileSystems; // mount points, ending with "/"
    bool cancelled = false;                   // states are then incomplete
};

// Looks at many paths on worker threads while they are still being added, so that reading
// the paths and looking at the files overlap. Add, Finish and Cancel belong to one thread
// (the feeder); the workers never call back into it.
class CLinkCheck {
public:
    explicit CLinkCheck(LinkCheckOptions options = {});
    // Cancels what is left and waits for the workers, except those stuck on a hanging file
    // system, which end on their own whenever the system answers.
    ~CLinkCheck();
    CLinkCheck(const CLinkCheck&) = delete;
    CLinkCheck& operator=(const CLinkCheck&) = delete;

    void Add(std::string_view path);
    std::size_t Added() const;
    std::size_t Checked() const;
    // Leaves workers stuck past the limit behind; the feeder calls it now and then while
    // adding (cheap when nothing hangs).
    void Watch();
    // Waits for every path added, calling progress(checked, added) about every 50 ms from
    // this thread; progress returning false cancels.
    LinkCheckResult Finish(const std::function<bool(std::size_t, std::size_t)>& progress = {});
    void Cancel();

    struct Shared;

private:
    void Flush();
    // Waits for the workers to return, up to the file-system limit each.
    void EndWorkers();

    std::shared_ptr<Shared> m_shared;
};
