#pragma once

#include "store/Outcome.h"

#include <cstdint>
#include <functional>
#include <string>

// Work on library files as a whole: checking that a file is a library, copying the rows of
// one library into another, and putting a file in place of another without ever leaving a
// half-written file under the target's name.

// Whether the file at path is a library: it opens as a database, and FileInfo, Book and
// ItemDir have their columns in order, each with nId as its integer primary key (a table
// without it could hold the same id twice). Reads only. The message says what is wrong.
Outcome CheckLibraryFile(const std::string& path);

// Copies every row of FileInfo and Book and the first ItemDir row (its nSize bytes of the
// class tree text) of the library from into the blank library to, ids and bytes unchanged,
// in one transaction on to, and checks the row counts before it commits. A table missing
// from from is passed over, except Book. progress(done, total) is called as links are
// copied; returning false cancels (nothing is committed).
Outcome CopyLibraryRows(const std::string& from, const std::string& to,
                        const std::function<bool(std::int64_t done, std::int64_t total)>& progress);

// Writes a copy of from under a temporary name beside to, syncs it and renames it over to.
Outcome CopyFileReplacing(const std::string& from, const std::string& to);
// Syncs from and renames it over to (both in one folder).
Outcome MoveFileReplacing(const std::string& from, const std::string& to);
