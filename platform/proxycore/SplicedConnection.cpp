#include "proxycore/SplicedConnection.h"
#include "proxycore/LoopbackAddress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

using Clock = std::chrono::steady_clock;

bool makeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on one descriptor until the deadline; false on time-out or error.
bool waitFor(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

int connectToLoopback(quint16 port, Clock::time_point deadline)
{
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (upstream < 0)
        return -1;
    sockaddr_in address = loopbackAddress(port);
    if (::connect(upstream, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return upstream;
    int error = errno;
    if (error == EINPROGRESS && waitFor(upstream, POLLOUT, deadline)) {
        socklen_t size = sizeof error;
        if (::getsockopt(upstream, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return upstream;
    }
    ::close(upstream);
    return -1;
}

// Bytes on their way from one side to the other.
struct Flow
{
    Flow(int source, int destination)
        : from(source)
        , to(destination)
    {
    }

    int from;
    int to;
    char buffer[kBufferSize];
    size_t begin = 0;
    size_t end = 0;
    bool sourceEnded = false;
    bool finished = false; // everything delivered and the end passed on

    bool wantsToRead() const { return !finished && !sourceEnded && end < kBufferSize; }
    bool wantsToWrite() const { return !finished && end > begin; }

    // False when the connection must be given up; `fresh` points at what was read.
    bool read(const char **fresh = nullptr, size_t *freshSize = nullptr)
    {
        const ssize_t count = ::recv(from, buffer + end, kBufferSize - end, 0);
        if (count > 0 && fresh) {
            *fresh = buffer + end;
            *freshSize = size_t(count);
        }
        if (count > 0)
            end += size_t(count);
        else if (count == 0)
            sourceEnded = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        return true;
    }

    // False when the connection must be given up.
    bool write()
    {
        const ssize_t count = ::send(to, buffer + begin, end - begin, MSG_NOSIGNAL);
        if (count > 0)
            begin += size_t(count);
        else if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (begin == end)
            begin = end = 0;
        return true;
    }

    // The source's end is passed on once all its bytes are delivered, so a client that stops
    // sending still gets its answer.
    void finishIfDone()
    {
        if (finished || !sourceEnded || end > begin)
            return;
        ::shutdown(to, SHUT_WR);
        finished = true;
    }
};

// Whether the client has got through its proxy handshake: for SOCKS 4 the first answer, for
// SOCKS 5 the answer to its request (after the two bytes of the greeting's), for HTTP its whole
// request head. Until then the connection lives only until the deadline, since v2ray waits for
// a stalled handshake as long as for an idle connection.
class Handshake
{
public:
    Handshake(unsigned char firstByte, Clock::time_point deadline)
        : m_kind(firstByte == 4 ? Kind::Socks4 : firstByte == 5 ? Kind::Socks5 : Kind::Http)
        , m_deadline(deadline)
    {
    }
    // A forwarding port has no handshake.
    static Handshake none()
    {
        Handshake handshake(0, Clock::now());
        handshake.m_done = true;
        return handshake;
    }

    bool isDone() const { return m_done; }
    Clock::time_point deadline() const { return m_deadline; }

    void clientSent(const char *data, size_t size)
    {
        for (size_t i = 0; i < size && m_kind == Kind::Http && !m_done; ++i) {
            m_tail = (m_tail << 8) | quint8(data[i]);
            m_done = m_tail == 0x0d0a0d0a; // "\r\n\r\n"
        }
    }
    void clientReceived(size_t size)
    {
        m_answered += size;
        m_done = m_done || (m_kind == Kind::Socks4 && m_answered > 0) || (m_kind == Kind::Socks5 && m_answered > 2);
    }

private:
    enum class Kind { Socks4, Socks5, Http };
    Kind m_kind;
    Clock::time_point m_deadline;
    quint32 m_tail = 0;
    size_t m_answered = 0;
    bool m_done = false;
};

void splice(int client, int upstream, Handshake handshake, const SplicedConnection::Limits &limits)
{
    const auto upFlow = std::make_unique<Flow>(client, upstream);
    const auto downFlow = std::make_unique<Flow>(upstream, client);
    Flow &up = *upFlow;
    Flow &down = *downFlow;
    const int sides[2] = {client, upstream};
    Clock::time_point lastMoved = Clock::now();
    while (!up.finished || !down.finished) {
        short events[2] = {0, 0};
        if (up.wantsToRead())
            events[0] |= POLLIN;
        if (down.wantsToRead())
            events[1] |= POLLIN;
        if (up.wantsToWrite())
            events[1] |= POLLOUT;
        if (down.wantsToWrite())
            events[0] |= POLLOUT;
        // A side nothing is wanted of is left out, so its hang-up does not wake the loop.
        pollfd entries[2];
        for (int i = 0; i < 2; ++i)
            entries[i] = {events[i] != 0 ? sides[i] : -1, events[i], 0};
        int timeout = -1;
        if (up.finished || down.finished)
            timeout = remainingMs(lastMoved + std::chrono::milliseconds(limits.idleAfterHalfCloseMs));
        if (!handshake.isDone()) {
            const int handshakeLeft = remainingMs(handshake.deadline());
            timeout = timeout < 0 ? handshakeLeft : std::min(timeout, handshakeLeft);
        }
        const int ready = ::poll(entries, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        if ((entries[0].revents | entries[1].revents) & (POLLERR | POLLNVAL))
            return;
        lastMoved = Clock::now();
        const short readable = POLLIN | POLLHUP;
        const short writable = POLLOUT | POLLHUP;
        const char *sent = nullptr;
        size_t sentSize = 0;
        if ((entries[0].revents & readable) && (events[0] & POLLIN) && !up.read(&sent, &sentSize))
            return;
        handshake.clientSent(sent, sentSize);
        const char *answer = nullptr;
        size_t answerSize = 0;
        if ((entries[1].revents & readable) && (events[1] & POLLIN) && !down.read(&answer, &answerSize))
            return;
        handshake.clientReceived(answerSize);
        if ((entries[1].revents & writable) && (events[1] & POLLOUT) && !up.write())
            return;
        if ((entries[0].revents & writable) && (events[0] & POLLOUT) && !down.write())
            return;
        up.finishIfDone();
        down.finishIfDone();
    }
}

void serve(int client, const FrontedPort &port, const SplicedConnection::Limits &limits)
{
    const Clock::time_point accepted = Clock::now();
    const Clock::time_point handshakeDeadline = accepted + std::chrono::milliseconds(limits.handshakeWaitMs);
    if (!waitFor(client, POLLIN, handshakeDeadline))
        return;
    unsigned char first = 0;
    if (::recv(client, &first, 1, MSG_PEEK) != 1)
        return;
    const Handshake handshake = port.isMixed() ? Handshake(first, handshakeDeadline) : Handshake::none();
    const quint16 inbound = !port.isMixed() ? port.forwardPort : first == 4 || first == 5 ? port.socksPort : port.httpPort;
    const int upstream = connectToLoopback(inbound, Clock::now() + std::chrono::milliseconds(limits.connectWaitMs));
    if (upstream < 0)
        return;
    splice(client, upstream, handshake, limits);
    ::close(upstream);
}

} // namespace

void SplicedConnection::start(int client, const FrontedPort &port, const Limits &limits, std::atomic<int> *active)
{
    if (!makeNonBlocking(client)) {
        active->fetch_sub(1);
        ::close(client);
        return;
    }
    try {
        std::thread([client, port, limits, active] {
            serve(client, port, limits);
            // Counted out first: once the client sees the end, its place is free.
            active->fetch_sub(1);
            ::close(client);
        }).detach();
    } catch (const std::system_error &) {
        active->fetch_sub(1);
        ::close(client);
    }
}

} // namespace Norvane::Platform
