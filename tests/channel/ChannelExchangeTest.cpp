// One request and its reply over a socket pair, the other end played by a thread.
#include "channel/ChannelExchange.h"
#include "channel/ChannelFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs peer on the far end of a socket pair while Exchange runs on the near end.
std::optional<std::int32_t> ExchangeWith(const std::function<void(int)>& peer, int timeoutMs) {
    int ends[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::thread far([&] {
        peer(ends[1]);
        close(ends[1]);
    });
    const auto status = channel::Exchange(ends[0], channel::kAddFiles, "a\nb", timeoutMs);
    // Unblocks a peer still waiting to read.
    shutdown(ends[0], SHUT_RDWR);
    far.join();
    close(ends[0]);
    return status;
}

// Reads the whole request; false when it is not the one sent.
bool ReadRequest(int fd) {
    channel::FrameReader reader;
    channel::Frame frame;
    char buffer[64];
    while (reader.Next(frame) == channel::FrameReader::State::NeedMore) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        reader.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    return frame.type == channel::kAddFiles && frame.payload == "a\nb";
}

void Write(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

} // namespace

TEST(ChannelExchange, AnswersAreReadWhateverTheWaitAndNonsenseIsRefused) {
    struct Case {
        const char* what;
        std::function<void(int)> peer;
        int timeoutMs;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"the reply, in two pieces after a while, with no time limit",
         [](int fd) {
             ASSERT_TRUE(ReadRequest(fd));
             const std::string reply = channel::EncodeReply(channel::kAddFiles, 7);
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             Write(fd, reply.substr(0, 3));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             Write(fd, reply.substr(3));
         },
         -1, 7},
        {"a reply of another type",
         [](int fd) {
             ASSERT_TRUE(ReadRequest(fd));
             Write(fd, channel::EncodeReply(channel::kShowWindow, 0));
         },
         5000, std::nullopt},
        {"a hang-up before the reply is whole",
         [](int fd) {
             ASSERT_TRUE(ReadRequest(fd));
             Write(fd, channel::EncodeReply(channel::kAddFiles, 0).substr(0, 5));
         },
         5000, std::nullopt},
        {"no answer within the time limit",
         [](int fd) {
             ASSERT_TRUE(ReadRequest(fd));
             char byte = 0;
             EXPECT_LE(read(fd, &byte, 1), 0); // until the near end gives up
         },
         200, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchangeWith(c.peer, c.timeoutMs), c.expected) << c.what;
    }
}
