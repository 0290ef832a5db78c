#include "platform/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Calls read(): the count, 0 at the end, -1 on an error other than an interruption.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

} // namespace

bool ReadAll(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return n == 0;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CopyAll(int in, int out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ReadSome(in, buffer, sizeof buffer);
        if (n <= 0) {
            return n == 0;
        }
        if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return false;
        }
    }
}

bool WriteFileReplacing(const std::string& path, std::string_view data, std::string* error) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    const auto fail = [&](const std::string& what) {
        if (error != nullptr) {
            *error = what + ": " + std::strerror(errno);
        }
        return false;
    };
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return fail(folder.empty() ? std::string(".") : folder);
    }
    // mkstemp makes the file readable by its owner only; a page or a copy is readable as
    // any file the user saves.
    fchmod(fd, 0644);
    const bool written = WriteAll(fd, data) && fsync(fd) == 0;
    const int writeErrno = errno;
    if (close(fd) != 0 || !written) {
        unlink(temp.c_str());
        errno = written ? errno : writeErrno;
        return fail(path);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const bool result = fail(path);
        unlink(temp.c_str());
        return result;
    }
    return true;
}
