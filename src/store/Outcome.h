#pragma once

#include "store/Status.h"

#include <string>

// The result of one operation on a library file: its status and, on failure, what SQLite
// (or the file system) said, so that the user and the log learn why.
struct Outcome {
    Status status = kStatusOk;
    std::string message;

    bool Ok() const { return status == kStatusOk; }
    bool Cancelled() const { return status == kStatusCancelled; }
    // What the operation was to work on is not (or no longer) in the file.
    bool NotFound() const { return status == kStatusEndOfRows; }

    static Outcome Success() { return {}; }
    static Outcome Cancel() { return {kStatusCancelled, "cancelled"}; }
    static Outcome Absent() { return {kStatusEndOfRows, "not in the library"}; }
    static Outcome Failure(Status status, std::string message) {
        return {Failed(status) ? status : kStatusFail, std::move(message)};
    }
};
