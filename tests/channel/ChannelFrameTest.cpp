#include "channel/ChannelFrame.h"

#include <gtest/gtest.h>

using channel::Frame;
using channel::FrameReader;

TEST(ChannelFrame, FramesSurviveAnySplitOfTheByteStream) {
    const std::string bytes = channel::Encode(channel::kAddFiles, "/home/u/a.txt\n/home/u/dir/\n") +
                              channel::Encode(channel::kShowWindow, "");
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        FrameReader reader;
        reader.Append(std::string_view(bytes).substr(0, cut));
        std::vector<Frame> frames;
        Frame f;
        while (reader.Next(f) == FrameReader::State::Ready) {
            frames.push_back(f);
        }
        reader.Append(std::string_view(bytes).substr(cut));
        FrameReader::State state;
        while ((state = reader.Next(f)) == FrameReader::State::Ready) {
            frames.push_back(f);
        }
        EXPECT_EQ(state, FrameReader::State::NeedMore);
        ASSERT_EQ(frames.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(frames[0].type, channel::kAddFiles);
        EXPECT_EQ(frames[0].payload, "/home/u/a.txt\n/home/u/dir/\n");
        EXPECT_EQ(frames[1].type, channel::kShowWindow);
        EXPECT_EQ(frames[1].payload, "");
    }
}

TEST(ChannelFrame, MalformedLengthsAreRefused) {
    for (const std::string& bad :
         {std::string("\x02\x00\x00\x00\x00\x00", 6),            // shorter than a type
          std::string("\xFF\xFF\xFF\x7F\x18\x00\x00\x00", 8)}) { // too large
        FrameReader reader;
        reader.Append(bad);
        Frame f;
        EXPECT_EQ(reader.Next(f), FrameReader::State::Malformed);
    }
}

TEST(ChannelFrame, RepliesCarryAStatus) {
    FrameReader reader;
    reader.Append(channel::EncodeReply(channel::kAddFiles, -5));
    Frame f;
    ASSERT_EQ(reader.Next(f), FrameReader::State::Ready);
    EXPECT_EQ(f.type, channel::kAddFiles);
    EXPECT_EQ(channel::DecodeReplyStatus(f), -5);
    f.payload = "xy";
    EXPECT_FALSE(channel::DecodeReplyStatus(f).has_value());
}
