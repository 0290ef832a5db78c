#pragma once

#include <string>
#include <string_view>

// Whole reads and writes on a file descriptor, going on after interrupted calls.

// Appends everything up to the end of the file to out; false on a read error.
bool ReadAll(int fd, std::string& out);
bool WriteAll(int fd, std::string_view data);
// Copies everything from in to out.
bool CopyAll(int in, int out);

// Writes data to a temporary file beside path, syncs it and renames it over path, so that
// path never holds a half-written file. error receives what went wrong.
bool WriteFileReplacing(const std::string& path, std::string_view data, std::string* error);
