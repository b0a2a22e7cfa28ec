/*
 * Runs a loopback origin that answers each "SEND <count>\n" line with that many bytes. start opens
 * the listener and launches an acceptor thread. Each accepted connection gets its own sender
 * thread, kept in m_senders, which reads requests and writes the bytes in 256 KiB chunks until the
 * peer stops asking. The destructor shuts the listener down to end the acceptor, then joins every
 * sender.
 */
#include "BulkSource.h"

#include <cerrno>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Norvane::CoreBenchmark {

namespace {

// A client that stops reading or asking lets its sender go after this long.
constexpr timeval kStall{10, 0};

// Reads one byte at a time so that nothing past the newline is consumed. "SEND 67108864\n" gives
// 67108864. The result is 0 when the line passes 64 bytes, lacks the prefix, or the peer closes or
// times out, and 0 ends the sender.
std::uint64_t requestedBytes(int connection)
{
    std::string line;
    char byte;
    while (line.size() < 64 && ::recv(connection, &byte, 1, 0) == 1) {
        if (byte == '\n')
            return line.compare(0, 5, "SEND ") == 0 ? std::strtoull(line.c_str() + 5, nullptr, 10) : 0;
        line += byte;
    }
    return 0;
}

void send(int connection)
{
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &kStall, sizeof kStall);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &kStall, sizeof kStall);
    // When less than a chunk is left, only the chunk's first bytes are sent.
    const std::string chunk(256 * 1024, 'b');
    // Once it has all it asked for, a connection may ask again.
    for (std::uint64_t left = requestedBytes(connection); left > 0; left = requestedBytes(connection)) {
        while (left > 0) {
            const size_t size = left < chunk.size() ? size_t(left) : chunk.size();
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
            const ssize_t count = ::send(connection, chunk.data(), size, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            // Zero or an error, including the 10 s send timeout, gives up on the connection.
            if (count <= 0) {
                ::close(connection);
                return;
            }
            left -= std::uint64_t(count);
        }
    }
    ::close(connection);
}

} // namespace

BulkSource::~BulkSource()
{
    if (m_acceptor.joinable()) {
        // Shutting the listener down makes accept4 fail, so acceptAll returns. The senders are
        // joined only afterwards, once m_senders can no longer grow.
        m_listener.shutDown();
        m_acceptor.join();
    }
    for (std::thread &sender : m_senders)
        sender.join();
}

bool BulkSource::start(std::string *error)
{
    if (!m_listener.listen(false, error))
        return false;
    m_acceptor = std::thread([this] { acceptAll(); });
    return true;
}

std::string BulkSource::request(std::uint64_t bytes)
{
    return "SEND " + std::to_string(bytes) + "\n";
}

void BulkSource::acceptAll()
{
    for (;;) {
        // Any accept error other than EINTR or ECONNABORTED ends the acceptor.
        const int connection = ::accept4(m_listener.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        m_senders.emplace_back(send, connection);
    }
}

} // namespace Norvane::CoreBenchmark
