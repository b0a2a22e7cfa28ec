// The least a process in front of v2ray can do: each connection to a listening port is joined to
// its target port, every byte spliced through a pipe by a thread per direction, with no event
// loop, no handshake reading and no bounds. The benchmark measures it beside the stand-in, so
// that what any relay costs on the machine shows beside what the stand-in costs.
//   norvane_bare_relay LISTEN TARGET [LISTEN TARGET ...]   (ports on 127.0.0.1)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPipeSize = 1024 * 1024;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void sendAtOnce(int socket)
{
    const int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Until `from` ends or either side fails; then `to` is told no more comes.
void pass(int from, int to)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        ::fcntl(ends[1], F_SETPIPE_SZ, int(kPipeSize));
        for (;;) {
            ssize_t inPipe = ::splice(from, nullptr, ends[1], nullptr, kPipeSize, SPLICE_F_MOVE);
            if (inPipe < 0 && errno == EINTR)
                continue;
            if (inPipe <= 0)
                break;
            while (inPipe > 0) {
                const ssize_t sent = ::splice(ends[0], nullptr, to, nullptr, size_t(inPipe), SPLICE_F_MOVE);
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent <= 0)
                    break;
                inPipe -= sent;
            }
            if (inPipe > 0)
                break;
        }
        ::close(ends[0]);
        ::close(ends[1]);
    }
    ::shutdown(to, SHUT_WR);
}

void join(int client, int target)
{
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(target);
    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        sendAtOnce(client);
        sendAtOnce(upstream);
        std::thread up(pass, client, upstream);
        pass(upstream, client);
        up.join();
    }
    if (upstream >= 0)
        ::close(upstream);
    ::close(client);
}

int listenOn(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, SOMAXCONN) != 0) {
        std::fprintf(stderr, "bare relay: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        std::exit(1);
    }
    return listener;
}

void serve(int listener, int target)
{
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            std::thread(join, client, target).detach();
        else if (errno != EINTR && errno != ECONNABORTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int port(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value < 65536 ? int(value) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::pair<int, int>> routes;
    for (int i = 1; i + 1 < argc; i += 2)
        routes.emplace_back(port(argv[i]), port(argv[i + 1]));
    if (argc < 3 || argc % 2 == 0) {
        std::fputs("usage: norvane_bare_relay LISTEN TARGET [LISTEN TARGET ...]\n", stderr);
        return 2;
    }
    for (const auto &[listen, target] : routes) {
        if (listen == 0 || target == 0) {
            std::fputs("bare relay: ports are numbers from 1 to 65535\n", stderr);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<int> listeners;
    for (const auto &route : routes)
        listeners.push_back(listenOn(route.first));
    std::vector<std::thread> servers;
    for (size_t i = 0; i < routes.size(); ++i)
        servers.emplace_back(serve, listeners[i], routes[i].second);
    for (std::thread &server : servers)
        server.join();
}
