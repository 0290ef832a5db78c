#include "links/FileOperation.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Big enough that the kernel copies at full speed, small enough that Cancel answers at once.
constexpr std::size_t kChunk = 4u << 20;
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool Exists(const std::string& path, struct stat* st = nullptr) {
    struct stat local {};
    return ::lstat(path.c_str(), st != nullptr ? st : &local) == 0;
}

// The device of a folder, or of its nearest existing parent (a trash folder may not exist
// yet on a fresh account).
std::optional<dev_t> DeviceOf(std::string folder) {
    while (!folder.empty()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) {
            return st.st_dev;
        }
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder == "/") {
            break;
        }
        folder.resize(slash + 1);
    }
    return std::nullopt;
}

// A running hash of what was copied, to compare with the copy read back. Independent of how
// the bytes are split into reads (word order is little-endian, as on the machines we run on).
class Hash {
public:
    void Add(const char* data, std::size_t n) {
        std::size_t i = 0;
        while (m_pending != 0 && i < n) {
            Take(static_cast<unsigned char>(data[i++]));
        }
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            __builtin_memcpy(&w, data + i, 8);
            Mix(w);
        }
        while (i < n) {
            Take(static_cast<unsigned char>(data[i++]));
        }
    }
    std::uint64_t Final() const {
        std::uint64_t h = m_h;
        if (m_pending != 0) {
            h = (h ^ m_word ^ (std::uint64_t{m_pending} << 59)) * 0xc4ceb9fe1a85ec53ULL;
        }
        return h ^ (h >> 31);
    }

private:
    void Mix(std::uint64_t w) {
        m_h = (m_h ^ w) * 0xff51afd7ed558ccdULL;
        m_h ^= m_h >> 29;
    }
    void Take(unsigned char c) {
        m_word |= std::uint64_t{c} << (8 * m_pending);
        if (++m_pending == 8) {
            Mix(m_word);
            m_word = 0;
            m_pending = 0;
        }
    }
    std::uint64_t m_h = 0x9e3779b97f4a7c15ULL;
    std::uint64_t m_word = 0;
    unsigned m_pending = 0;
};

bool SameStat(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino;
}

// Closes a descriptor and removes a half-made file unless told to keep it.
class TempFile {
public:
    ~TempFile() { Discard(); }
    int fd = -1;
    std::string path;
    void Discard() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!path.empty()) {
            ::unlink(path.c_str());
            path.clear();
        }
    }
    void Keep() { path.clear(); }
};

class SourceFile {
public:
    ~SourceFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd = -1;
};

// How one attempt at a file ended.
struct Attempt {
    enum Kind { Ok, Error, Cancelled, Clash } kind = Ok;
    std::string message;
    static Attempt Fail(std::string m) { return {Error, std::move(m)}; }
    static Attempt Errno(const std::string& what, int err) {
        return {Error, what + ": " + ErrorText(err)};
    }
};

} // namespace

struct CFileOperation::Context {
    IFileOpHost& host;
    const std::atomic<bool>& cancel;
    FileOpProgress progress;
    Clock::time_point lastReport{};
    std::optional<ClashChoice> clashForAll;
    bool skipAllErrors = false;
    std::optional<dev_t> trashDevice;
    unsigned tempCounter = 0;

    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
    void Report(bool force) {
        const Clock::time_point now = Clock::now();
        if (force || now - lastReport >= kProgressEvery) {
            lastReport = now;
            host.Progress(progress);
        }
    }
    std::size_t Remaining() const { return progress.filesTotal - progress.filesDone - 1; }
    int Fault(const FaultHook& hook, FileStep step, const std::string& path) const {
        return hook ? hook(step, path) : 0;
    }
};

std::string TargetPathIn(const std::string& folder, const std::string& source) {
    std::string target = folder;
    if (target.empty() || target.back() != '/') {
        target += '/';
    }
    return target + LastName(source);
}

std::string FreeNameIn(const std::string& folder, const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (unsigned n = 2;; ++n) {
        const std::string candidate =
            TargetPathIn(folder, stem + " (" + std::to_string(n) + ")" + extension);
        if (!Exists(candidate)) {
            return candidate;
        }
    }
}

CFileOperation::CFileOperation(FileOpRequest request) : m_request(std::move(request)) {
    for (const std::string& source : m_request.sources) {
        if (m_index.emplace(source, m_sources.size()).second) {
            m_sources.push_back(source);
        }
    }
    m_results.resize(m_sources.size());
    if (!m_request.destination.empty() && m_request.destination.back() != '/') {
        m_request.destination += '/';
    }
}

const FileOpResult* CFileOperation::ResultOf(const std::string& source) const {
    const auto it = m_index.find(source);
    return it == m_index.end() ? nullptr : &m_results[it->second];
}

void CFileOperation::Run(IFileOpHost& host, const std::atomic<bool>& cancel) {
    Context ctx{host, cancel, {}, {}, {}, false, {}, 0};
    ctx.progress.filesTotal = m_sources.size();
    // The sizes as counted at the start: what is done of the total moves by these.
    std::vector<std::uint64_t> sizes(m_sources.size(), 0);
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        struct stat st {};
        if (::lstat(m_sources[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            sizes[i] = static_cast<std::uint64_t>(st.st_size);
            ctx.progress.bytesTotal += sizes[i];
        }
    }
    if (m_request.kind == FileOpKind::Trash) {
        ctx.trashDevice = DeviceOf(m_request.trashHome);
    }
    ctx.Report(true);
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        if (m_cancelled || ctx.Cancelled()) {
            m_cancelled = true;
            break;
        }
        ctx.progress.current = m_sources[i];
        const std::uint64_t bytesBefore = ctx.progress.bytesDone;
        m_results[i] = DoOne(ctx, m_sources[i]);
        if (m_results[i].state == FileOpState::Cancelled) {
            m_cancelled = true;
        }
        // Whatever became of the file, its bytes count as dealt with.
        ctx.progress.bytesDone = bytesBefore + sizes[i];
        ++ctx.progress.filesDone;
        ctx.Report(false);
    }
    // The links follow what the file system says now, not what the work believed.
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        if (m_results[i].state == FileOpState::Done) {
            struct stat st {};
            m_results[i].leftItsPlace =
                ::lstat(m_sources[i].c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        }
    }
    ctx.Report(true);
}

FileOpResult CFileOperation::DoOne(Context& ctx, const std::string& source) {
    if (m_request.kind == FileOpKind::Copy || m_request.kind == FileOpKind::Move) {
        return CopyOrMove(ctx, source);
    }
    return RemoveOne(ctx, source);
}

namespace {

// Puts a finished file in place: over an existing one only when replacing.
int PlaceFile(const std::string& from, const std::string& to, bool replace) {
    if (replace) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (Exists(to)) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

FileOpResult CFileOperation::CopyOrMove(Context& ctx, const std::string& source) {
    const bool move = m_request.kind == FileOpKind::Move;
    const std::string& folder = m_request.destination;
    FileOpResult result;
    std::string target = TargetPathIn(folder, source);
    bool replace = false;
    bool decided = false; // a clash was answered for this file
    bool renameFailed = false;

    // Asks what to do about an error; true to try again.
    const auto askError = [&](const std::string& message) {
        if (ctx.Cancelled()) {
            result.state = FileOpState::Cancelled;
            return false;
        }
        if (ctx.skipAllErrors) {
            result.state = FileOpState::Failed;
            result.error = message;
            return false;
        }
        const ErrorAnswer answer = ctx.host.AskError(source, message, ctx.Remaining());
        switch (answer.choice) {
        case ErrorChoice::Retry:
            return true;
        case ErrorChoice::Skip:
            ctx.skipAllErrors = answer.forAll;
            result.state = FileOpState::Failed;
            result.error = message;
            return false;
        case ErrorChoice::Cancel:
            break;
        }
        result.state = FileOpState::Cancelled;
        return false;
    };

    for (;;) {
        if (ctx.Cancelled()) {
            result.state = FileOpState::Cancelled;
            return result;
        }
        struct stat st {};
        int err = ctx.Fault(m_request.fault, FileStep::OpenSource, source);
        if (err == 0 && ::lstat(source.c_str(), &st) != 0) {
            err = errno;
        }
        if (err != 0) {
            if (askError(source + ": " + ErrorText(err))) {
                continue;
            }
            return result;
        }
        struct stat tst {};
        if (!decided && Exists(target, &tst)) {
            if (tst.st_dev == st.st_dev && tst.st_ino == st.st_ino) {
                // The file is already there: a move has nothing to do, and a copy into the
                // file's own folder makes a second file beside it.
                if (move) {
                    result.state = FileOpState::Skipped;
                    return result;
                }
                target = FreeNameIn(folder, LastName(source));
            } else {
                ClashAnswer answer;
                if (ctx.clashForAll) {
                    answer.choice = *ctx.clashForAll;
                } else {
                    answer = ctx.host.AskClash(source, target, ctx.Remaining());
                    if (answer.forAll && answer.choice != ClashChoice::Cancel) {
                        ctx.clashForAll = answer.choice;
                    }
                }
                switch (answer.choice) {
                case ClashChoice::Replace:
                    replace = true;
                    break;
                case ClashChoice::Skip:
                    result.state = FileOpState::Skipped;
                    return result;
                case ClashChoice::KeepBoth:
                    target = FreeNameIn(folder, LastName(source));
                    break;
                case ClashChoice::Cancel:
                    result.state = FileOpState::Cancelled;
                    return result;
                }
                if (replace && S_ISDIR(tst.st_mode)) {
                    if (askError(target + ": a folder of that name is in the way")) {
                        continue;
                    }
                    return result;
                }
            }
            decided = true;
        }

        if (move && !renameFailed) {
            err = ctx.Fault(m_request.fault, FileStep::Rename, target);
            if (err == 0) {
                err = PlaceFile(source, target, replace);
            }
            if (err == 0) {
                result.state = FileOpState::Done;
                result.target = target;
                return result;
            }
            if (err == EEXIST) {
                decided = false; // someone put a file there meanwhile: ask again
                continue;
            }
            if (err != EXDEV) {
                if (askError("Could not move to " + target + ": " + ErrorText(err))) {
                    continue;
                }
                return result;
            }
            renameFailed = true; // another file system: copy, verify, then delete
        }

        // Copy (or the first half of a move across file systems).
        Attempt attempt;
        TempFile temp;
        if (S_ISLNK(st.st_mode)) {
            std::string linkTarget(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t n = ::readlink(source.c_str(), linkTarget.data(), linkTarget.size());
            if (n < 0) {
                attempt = Attempt::Errno(source, errno);
            } else {
                linkTarget.resize(static_cast<std::size_t>(n));
                for (;;) {
                    temp.path = folder + ".tallowby-" + std::to_string(::getpid()) + "-" +
                                std::to_string(ctx.tempCounter++) + ".part";
                    err = ctx.Fault(m_request.fault, FileStep::Create, temp.path);
                    if (err == 0 && ::symlink(linkTarget.c_str(), temp.path.c_str()) != 0) {
                        err = errno;
                    }
                    if (err != EEXIST) {
                        break;
                    }
                }
                if (err != 0) {
                    temp.path.clear();
                    attempt = Attempt::Errno("Could not write in " + folder, err);
                }
            }
        } else if (!S_ISREG(st.st_mode)) {
            attempt = Attempt::Fail(source + ": only files are copied, and this is not a file");
        } else {
            SourceFile in;
            in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            struct stat before {};
            if (in.fd < 0 || ::fstat(in.fd, &before) != 0) {
                attempt = Attempt::Errno(source, errno);
            }
            while (attempt.kind == Attempt::Ok) {
                temp.path = folder + ".tallowby-" + std::to_string(::getpid()) + "-" +
                            std::to_string(ctx.tempCounter++) + ".part";
                err = ctx.Fault(m_request.fault, FileStep::Create, temp.path);
                if (err == 0) {
                    temp.fd =
                        ::open(temp.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    err = temp.fd < 0 ? errno : 0;
                }
                if (err == 0) {
                    break;
                }
                if (err != EEXIST) {
                    temp.path.clear();
                    attempt = Attempt::Errno("Could not write in " + folder, err);
                }
            }
            // A move verifies what it wrote before it deletes the original, so it reads the
            // data itself; a plain copy lets the kernel copy.
            const bool verify = move;
            Hash written;
            std::vector<char> buffer;
            bool kernelCopy = !verify;
            std::uint64_t copied = 0;
            const std::uint64_t base = ctx.progress.bytesDone;
            while (attempt.kind == Attempt::Ok) {
                if (ctx.Cancelled()) {
                    attempt.kind = Attempt::Cancelled;
                    break;
                }
                err = ctx.Fault(m_request.fault, FileStep::Write, target);
                if (err != 0) {
                    attempt = Attempt::Errno("Could not write " + target, err);
                    break;
                }
                ssize_t n = -1;
                if (kernelCopy) {
                    n = ::copy_file_range(in.fd, nullptr, temp.fd, nullptr, kChunk, 0);
                    if (n < 0 && copied == 0 &&
                        (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                         errno == EOPNOTSUPP)) {
                        kernelCopy = false;
                        continue;
                    }
                    if (n < 0) {
                        attempt = Attempt::Errno("Could not copy " + source, errno);
                        break;
                    }
                } else {
                    buffer.resize(kChunk / 4);
                    n = ::read(in.fd, buffer.data(), buffer.size());
                    if (n < 0 && errno == EINTR) {
                        continue;
                    }
                    if (n < 0) {
                        attempt = Attempt::Errno("Could not read " + source, errno);
                        break;
                    }
                    written.Add(buffer.data(), static_cast<std::size_t>(n));
                    std::size_t off = 0;
                    while (off < static_cast<std::size_t>(n)) {
                        const ssize_t w = ::write(temp.fd, buffer.data() + off,
                                                  static_cast<std::size_t>(n) - off);
                        if (w < 0 && errno == EINTR) {
                            continue;
                        }
                        if (w <= 0) {
                            attempt =
                                Attempt::Errno("Could not write " + target, w < 0 ? errno : ENOSPC);
                            break;
                        }
                        off += static_cast<std::size_t>(w);
                    }
                }
                if (n == 0) {
                    break;
                }
                copied += static_cast<std::uint64_t>(n);
                ctx.progress.bytesDone = base + copied;
                ctx.Report(false);
            }
            struct stat after {};
            if (attempt.kind == Attempt::Ok) {
                // A file written to meanwhile gives a copy that is neither the old nor the
                // new file.
                if (::fstat(in.fd, &after) != 0 || !SameStat(before, after) ||
                    copied != static_cast<std::uint64_t>(before.st_size) ||
                    (Exists(source, &after) && !SameStat(before, after))) {
                    attempt = Attempt::Fail(source + ": the file changed while it was copied");
                }
            }
            if (attempt.kind == Attempt::Ok) {
                ::fchmod(temp.fd, before.st_mode & 07777);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ::futimens(temp.fd, times);
                if (verify) {
                    if (::fsync(temp.fd) != 0) {
                        attempt = Attempt::Errno("Could not write " + target, errno);
                    } else {
                        Hash reread;
                        std::uint64_t off = 0;
                        for (;;) {
                            const ssize_t n = ::pread(temp.fd, buffer.data(), buffer.size(),
                                                      static_cast<off_t>(off));
                            if (n <= 0) {
                                break;
                            }
                            reread.Add(buffer.data(), static_cast<std::size_t>(n));
                            off += static_cast<std::uint64_t>(n);
                        }
                        if (off != copied || reread.Final() != written.Final()) {
                            attempt = Attempt::Fail(target + ": the copy differs from " + source);
                        }
                    }
                }
            }
            if (attempt.kind == Attempt::Ok) {
                const int fd = temp.fd;
                temp.fd = -1;
                if (::close(fd) != 0) {
                    attempt = Attempt::Errno("Could not write " + target, errno);
                }
            }
        }

        if (attempt.kind == Attempt::Ok) {
            err = ctx.Fault(m_request.fault, FileStep::Rename, target);
            if (err == 0) {
                err = PlaceFile(temp.path, target, replace);
            }
            if (err == EEXIST) {
                temp.Discard();
                decided = false;
                continue;
            }
            if (err != 0) {
                attempt = Attempt::Errno("Could not write " + target, err);
            } else {
                temp.Keep();
            }
        }
        if (attempt.kind == Attempt::Cancelled) {
            temp.Discard();
            result.state = FileOpState::Cancelled;
            return result;
        }
        if (attempt.kind == Attempt::Error) {
            temp.Discard();
            if (askError(attempt.message)) {
                continue;
            }
            return result;
        }
        result.target = target;
        if (!move) {
            result.state = FileOpState::Done;
            return result;
        }
        // The copy is safely on disk; only now may the original go.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        for (;;) {
            err = ctx.Fault(m_request.fault, FileStep::Remove, source);
            if (err == 0 && ::unlink(source.c_str()) != 0) {
                err = errno;
            }
            if (err == 0) {
                result.state = FileOpState::Done;
                return result;
            }
            if (!askError("Copied to " + target +
                          ", but the original could not be removed: " + ErrorText(err))) {
                return result;
            }
        }
    }
}

FileOpResult CFileOperation::RemoveOne(Context& ctx, const std::string& source) {
    FileOpResult result;
    for (;;) {
        if (ctx.Cancelled()) {
            result.state = FileOpState::Cancelled;
            return result;
        }
        std::string message;
        struct stat st {};
        int err = 0;
        if (::lstat(source.c_str(), &st) != 0) {
            message = source + ": " + ErrorText(errno);
        } else if (m_request.kind == FileOpKind::Trash) {
            err = ctx.Fault(m_request.fault, FileStep::Trash, source);
            if (err == 0 && m_request.trash && m_request.trash(source, message)) {
                result.state = FileOpState::Done;
                return result;
            }
            if (err != 0) {
                message = source + ": " + ErrorText(err);
            } else if (!m_request.trash) {
                message = source + ": there is no trash";
            }
            const std::optional<dev_t> folderDevice = DeviceOf(FolderOf(source));
            if (Exists(source) && folderDevice && ctx.trashDevice &&
                *folderDevice != *ctx.trashDevice) {
                // Asked about once for all such files, after the others are done.
                result.state = FileOpState::Failed;
                result.noTrash = true;
                result.error = message;
                return result;
            }
        } else {
            err = ctx.Fault(m_request.fault, FileStep::Remove, source);
            if (err == 0) {
                err =
                    (S_ISDIR(st.st_mode) ? ::rmdir(source.c_str()) : ::unlink(source.c_str())) == 0
                        ? 0
                        : errno;
            }
            if (err == 0) {
                result.state = FileOpState::Done;
                return result;
            }
            message = source + ": " + ErrorText(err);
        }
        if (ctx.skipAllErrors) {
            result.state = FileOpState::Failed;
            result.error = message;
            return result;
        }
        const ErrorAnswer answer = ctx.host.AskError(source, message, ctx.Remaining());
        if (answer.choice == ErrorChoice::Retry) {
            continue;
        }
        if (answer.choice == ErrorChoice::Skip) {
            ctx.skipAllErrors = answer.forAll;
            result.state = FileOpState::Failed;
            result.error = message;
            return result;
        }
        result.state = FileOpState::Cancelled;
        return result;
    }
}
