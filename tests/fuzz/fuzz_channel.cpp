// Request framing. Two halves, chosen by the first byte:
//  - a frame encoded here, followed by a reply, arrives in pieces cut at input-chosen places:
//    the reader hands out exactly those two frames, each only once all of it is in;
//  - raw input bytes arrive in pieces: every frame the reader hands out is the one the bytes
//    describe, it never claims more bytes than it was given, and it calls the stream
//    malformed only for a length it must refuse.
#include "FuzzSupport.h"
#include "channel/ChannelFrame.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint32_t U32At(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// Cut points in [0, size], ascending, from the provider.
std::vector<std::size_t> CutPoints(FuzzedDataProvider& in, std::size_t size) {
    std::vector<std::size_t> cuts;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 16);
    for (std::size_t i = 0; i < count; ++i) {
        cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, size));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(size);
    return cuts;
}

void RoundTrip(FuzzedDataProvider& in) {
    const std::uint32_t type = in.ConsumeIntegral<std::uint32_t>();
    const std::int32_t status = in.ConsumeIntegral<std::int32_t>();
    const std::size_t payloadSize = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
    std::string payload = in.ConsumeBytesAsString(payloadSize);
    const std::string first = channel::Encode(type, payload);
    fuzz::Check(first.size() == 8 + payload.size(), "an encoded frame has the wrong size");
    const std::string stream = first + channel::EncodeReply(type, status);
    const std::vector<std::size_t> cuts = CutPoints(in, stream.size());

    channel::FrameReader reader;
    std::vector<channel::Frame> frames;
    std::size_t given = 0;
    for (const std::size_t cut : cuts) {
        reader.Append(std::string_view(stream).substr(given, cut - given));
        given = cut;
        for (;;) {
            channel::Frame frame;
            const auto state = reader.Next(frame);
            fuzz::Check(state != channel::FrameReader::State::Malformed,
                        "a frame made by Encode was called malformed");
            if (state == channel::FrameReader::State::NeedMore) {
                break;
            }
            frames.push_back(frame);
            // A frame is handed out only once every byte of it has arrived.
            const std::size_t needed = frames.size() == 1 ? first.size() : stream.size();
            fuzz::Check(given >= needed, "a frame was handed out before all of it arrived");
        }
    }
    fuzz::Check(frames.size() == 2, "the reader did not hand out exactly the two frames sent");
    if (frames[0].type != type || frames[0].payload != payload) {
        fuzz::PrintBytes("sent", payload);
        fuzz::PrintBytes("received", frames[0].payload);
        fuzz::Fail("the frame read differs from the frame sent");
    }
    fuzz::Check(frames[1].type == type, "the reply's type differs");
    const auto decoded = channel::DecodeReplyStatus(frames[1]);
    fuzz::Check(decoded.has_value() && *decoded == status, "the reply's status differs");
    fuzz::Check(!channel::DecodeReplyStatus(channel::Frame{type, payload}).has_value() ||
                    payload.size() == 4,
                "a payload that is not four bytes was read as a status");
}

void RawBytes(FuzzedDataProvider& in) {
    const std::size_t cutsWanted = in.ConsumeIntegralInRange<std::size_t>(0, 16);
    std::vector<std::size_t> cutSeeds;
    for (std::size_t i = 0; i < cutsWanted; ++i) {
        cutSeeds.push_back(in.ConsumeIntegral<std::uint16_t>());
    }
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    std::vector<std::size_t> cuts;
    for (const std::size_t seed : cutSeeds) {
        cuts.push_back(seed % (bytes.size() + 1));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(bytes.size());

    channel::FrameReader reader;
    std::size_t given = 0;
    std::size_t consumed = 0; // bytes of the frames handed out so far
    bool malformed = false;
    for (const std::size_t cut : cuts) {
        reader.Append(std::string_view(bytes).substr(given, cut - given));
        given = cut;
        while (!malformed) {
            channel::Frame frame;
            const auto state = reader.Next(frame);
            const std::size_t left = given - consumed;
            if (state == channel::FrameReader::State::NeedMore) {
                if (left >= 4) {
                    const std::uint32_t length = U32At(bytes, consumed);
                    fuzz::Check(length >= 4 && length <= channel::kMaxFrame,
                                "a length that must be refused was waited on");
                    fuzz::Check(left < 4 + static_cast<std::size_t>(length),
                                "more bytes were asked for although the frame is complete");
                }
                break;
            }
            fuzz::Check(left >= 4, "a verdict was given on fewer than four bytes");
            const std::uint32_t length = U32At(bytes, consumed);
            if (state == channel::FrameReader::State::Malformed) {
                fuzz::Check(length < 4 || length > channel::kMaxFrame,
                            "an acceptable length was called malformed");
                malformed = true;
                break;
            }
            const std::size_t frameSize = 8 + frame.payload.size();
            fuzz::Check(frameSize <= left, "a frame larger than the bytes given was handed out");
            fuzz::Check(frameSize == 4 + static_cast<std::size_t>(length),
                        "the frame's size differs from its length field");
            fuzz::Check(frame.type == U32At(bytes, consumed + 4), "the frame's type differs");
            fuzz::Check(std::string_view(bytes).substr(consumed + 8, frame.payload.size()) ==
                            frame.payload,
                        "the frame's payload differs from the bytes given");
            consumed += frameSize;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        RoundTrip(in);
    } else {
        RawBytes(in);
    }
    return 0;
}
