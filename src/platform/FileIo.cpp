#include "platform/FileIo.h"

#include <cerrno>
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
