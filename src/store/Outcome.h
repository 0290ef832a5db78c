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

    static Outcome Success() { return {}; }
    static Outcome Cancel() { return {kStatusCancelled, "cancelled"}; }
    static Outcome Failure(Status status, std::string message) {
        return {Failed(status) ? status : kStatusFail, std::move(message)};
    }
};
