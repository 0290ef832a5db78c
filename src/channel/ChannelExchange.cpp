#include "channel/ChannelExchange.h"

#include "channel/ChannelFrame.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace channel {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events; false when the deadline passes first or the wait
// fails. No deadline (timeoutMs < 0) waits as long as it takes.
bool WaitFor(int fd, short events, Clock::time_point start, int timeoutMs) {
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (spent >= timeoutMs) {
                return false;
            }
            wait = static_cast<int>(timeoutMs - spent);
        }
        pollfd one{fd, events, 0};
        const int ready = poll(&one, 1, wait);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool Again() {
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

std::optional<std::int32_t> Exchange(int fd, std::uint32_t type, std::string_view payload,
                                     int timeoutMs) {
    const Clock::time_point start = Clock::now();
    const std::string request = Encode(type, payload);
    std::size_t written = 0;
    while (written < request.size()) {
        const ssize_t sent = send(fd, request.data() + written, request.size() - written,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
        } else if (sent == 0 || !Again()) {
            return std::nullopt;
        } else if (errno != EINTR && !WaitFor(fd, POLLOUT, start, timeoutMs)) {
            return std::nullopt;
        }
    }
    FrameReader reader;
    Frame frame;
    char buffer[4096];
    for (;;) {
        switch (reader.Next(frame)) {
        case FrameReader::State::Ready:
            return frame.type == type ? DecodeReplyStatus(frame) : std::nullopt;
        case FrameReader::State::Malformed:
            return std::nullopt;
        case FrameReader::State::NeedMore:
            break;
        }
        if (!WaitFor(fd, POLLIN, start, timeoutMs)) {
            return std::nullopt;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && !Again())) {
            return std::nullopt; // hung up before the whole reply
        }
        if (got > 0) {
            reader.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }
}

} // namespace channel
