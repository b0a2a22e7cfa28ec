/*
 * Binds a TCP socket to loopback port 0 to get a free number, then checks that UDP can bind the
 * same number. Both sockets are closed before returning, so the port is free only as of the check.
 */
#include "proxycore/FreeLoopbackPort.h"
#include "proxycore/LoopbackAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr int kAttempts = 20;

int boundSocket(int type, quint16 port)
{
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    sockaddr_in address = loopbackAddress(port);
    if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

quint16 FreeLoopbackPort::pick()
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int stream = boundSocket(SOCK_STREAM, 0);
        // Failing to create or bind the TCP socket returns 0 at once rather than retrying.
        if (stream < 0)
            return 0;
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const bool named = ::getsockname(stream, reinterpret_cast<sockaddr *>(&address), &size) == 0;
        const quint16 port = named ? ntohs(address.sin_port) : 0;
        // If the UDP bind fails because the number is taken for UDP, the loop tries a fresh TCP
        // port, up to kAttempts times.
        const int datagrams = port != 0 ? boundSocket(SOCK_DGRAM, port) : -1;
        ::close(stream);
        if (datagrams >= 0) {
            ::close(datagrams);
            return port;
        }
    }
    return 0;
}

} // namespace Norvane::Platform
