/*
 * Wraps a non-blocking loopback TCP client descriptor with I/O that is bounded by a Deadline:
 * every place that would block goes through waitFor, which polls for the deadline's remaining
 * milliseconds. Received bytes gather in m_pending, so receiveUntil can read past a delimiter and
 * leave the surplus for the next receiveUntil, receiveExactly or discard on the same socket. The
 * object owns its descriptor: moves hand it over and leave the source at -1, and close or
 * destruction closes it and drops pending bytes.
 */
#include "LoopbackSocket.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Norvane::CoreBenchmark {

namespace {

std::string systemError(int number)
{
    std::string text = std::strerror(number);
    // The first letter is lowercased so the message reads inside a sentence, e.g. "connect:
    // connection refused".
    text[0] = char(std::tolower(text[0]));
    return text;
}

} // namespace

LoopbackSocket::LoopbackSocket(int descriptor)
    : m_descriptor(descriptor)
{
}

LoopbackSocket::LoopbackSocket(LoopbackSocket &&other) noexcept
    : m_descriptor(other.m_descriptor)
    , m_pending(std::move(other.m_pending))
{
    // The source no longer owns the descriptor, so its destructor leaves it open.
    other.m_descriptor = -1;
}

LoopbackSocket &LoopbackSocket::operator=(LoopbackSocket &&other) noexcept
{
    if (this != &other) {
        // Closes whatever this socket held before taking the other's descriptor.
        close();
        m_descriptor = other.m_descriptor;
        m_pending = std::move(other.m_pending);
        other.m_descriptor = -1;
    }
    return *this;
}

LoopbackSocket::~LoopbackSocket()
{
    close();
}

void LoopbackSocket::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_pending.clear();
}

LoopbackSocket LoopbackSocket::connect(std::uint16_t port, const Deadline &deadline, std::string *error)
{
    LoopbackSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isValid()) {
        *error = systemError(errno);
        // An empty socket with descriptor -1 signals failure, with the reason in *error.
        return {};
    }
    // A client's small writes leave at once, as an interactive client's do.
    const int one = 1;
    ::setsockopt(socket.m_descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A loopback connect may finish at once; otherwise EINPROGRESS means it completes in the
    // background.
    if (::connect(socket.m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return socket;
    if (errno != EINPROGRESS) {
        *error = systemError(errno);
        return {};
    }
    // Writability means the connect has finished, whether or not it succeeded; SO_ERROR tells
    // which.
    if (!socket.waitFor(POLLOUT, deadline, error))
        return {};
    int failure = 0;
    socklen_t size = sizeof failure;
    if (::getsockopt(socket.m_descriptor, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
        *error = systemError(failure != 0 ? failure : errno);
        return {};
    }
    return socket;
}

bool LoopbackSocket::waitFor(short events, const Deadline &deadline, std::string *error) const
{
    for (;;) {
        pollfd entry{m_descriptor, events, 0};
        // msLeft is 0 once the deadline has passed, so poll then checks once without waiting.
        const int ready = ::poll(&entry, 1, deadline.msLeft());
        if (ready > 0)
            return true; // an error or hang-up shows in the call that follows
        if (ready == 0) {
            *error = "timed out";
            return false;
        }
        if (errno != EINTR) {
            *error = systemError(errno);
            return false;
        }
    }
}

bool LoopbackSocket::sendAll(std::string_view data, const Deadline &deadline, std::string *error)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal.
        const ssize_t count = ::send(m_descriptor, data.data(), data.size(), MSG_NOSIGNAL);
        if (count > 0) {
            data.remove_prefix(size_t(count));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = systemError(errno);
            return false;
        }
        if (!waitFor(POLLOUT, deadline, error))
            return false;
    }
    return true;
}

size_t LoopbackSocket::receiveSome(char *buffer, size_t size, const Deadline &deadline, std::string *error)
{
    for (;;) {
        const ssize_t count = ::recv(m_descriptor, buffer, size, 0);
        if (count > 0)
            return size_t(count);
        if (count == 0) {
            *error = "closed";
            return 0;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *error = systemError(errno);
            return 0;
        }
        if (!waitFor(POLLIN, deadline, error))
            return 0;
    }
}

bool LoopbackSocket::fill(const Deadline &deadline, std::string *error)
{
    char buffer[16 * 1024];
    // receiveSome returns 0 on close, error or timeout with *error set, so fill then fails and
    // appends nothing.
    const size_t count = receiveSome(buffer, sizeof buffer, deadline, error);
    m_pending.append(buffer, count);
    return count > 0;
}

bool LoopbackSocket::receiveUntil(std::string_view delimiter, std::string *received, const Deadline &deadline,
                                  std::string *error)
{
    size_t found;
    // The whole pending buffer is searched on each pass, so a delimiter split across two reads is
    // still found.
    while ((found = m_pending.find(delimiter)) == std::string::npos) {
        if (!fill(deadline, error))
            return false;
    }
    const size_t end = found + delimiter.size();
    // E.g. with pending "HTTP/1.1 200 OK\r\n\r\nbody" and CRLFCRLF as the delimiter, the head with
    // its delimiter is returned and "body" stays pending.
    received->assign(m_pending, 0, end);
    m_pending.erase(0, end);
    return true;
}

bool LoopbackSocket::receiveExactly(size_t size, std::string *received, const Deadline &deadline, std::string *error)
{
    while (m_pending.size() < size) {
        if (!fill(deadline, error))
            return false;
    }
    received->assign(m_pending, 0, size);
    m_pending.erase(0, size);
    return true;
}

bool LoopbackSocket::discard(std::uint64_t size, int idleMs, const Deadline &deadline, std::string *error)
{
    // Pending bytes are used up first, e.g. discarding 10 MiB with 3 KiB pending leaves 10 MiB
    // minus 3 KiB to read from the socket.
    const size_t held = size_t(std::min<std::uint64_t>(size, m_pending.size()));
    m_pending.erase(0, held);
    size -= held;
    std::vector<char> buffer(256 * 1024);
    while (size > 0) {
        // Each read waits at most idleMs, or less if the overall deadline comes sooner, so a
        // sender that pauses longer than idleMs fails the discard even with time left.
        const Deadline wait(std::chrono::milliseconds(std::min(idleMs, deadline.msLeft())));
        // Reads no more than what remains, so bytes after the discarded stretch stay in the kernel
        // for later reads.
        const size_t count = receiveSome(buffer.data(), size_t(std::min<std::uint64_t>(size, buffer.size())), wait, error);
        if (count == 0)
            return false;
        size -= count;
    }
    return true;
}

bool LoopbackSocket::peerHasClosed() const
{
    pollfd entry{m_descriptor, POLLIN, 0};
    // A zero timeout only checks whether something is readable now; when nothing is, the peer is
    // taken as still open.
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char byte;
    // Peeking leaves any data in the socket; a zero read is an orderly close, and an error such as
    // a reset counts as closed too.
    const ssize_t count = ::recv(m_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace Norvane::CoreBenchmark
