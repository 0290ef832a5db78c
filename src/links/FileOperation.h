#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// Copying, moving, trashing and deleting a list of files, without widgets: the progress
// dialog runs it on a worker thread and answers its questions.

enum class FileOpKind { Copy, Move, Trash, Delete };

enum class FileOpState {
    Pending,   // not reached (the operation was cancelled before it)
    Done,      // copied, moved, trashed or deleted
    Skipped,   // by the user's choice, or already where it was to go
    Failed,    // an error the user chose to skip
    Cancelled, // the file being worked on when the user cancelled
};

struct FileOpResult {
    FileOpState state = FileOpState::Pending;
    std::string target; // where it went (copy, move)
    std::string error;  // why it failed
    // Trash: the file lies on a file system that has no trash; only deleting for good
    // would remove it.
    bool noTrash = false;
    // Checked after the work: the old path names nothing any more.
    bool leftItsPlace = false;
};

enum class ClashChoice { Replace, Skip, KeepBoth, Cancel };
struct ClashAnswer {
    ClashChoice choice = ClashChoice::Cancel;
    bool forAll = false; // the same answer for every later clash
};

enum class ErrorChoice { Skip, Retry, Cancel };
struct ErrorAnswer {
    ErrorChoice choice = ErrorChoice::Cancel;
    bool forAll = false; // Skip: skip every later error without asking
};

struct FileOpProgress {
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    std::string current; // the source being worked on
};

// What the operation asks of the one who runs it; called on the worker thread.
class IFileOpHost {
public:
    virtual ~IFileOpHost() = default;
    virtual void Progress(const FileOpProgress& progress) = 0;
    // A file of that name is already at target. remaining counts the files still to do.
    virtual ClashAnswer AskClash(const std::string& source, const std::string& target,
                                 std::size_t remaining) = 0;
    virtual ErrorAnswer AskError(const std::string& path, const std::string& message,
                                 std::size_t remaining) = 0;
};

// Steps where a test can make a system call fail: the hook gets the step and the path and
// answers the errno to fail with, or 0 to let it run. Write comes before every chunk of a
// copy, with the final target's path.
enum class FileStep { OpenSource, Create, Write, Rename, Remove, Trash };
using FaultHook = std::function<int(FileStep step, const std::string& path)>;

struct FileOpRequest {
    FileOpKind kind = FileOpKind::Copy;
    std::vector<std::string> sources; // paths as bytes; repeats are done once
    std::string destination;          // a folder (copy, move); a missing final "/" is added
    // Trash: moves one file to the user's trash; false with a reason when it could not.
    std::function<bool(const std::string& path, std::string& error)> trash;
    // Trash: the folder holding the user's trash; a file on another file system that could
    // not be trashed is marked noTrash instead of being asked about.
    std::string trashHome;
    FaultHook fault;
};

class CFileOperation {
public:
    explicit CFileOperation(FileOpRequest request);

    // Does the work, asking host about clashes and errors; stops at the next safe point
    // once cancel is set. A file cut short is never left at its destination.
    void Run(IFileOpHost& host, const std::atomic<bool>& cancel);

    const FileOpRequest& Request() const { return m_request; }
    // The sources without repeats, in the order first given.
    const std::vector<std::string>& Sources() const { return m_sources; }
    const std::vector<FileOpResult>& Results() const { return m_results; }
    // The result for a path given as a source; nullptr for any other path.
    const FileOpResult* ResultOf(const std::string& source) const;
    bool WasCancelled() const { return m_cancelled; }

private:
    struct Context;
    FileOpResult DoOne(Context& ctx, const std::string& source);
    FileOpResult CopyOrMove(Context& ctx, const std::string& source);
    FileOpResult RemoveOne(Context& ctx, const std::string& source);

    FileOpRequest m_request;
    std::vector<std::string> m_sources;
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<FileOpResult> m_results;
    bool m_cancelled = false;
};

// Where a file goes in a folder: the folder, one "/", and the file's last name.
std::string TargetPathIn(const std::string& folder, const std::string& source);
// A name for "keep both": "name (2).ext", "name (3).ext" … the first that names nothing
// in folder. A leading dot does not start an extension.
std::string FreeNameIn(const std::string& folder, const std::string& name);
