#pragma once

#include <cstdint>

// Result values of the store layer: negative is failure, 0 is success, and positive values
// other than 0 mean "no (more) rows" or a short read. Callers test either for exactly 0 or
// only for a negative value. The numbers follow the platform result codes the data files
// were first written with, so that logs and tests read the same everywhere.
using Status = std::int32_t;

inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusShortRead = 1;          // fewer bytes than asked
inline constexpr Status kStatusEndOfRows = 0x00040EC0; // the walk is over
inline constexpr Status kStatusFail = static_cast<Status>(0x80004005);
inline constexpr Status kStatusNoInterface = static_cast<Status>(0x80004002);
inline constexpr Status kStatusInvalidPointer = static_cast<Status>(0x80004003);
inline constexpr Status kStatusOutOfMemory = static_cast<Status>(0x8007000E);
inline constexpr Status kStatusNotOpen = static_cast<Status>(0x80040E05);   // no open rows
inline constexpr Status kStatusBadLayout = static_cast<Status>(0x80040E37); // table missing or
                                                                            // columns differ
inline constexpr Status kStatusNoCurrentRow = static_cast<Status>(0x80040E23);
inline constexpr Status kStatusCancelled = static_cast<Status>(0x800704C7); // the user stopped it

inline constexpr bool Failed(Status s) {
    return s < 0;
}
