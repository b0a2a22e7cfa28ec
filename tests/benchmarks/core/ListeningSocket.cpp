#include "ListeningSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::CoreBenchmark {

ListeningSocket::~ListeningSocket()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

bool ListeningSocket::listen(bool nonBlocking, std::string *error)
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname fills the same address with the port bind chose, so m_port is only valid after a
    // true return.
    if (m_descriptor < 0 || ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::listen(m_descriptor, SOMAXCONN) != 0
        || ::getsockname(m_descriptor, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        *error = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        return false;
    }
    m_port = ntohs(address.sin_port);
    return true;
}

void ListeningSocket::shutDown()
{
    ::shutdown(m_descriptor, SHUT_RDWR);
}

} // namespace Norvane::CoreBenchmark
