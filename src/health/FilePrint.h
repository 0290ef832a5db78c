#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A file's content print: the BLAKE2b-256 digest (32 raw bytes) of its size and content. A file
// of up to kWholePrintLimit bytes is read whole; a larger one only in kPrintBlocks blocks of
// kPrintBlockSize spread evenly from its first byte to its last, so that printing it costs a
// few reads whatever its size. Two files with the same print have the same size and, for
// small files, the same content; a large file edited between the blocks keeps its print.
inline constexpr std::int64_t kWholePrintLimit = std::int64_t{128} << 10;
inline constexpr int kPrintBlocks = 8;
inline constexpr std::int64_t kPrintBlockSize = std::int64_t{16} << 10;

// The print of the file at path (a symbolic link counts as the file it leads to). Only a
// regular file has one: a FIFO, device or folder gives nullopt at once, never waiting for
// a writer. nullopt too when the file cannot be opened or read, with the reason in error.
std::optional<std::string> FingerprintFile(const std::string& path, std::string* error = nullptr);

// The same, but only while the file still has the size and modification date (an OLE
// date, as a link stores it) it had when it was linked: nullopt when it changed since.
std::optional<std::string> FingerprintUnchangedFile(const std::string& path, std::int64_t size,
                                                    double date, std::string* error = nullptr);

// The same for a regular file already open for reading (its offset is left alone), whose
// size fstat gave as size. Fails when the file turns out shorter than that.
std::optional<std::string> FingerprintOpenFile(int fd, std::int64_t size,
                                               std::string* error = nullptr);
