#include "health/LinkCheck.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace {

// path is NUL-terminated at its size.
FileState StateOfCPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return FileState::Missing;
    }
    struct stat st {};
    if (::stat(path.data(), &st) == 0) {
        return FileState::Present;
    }
    switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FileState::Missing;
    default:
        return FileState::Unknown; // EACCES, EIO, ESTALE …: the file may well be there
    }
}

using Clock = std::chrono::steady_clock;

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

constexpr std::size_t kBatch = 1024;
constexpr std::size_t kLongestPath = 1 << 16;

// Whether path lies inside folder (given without its last "/").
bool IsUnder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() + 1 && path[folder.size()] == '/' &&
           path.compare(0, folder.size(), folder) == 0;
}
// A slot's `since` while its worker is between looks, and once the watcher took its work.
constexpr std::int64_t kIdle = 0;
constexpr std::int64_t kAbandoned = -1;

// Paths lie end to end, each ended by a NUL, so that a million of them cost no allocation
// each.
struct Batch {
    std::string text;
    std::vector<std::uint32_t> starts;
    std::vector<FileState> states;

    std::size_t Size() const { return starts.size(); }
    std::string_view Path(std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size() - 1;
        return std::string_view(text).substr(starts[i], end - starts[i]);
    }
};

struct Work {
    std::shared_ptr<Batch> batch;
    std::size_t from = 0;
};

// One worker's place: what it is looking at, and since when.
struct Slot {
    std::atomic<std::int64_t> since{kIdle};
    std::shared_ptr<Batch> batch;      // written by the worker before `since` is set
    std::atomic<std::size_t> index{0}; // the path being looked at
    std::atomic<bool> ended{false};    // the worker has returned
};

} // namespace

// Kept alive by the workers as well, so that one left behind on a hanging file system
// never reaches freed memory.
struct CLinkCheck::Shared {
    LinkCheckOptions options;
    std::mutex mutex;
    std::condition_variable ready;
    std::condition_variable progressed; // a worker ended a piece of work
    std::deque<Work> queue;
    bool closed = false;
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> checked{0};
    std::size_t added = 0;                                              // the feeder's
    std::vector<std::shared_ptr<Batch>> batches;                        // the feeder's, in order
    std::shared_ptr<Batch> filling;                                     // the feeder's
    std::vector<std::pair<std::shared_ptr<Slot>, std::thread>> workers; // the feeder's
    std::atomic<bool> anyHung{false};
    std::set<std::string> hung; // mount points, under mutex

    FileState Look(std::string_view path) const {
        return options.look ? options.look(std::string(path)) : StateOfCPath(path);
    }

    bool OnHungMount(std::string_view path) {
        const MountTable::Mount* mount = options.mounts.MountOf(path);
        std::lock_guard lock(mutex);
        return mount != nullptr && hung.count(mount->point) != 0;
    }

    static void Run(const std::shared_ptr<Shared>& self, const std::shared_ptr<Slot>& slot) {
        Loop(self, slot);
        slot->ended = true;
    }

    static void Loop(const std::shared_ptr<Shared>& self, const std::shared_ptr<Slot>& slot) {
        for (;;) {
            Work work;
            {
                std::unique_lock lock(self->mutex);
                self->ready.wait(
                    lock, [&] { return !self->queue.empty() || self->closed || self->cancelled; });
                if (self->queue.empty() || self->cancelled) {
                    return;
                }
                work = std::move(self->queue.front());
                self->queue.pop_front();
            }
            Batch& batch = *work.batch;
            slot->batch = work.batch;
            // A folder found gone: the paths under it that follow are gone as well. Links
            // come in table order, so the links of a folder that moved tend to follow each
            // other.
            std::string goneFolder;
            for (std::size_t i = work.from; i < batch.Size(); ++i) {
                if (self->cancelled) {
                    break;
                }
                const std::string_view path = batch.Path(i);
                if (!goneFolder.empty() && IsUnder(path, goneFolder)) {
                    batch.states[i] = FileState::Missing;
                    self->checked.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                if (self->anyHung && self->OnHungMount(path)) {
                    batch.states[i] = FileState::Unknown;
                    self->checked.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                slot->index = i;
                std::int64_t started = Now();
                slot->since = started;
                const FileState state = self->Look(path);
                bool folderGone = false;
                if (state == FileState::Missing && i + 1 < batch.Size()) {
                    const std::size_t slash = path.rfind('/');
                    if (slash != std::string::npos && slash > 0 &&
                        IsUnder(batch.Path(i + 1), path.substr(0, slash))) {
                        goneFolder.assign(path.substr(0, slash));
                        folderGone = self->Look(goneFolder) == FileState::Missing;
                    }
                }
                if (!slot->since.compare_exchange_strong(started, kIdle)) {
                    // The watcher gave up on this look and handed the rest of the batch on.
                    return;
                }
                if (!folderGone) {
                    goneFolder.clear();
                }
                batch.states[i] = state;
                self->checked.fetch_add(1, std::memory_order_relaxed);
            }
            self->progressed.notify_all();
        }
    }

    void Start(const std::shared_ptr<Shared>& self) {
        auto slot = std::make_shared<Slot>();
        workers.emplace_back(slot, std::thread(&Shared::Run, self, slot));
    }
};

CLinkCheck::CLinkCheck(LinkCheckOptions options) : m_shared(std::make_shared<Shared>()) {
    m_shared->options = std::move(options);
    unsigned threads = m_shared->options.threads;
    if (threads == 0) {
        // One thread per processor: with the file system's answers cached, more threads only
        // take turns with the thread reading the paths, which the check waits for.
        threads = std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
    }
    for (unsigned i = 0; i < threads; ++i) {
        m_shared->Start(m_shared);
    }
}

CLinkCheck::~CLinkCheck() {
    Cancel();
    EndWorkers();
}

void CLinkCheck::EndWorkers() {
    Shared& s = *m_shared;
    // A worker still in a look after the limit is stuck on a file system that does not
    // answer: it is left to end on its own, never waited for.
    const auto deadline = Clock::now() + s.options.fileSystemLimit;
    for (auto& [slot, thread] : s.workers) {
        while (!slot->ended && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (slot->ended) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    s.workers.clear();
}

void CLinkCheck::Add(std::string_view path) {
    Shared& s = *m_shared;
    if (!s.filling) {
        s.filling = std::make_shared<Batch>();
        s.filling->starts.reserve(kBatch);
        s.filling->text.reserve(kBatch * 64);
    }
    // A path ends at its first NUL, as a C path does. One longer than any file system takes
    // names no file, and is kept as an empty (missing) one.
    path = path.substr(0, std::min(path.size(), path.find('\0')));
    if (path.size() > kLongestPath) {
        path = {};
    }
    s.filling->starts.push_back(static_cast<std::uint32_t>(s.filling->text.size()));
    s.filling->text.append(path);
    s.filling->text.push_back('\0');
    ++s.added;
    if (s.filling->Size() == kBatch) {
        Flush();
    }
}

void CLinkCheck::Flush() {
    Shared& s = *m_shared;
    if (!s.filling) {
        return;
    }
    s.filling->states.assign(s.filling->Size(), FileState::Unknown);
    s.batches.push_back(s.filling);
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back({std::move(s.filling), 0});
    }
    s.ready.notify_one();
    s.filling.reset();
}

std::size_t CLinkCheck::Added() const {
    return m_shared->added;
}

std::size_t CLinkCheck::Checked() const {
    return m_shared->checked;
}

void CLinkCheck::Watch() {
    Shared& s = *m_shared;
    const std::int64_t limit =
        std::chrono::duration_cast<std::chrono::nanoseconds>(s.options.fileSystemLimit).count();
    const std::int64_t now = Now();
    std::size_t stuck = 0;
    for (auto& [slot, thread] : s.workers) {
        std::int64_t since = slot->since;
        if (since <= kIdle || now - since < limit) {
            continue;
        }
        if (!slot->since.compare_exchange_strong(since, kAbandoned)) {
            continue; // the look ended just now
        }
        // The worker is ours no more: its path is Unknown, its file system counts as hanging,
        // and the rest of its batch goes to the others.
        const std::shared_ptr<Batch> batch = slot->batch;
        const std::size_t index = slot->index;
        batch->states[index] = FileState::Unknown;
        ++s.checked;
        const MountTable::Mount* mount = s.options.mounts.MountOf(batch->Path(index));
        {
            std::lock_guard lock(s.mutex);
            s.hung.insert(mount != nullptr ? mount->point : std::string("/"));
            s.queue.push_front({batch, index + 1});
        }
        s.anyHung = true;
        s.ready.notify_one();
        thread.detach();
        ++stuck;
    }
    if (stuck == 0) {
        return;
    }
    s.workers.erase(std::remove_if(s.workers.begin(), s.workers.end(),
                                   [](const auto& w) { return !w.second.joinable(); }),
                    s.workers.end());
    for (std::size_t i = 0; i < stuck; ++i) {
        s.Start(m_shared);
    }
}

void CLinkCheck::Cancel() {
    m_shared->cancelled = true;
    m_shared->ready.notify_all();
}

FileState StateOfPath(const std::string& path) {
    return StateOfCPath(std::string_view(path.c_str(), std::strlen(path.c_str())));
}

LinkCheckResult CLinkCheck::Finish(const std::function<bool(std::size_t, std::size_t)>& progress) {
    Shared& s = *m_shared;
    Flush();
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
    }
    s.ready.notify_all();
    LinkCheckResult result;
    while (s.checked < s.added && !s.cancelled) {
        {
            std::unique_lock lock(s.mutex);
            s.progressed.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return s.checked >= s.added || s.cancelled; });
        }
        Watch();
        if (progress && !progress(s.checked, s.added)) {
            Cancel();
        }
    }
    EndWorkers();
    result.cancelled = s.cancelled;
    if (result.cancelled) {
        return result;
    }
    result.states.reserve(s.added);
    for (const auto& batch : s.batches) {
        for (FileState state : batch->states) {
            result.states.push_back(state);
            result.missing += state == FileState::Missing ? 1 : 0;
            result.unknown += state == FileState::Unknown ? 1 : 0;
        }
    }
    std::lock_guard lock(s.mutex);
    result.hungFileSystems.assign(s.hung.begin(), s.hung.end());
    return result;
}
