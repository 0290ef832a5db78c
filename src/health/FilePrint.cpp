#include "health/FilePrint.h"

#include "store/OleDate.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Tell(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// Reads length bytes at offset into buffer; false on an error or a short file.
bool ReadAt(int fd, char* buffer, std::int64_t length, std::int64_t offset, std::string* error) {
    while (length > 0) {
        const ssize_t got = pread(fd, buffer, static_cast<std::size_t>(length), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Tell(error, std::strerror(errno));
            return false;
        }
        if (got == 0) {
            Tell(error, "the file became shorter while it was read");
            return false;
        }
        buffer += got;
        length -= got;
        offset += got;
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<std::string> FingerprintOpenFile(int fd, std::int64_t size, std::string* error) {
    if (size < 0) {
        Tell(error, "negative size");
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    // The size goes in first, little-endian, so that a large file's print also tells its
    // length, which the blocks alone would not.
    char sizeBytes[8];
    for (int i = 0; i < 8; ++i) {
        sizeBytes[i] = static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF);
    }
    hash.addData(QByteArrayView(sizeBytes, 8));
    if (size <= kWholePrintLimit) {
        // Not zeroed first: every byte is read over.
        const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        if (!ReadAt(fd, buffer.get(), size, 0, error)) {
            return std::nullopt;
        }
        hash.addData(QByteArrayView(buffer.get(), size));
    } else {
        const auto buffer =
            std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(kPrintBlockSize));
        const std::int64_t lastStart = size - kPrintBlockSize;
        for (int i = 0; i < kPrintBlocks; ++i) {
            const std::int64_t offset =
                i == kPrintBlocks - 1 ? lastStart : lastStart / (kPrintBlocks - 1) * i;
            if (!ReadAt(fd, buffer.get(), kPrintBlockSize, offset, error)) {
                return std::nullopt;
            }
            hash.addData(QByteArrayView(buffer.get(), kPrintBlockSize));
        }
    }
    const QByteArray digest = hash.result();
    return std::string(digest.constData(), static_cast<std::size_t>(digest.size()));
}

namespace {

// Opens a regular file for reading, never waiting on a FIFO or device; -1 otherwise.
int OpenRegular(const std::string& path, struct stat& st, std::string* error) {
    // Opened without waiting: a FIFO would otherwise hold the open until a writer came.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Tell(error, path + ": " + std::strerror(errno));
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        Tell(error, path + ": " + std::strerror(errno));
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Tell(error, path + ": not a regular file");
        close(fd);
        return -1;
    }
    // A file on a network share may answer EAGAIN under O_NONBLOCK where a plain read
    // would simply wait for the data.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

std::optional<std::string> PrintOpened(const std::string& path, int fd, std::int64_t size,
                                       std::string* error) {
    const FileDescriptor file(fd);
    std::string why;
    std::optional<std::string> print = FingerprintOpenFile(file.Get(), size, &why);
    if (!print) {
        Tell(error, path + ": " + why);
    }
    return print;
}

} // namespace

std::optional<std::string> FingerprintFile(const std::string& path, std::string* error) {
    struct stat st {};
    const int fd = OpenRegular(path, st, error);
    if (fd < 0) {
        return std::nullopt;
    }
    return PrintOpened(path, fd, st.st_size, error);
}

std::optional<std::string> FingerprintUnchangedFile(const std::string& path, std::int64_t size,
                                                    double date, std::string* error) {
    struct stat st {};
    const int fd = OpenRegular(path, st, error);
    if (fd < 0) {
        return std::nullopt;
    }
    if (st.st_size != size || OleDateFromTime(st.st_mtime) != date) {
        close(fd);
        Tell(error, path + ": changed since it was linked");
        return std::nullopt;
    }
    return PrintOpened(path, fd, size, error);
}
