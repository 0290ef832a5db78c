#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

// What the fuzz targets share: a scratch folder for files and a way to fail loudly.
namespace fuzz {

// A folder of this process, made on first use and removed at exit. In memory where there is
// a tmpfs: the settings file is synced on every save, and a disk would set the pace.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        // scripts/fuzz names a folder it removes itself, since a crash skips atexit.
        const char* given = std::getenv("TALLOWBY_FUZZ_SCRATCH");
        const std::string base = given != nullptr                ? std::string(given)
                                 : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                 : "/tmp";
        std::string pattern = base + "/tallowby-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        static std::string remove = "rm -rf '" + pattern + "'";
        std::atexit([] { std::system(remove.c_str()); });
        return pattern + "/";
    }();
    return dir;
}

inline void PrintBytes(const char* label, std::string_view bytes) {
    std::fprintf(stderr, "%s (%zu bytes): \"", label, bytes.size());
    const std::size_t shown = bytes.size() < 512 ? bytes.size() : 512;
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fprintf(stderr, "%s\"\n", shown < bytes.size() ? "..." : "");
}

// Aborts, so that libFuzzer keeps the input as a crash, after saying what did not hold.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", what);
    std::abort();
}

inline void Check(bool condition, const char* what) {
    if (!condition) {
        Fail(what);
    }
}

inline bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace fuzz
