#include "HeadBound.h"

#include "LoopbackSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <string_view>
#include <thread>

namespace Norvane::CoreBenchmark {

namespace {

constexpr size_t kBoundBytes = 64 * 1024;
constexpr size_t kCapBytes = size_t(128) << 20;
// How long a close is waited for, from the start and again from the first 64 KiB.
constexpr std::chrono::seconds kCloseLimit(12);
const std::string kStart = "GET http://x.test/ HTTP/1.1\r\nX-Pad: ";

double mib(size_t bytes)
{
    return double(bytes) / (1024 * 1024);
}

// Sends the endless head until the peer closes or resets the connection: when it was seen, or
// nothing when it was not within the limits. `sent` counts the head's bytes taken.
std::optional<Clock::time_point> sendUntilClosed(int descriptor, size_t *sent, Clock::time_point *bounded)
{
    const std::string pad(1 << 20, 'a');
    Deadline deadline(kCloseLimit);
    char answer[4096];
    for (;;) {
        const bool sending = *sent < kCapBytes;
        pollfd entry{descriptor, short(POLLIN | (sending ? POLLOUT : 0)), 0};
        const int ready = ::poll(&entry, 1, deadline.msLeft());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
            // An answer (an error page) is read and dropped; the end of the stream is the close.
            const ssize_t count = ::recv(descriptor, answer, sizeof answer, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return Clock::now();
        }
        if (!sending || !(entry.revents & POLLOUT))
            continue;
        const std::string_view piece = *sent < kStart.size()
            ? std::string_view(kStart).substr(*sent)
            : std::string_view(pad).substr(0, std::min(pad.size(), kCapBytes - *sent));
        const ssize_t count = ::send(descriptor, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return Clock::now();
        const bool wasBelow = *sent < kBoundBytes;
        *sent += size_t(std::max<ssize_t>(count, 0));
        if (wasBelow && *sent >= kBoundBytes) {
            *bounded = Clock::now();
            deadline = Deadline(kCloseLimit);
        }
    }
}

} // namespace

void HeadBound::measure(const ProxySide &side, SideFigures *figures) const
{
    std::fprintf(stderr, "  endless request head to %s\n", side.name.c_str());
    const ProcessProbe v2ray(side.v2ray);
    const double residentBefore = v2ray.residentMiB();
    std::string error;
    LoopbackSocket socket = LoopbackSocket::connect(side.httpPort, Deadline(std::chrono::seconds(2)), &error);
    if (!socket.isValid()) {
        figures->headCloseSeconds = figures->v2rayGrowthMiB = Figure::failed("connect: " + error);
        return;
    }
    size_t sent = 0;
    Clock::time_point bounded = Clock::now();
    const std::optional<Clock::time_point> closed = sendUntilClosed(socket.descriptor(), &sent, &bounded);
    figures->headSentMiB = mib(sent);
    if (!closed)
        figures->headCloseSeconds = Figure::failed("not closed within " + std::to_string(kCloseLimit.count()) + " s");
    else if (sent < kBoundBytes)
        figures->headCloseSeconds = Figure::of(0); // closed before the head reached the bound
    else
        figures->headCloseSeconds = Figure::of(std::chrono::duration<double>(*closed - bounded).count());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double residentAfter = v2ray.residentMiB();
    figures->v2rayGrowthMiB = residentBefore >= 0 && residentAfter >= 0 ? Figure::of(residentAfter - residentBefore)
                                                                       : Figure::failed("v2ray has ended");
}

} // namespace Norvane::CoreBenchmark
