#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace channel {

// Sends one request on a connected stream socket, blocking or not, and reads its reply: the
// reply's status, or nothing when the other side hung up, answered another type or
// nonsense, or did not answer within timeoutMs. A negative timeoutMs waits as long as the
// answer takes.
std::optional<std::int32_t> Exchange(int fd, std::uint32_t type, std::string_view payload,
                                     int timeoutMs);

} // namespace channel
