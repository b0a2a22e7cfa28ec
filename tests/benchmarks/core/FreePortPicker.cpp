/*
 * Finds a loopback port that is free for both TCP and UDP: the kernel picks a free TCP port, and
 * UDP is then bound to the same number to check it. Ports already handed out are kept in a set and
 * are never returned again.
 */
#include "FreePortPicker.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::CoreBenchmark {

namespace {

// A socket of `type` bound to 127.0.0.1:port (0: any free port), or -1.
int boundSocket(int type, std::uint16_t port)
{
    const int descriptor = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return descriptor;
    if (descriptor >= 0)
        ::close(descriptor);
    return -1;
}

} // namespace

std::uint16_t FreePortPicker::pick()
{
    // At most 50 tries; a port already given or taken for UDP costs one try, and 0 comes back when
    // every try fails.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int stream = boundSocket(SOCK_STREAM, 0);
        if (stream < 0)
            return 0;
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const std::uint16_t port = ::getsockname(stream, reinterpret_cast<sockaddr *>(&address), &size) == 0
            ? ntohs(address.sin_port)
            : 0;
        // Both sockets are closed before returning, so the port is only known to be free at this
        // moment; the set keeps it from being handed out twice.
        const int datagrams = port != 0 && m_given.count(port) == 0 ? boundSocket(SOCK_DGRAM, port) : -1;
        ::close(stream);
        if (datagrams >= 0) {
            ::close(datagrams);
            m_given.insert(port);
            return port;
        }
    }
    return 0;
}

} // namespace Norvane::CoreBenchmark
