/*
 * Serves the benchmark's origin on one thread with epoll: start() registers the listener and an
 * eventfd stop signal, and serve() waits on those and on every accepted connection. Each readable
 * connection has its bytes appended to a per-connection buffer and gets one reply per complete
 * request head, so heads may arrive split or pipelined. A connection that ends, errs or stalls on
 * a write is removed from epoll and closed. The destructor wakes the thread through the eventfd
 * and joins it before closing what is left, so the map is only touched by one thread at a time.
 */
#include "HttpOrigin.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::CoreBenchmark {

namespace {

const std::string kBody = "answered by the loopback origin\n";
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
    + std::to_string(kBody.size()) + "\r\n\r\n";

// A small write to a client that reads; a stalled one is given a second, then dropped.
bool sendAll(int connection, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t count = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += size_t(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Only reached when send would block: waits at most a second for room, and a zero count,
        // any other error or no room in time ends the connection.
        pollfd entry{connection, POLLOUT, 0};
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&entry, 1, 1000) <= 0)
            return false;
    }
    return true;
}

} // namespace

HttpOrigin::~HttpOrigin()
{
    if (m_thread.joinable()) {
        // Any write makes the eventfd readable, which serve() takes as the signal to return;
        // joining first keeps the thread from using descriptors the loop below closes.
        const std::uint64_t one = 1;
        (void)!::write(m_stop, &one, sizeof one);
        m_thread.join();
    }
    for (const auto &entry : m_received)
        ::close(entry.first);
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_poller >= 0)
        ::close(m_poller);
}

bool HttpOrigin::start(std::string *error)
{
    if (!m_listener.listen(true, error))
        return false;
    m_poller = ::epoll_create1(EPOLL_CLOEXEC);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    epoll_event listener{EPOLLIN, {}};
    listener.data.fd = m_listener.descriptor();
    epoll_event stop{EPOLLIN, {}};
    stop.data.fd = m_stop;
    // Whatever was created before a failure here is closed by the destructor, since m_poller and
    // m_stop are only closed when not -1.
    if (m_poller < 0 || m_stop < 0 || ::epoll_ctl(m_poller, EPOLL_CTL_ADD, m_listener.descriptor(), &listener) != 0
        || ::epoll_ctl(m_poller, EPOLL_CTL_ADD, m_stop, &stop) != 0) {
        *error = std::string("cannot start the HTTP origin: ") + std::strerror(errno);
        return false;
    }
    // The thread starts only after both registrations and uses this object until the destructor
    // joins it.
    m_thread = std::thread([this] { serve(); });
    return true;
}

void HttpOrigin::serve()
{
    epoll_event events[256];
    for (;;) {
        // No timeout: the thread sleeps until a connection, data or the stop signal arrives.
        const int count = ::epoll_wait(m_poller, events, 256, -1);
        if (count < 0 && errno != EINTR)
            return;
        for (int i = 0; i < count; ++i) {
            const int descriptor = events[i].data.fd;
            // The stop signal ends the loop at once, even with other events of this batch left
            // unhandled.
            if (descriptor == m_stop)
                return;
            if (descriptor == m_listener.descriptor())
                acceptAll();
            else if (!answer(descriptor))
                drop(descriptor);
        }
    }
}

void HttpOrigin::acceptAll()
{
    for (;;) {
        // Takes every pending connection in one wakeup; the listener is non-blocking, so the call
        // fails once none is left.
        const int connection = ::accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0)
            return;
        const int one = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // EPOLLRDHUP also wakes the thread when the peer closes, and answer() then sees the
        // zero-length read and drops the connection.
        epoll_event event{EPOLLIN | EPOLLRDHUP, {}};
        event.data.fd = connection;
        if (::epoll_ctl(m_poller, EPOLL_CTL_ADD, connection, &event) != 0) {
            ::close(connection);
            continue;
        }
        // Creates the empty buffer now, so the destructor closes this descriptor even if the
        // client never sends.
        m_received[connection];
    }
}

bool HttpOrigin::answer(int connection)
{
    std::string &received = m_received[connection];
    char buffer[16 * 1024];
    for (;;) {
        // Drains what has arrived; a zero read means the peer closed, and any error other than
        // would-block or an interruption ends the connection.
        const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count > 0) {
            received.append(buffer, size_t(count));
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (errno != EINTR)
            break;
    }
    size_t end;
    // One reply per complete head, e.g. two pipelined heads in one read get two replies, while a
    // partial head stays buffered until the rest arrives; request bodies are not read, so bytes
    // after a head count as the next request.
    while ((end = received.find("\r\n\r\n")) != std::string::npos) {
        received.erase(0, end + 4);
        if (!sendAll(connection, kHead) || !sendAll(connection, kBody))
            return false;
    }
    return true;
}

void HttpOrigin::drop(int connection)
{
    ::epoll_ctl(m_poller, EPOLL_CTL_DEL, connection, nullptr);
    ::close(connection);
    // Dropping the buffer keeps a reused descriptor number from inheriting old bytes.
    m_received.erase(connection);
}

} // namespace Norvane::CoreBenchmark
