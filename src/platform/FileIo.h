#pragma once

#include <string>
#include <string_view>

// Whole reads and writes on a file descriptor, going on after interrupted calls.

// Appends everything up to the end of the file to out; false on a read error.
bool ReadAll(int fd, std::string& out);
bool WriteAll(int fd, std::string_view data);
// Copies everything from in to out.
bool CopyAll(int in, int out);
