#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Framing of the requests between the programs on the per-user socket:
//   4-byte little-endian length of what follows, 4-byte little-endian type, payload.
// A reply uses the same frame with the request's type and a 4-byte status payload.
namespace channel {

inline constexpr std::uint32_t kShowWindow = 0x0018; // bring the running window up
inline constexpr std::uint32_t kAddFiles = 0x0479;   // payload: the add-files text

// Larger frames are refused as malformed.
inline constexpr std::uint32_t kMaxFrame = 64u << 20;

struct Frame {
    std::uint32_t type = 0;
    std::string payload;
};

std::string Encode(std::uint32_t type, std::string_view payload);
std::string EncodeReply(std::uint32_t type, std::int32_t status);
std::optional<std::int32_t> DecodeReplyStatus(const Frame& frame);

// Collects bytes as they arrive and hands out whole frames.
class FrameReader {
public:
    enum class State { NeedMore, Ready, Malformed };

    void Append(std::string_view bytes) { m_buffer.append(bytes); }
    // Ready: frame holds the next frame. Malformed: the stream cannot be trusted further.
    State Next(Frame& frame);

private:
    std::string m_buffer;
};

} // namespace channel
