#include "channel/ChannelFrame.h"

namespace channel {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

std::uint32_t GetU32(std::string_view in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    }
    return v;
}

} // namespace

std::string Encode(std::uint32_t type, std::string_view payload) {
    std::string out;
    out.reserve(8 + payload.size());
    PutU32(out, static_cast<std::uint32_t>(4 + payload.size()));
    PutU32(out, type);
    out.append(payload);
    return out;
}

std::string EncodeReply(std::uint32_t type, std::int32_t status) {
    std::string payload;
    PutU32(payload, static_cast<std::uint32_t>(status));
    return Encode(type, payload);
}

std::optional<std::int32_t> DecodeReplyStatus(const Frame& frame) {
    if (frame.payload.size() != 4) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(GetU32(frame.payload));
}

FrameReader::State FrameReader::Next(Frame& frame) {
    if (m_buffer.size() < 4) {
        return State::NeedMore;
    }
    const std::uint32_t length = GetU32(m_buffer);
    if (length < 4 || length > kMaxFrame) {
        return State::Malformed;
    }
    if (m_buffer.size() < 4 + static_cast<std::size_t>(length)) {
        return State::NeedMore;
    }
    frame.type = GetU32(std::string_view(m_buffer).substr(4));
    frame.payload.assign(m_buffer, 8, length - 4);
    m_buffer.erase(0, 4 + static_cast<std::size_t>(length));
    return State::Ready;
}

} // namespace channel
