#include "proxycore/ProxyFront.h"

#include <QFile>
#include <QHostAddress>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

constexpr int kMaxConnections = 256;
constexpr int kV2RayStartMs = 10000;
constexpr int kV2RayProbeMs = 20;

struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t size = 0;
};

SocketAddress socketAddress(const QString &host, quint16 port)
{
    SocketAddress result;
    const QHostAddress address(host);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *ip6 = reinterpret_cast<sockaddr_in6 *>(&result.storage);
        ip6->sin6_family = AF_INET6;
        ip6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&ip6->sin6_addr, bytes.c, sizeof bytes.c);
        result.size = sizeof *ip6;
    } else {
        auto *ip4 = reinterpret_cast<sockaddr_in *>(&result.storage);
        ip4->sin_family = AF_INET;
        ip4->sin_port = htons(port);
        ip4->sin_addr.s_addr = htonl(address.toIPv4Address());
        result.size = sizeof *ip4;
    }
    return result;
}

QString listenError(const FrontedPort &port, int type, const char *call)
{
    QString reason = QString::fromLocal8Bit(std::strerror(errno));
    reason[0] = reason[0].toLower();
    return QStringLiteral("failed to listen %1 on %2:%3 > %4: %5")
        .arg(type == SOCK_STREAM ? QStringLiteral("TCP") : QStringLiteral("UDP"), port.listen)
        .arg(port.port)
        .arg(QLatin1String(call), reason);
}

// A bound socket, or -1 with `error` set in v2ray's words.
int boundSocket(const FrontedPort &port, int type, QString *error)
{
    const SocketAddress address = socketAddress(port.listen, port.port);
    const int socket = ::socket(address.storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Connections of an earlier run still closing must not keep the port; a listener still does.
    const bool bound = socket >= 0
        && (type != SOCK_STREAM || ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0)
        && ::bind(socket, reinterpret_cast<const sockaddr *>(&address.storage), address.size) == 0;
    if (bound)
        return socket;
    *error = listenError(port, type, "bind");
    if (socket >= 0)
        ::close(socket);
    return -1;
}

// Whether something listens on 127.0.0.1:port, read from the kernel's socket table rather
// than by connecting: a connection would reach v2ray as a request and land in its log.
bool listensOnLoopback(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "sl local_address rem_address st ...": the address's bytes as one hex number, the port.
    const QByteArray local = QByteArray::number(quint32(htonl(INADDR_LOOPBACK)), 16).toUpper().rightJustified(8, '0')
        + ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    // A file of /proc tells no size, so it is read to its end rather than tested for it.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

ProxyFront::ProxyFront() = default;

ProxyFront::~ProxyFront()
{
    for (const Listener &listener : m_listeners)
        ::close(listener.socket);
}

bool ProxyFront::bind(const QList<FrontedPort> &ports, QString *error)
{
    for (const FrontedPort &port : ports) {
        const int listener = boundSocket(port, SOCK_STREAM, error);
        if (listener < 0)
            return false;
        m_listeners.push_back({listener, port});
        if (!port.isMixed()) {
            const int datagrams = boundSocket(port, SOCK_DGRAM, error);
            if (datagrams < 0)
                return false;
            m_relays.push_back(std::make_unique<DatagramRelay>(datagrams, port.forwardPort));
        }
    }
    return true;
}

std::optional<ProxyFront::End> ProxyFront::waitUntilV2RayServes(int v2ray, int watcher, QString *error) const
{
    std::vector<quint16> inbounds;
    for (const Listener &listener : m_listeners)
        inbounds.insert(inbounds.end(), {listener.port.socksPort, listener.port.httpPort, listener.port.forwardPort});
    for (int waited = 0; waited < kV2RayStartMs; waited += kV2RayProbeMs) {
        pollfd ends[] = {{v2ray, POLLIN, 0}, {watcher, POLLIN, 0}};
        if (::poll(ends, 2, kV2RayProbeMs) > 0)
            return ends[0].revents != 0 ? End::V2Ray : End::Watcher;
        while (!inbounds.empty() && (inbounds.back() == 0 || listensOnLoopback(inbounds.back())))
            inbounds.pop_back();
        if (inbounds.empty())
            return std::nullopt;
    }
    *error = QStringLiteral("v2ray did not serve its inbounds within %1 ms").arg(kV2RayStartMs);
    return End::NotServed;
}

bool ProxyFront::listen(QString *error)
{
    for (const Listener &listener : m_listeners) {
        if (::listen(listener.socket, SOMAXCONN) != 0) {
            *error = listenError(listener.port, SOCK_STREAM, "listen");
            return false;
        }
    }
    return true;
}

ProxyFront::End ProxyFront::run(int v2ray, int watcher, QString *error)
{
    if (const std::optional<End> end = waitUntilV2RayServes(v2ray, watcher, error))
        return *end;
    if (!listen(error))
        return End::NotServed;
    std::vector<pollfd> entries;
    for (;;) {
        entries.clear();
        entries.push_back({v2ray, POLLIN, 0});
        entries.push_back({watcher, POLLIN, 0});
        for (const Listener &listener : m_listeners)
            entries.push_back({listener.socket, POLLIN, 0});
        std::vector<size_t> relayStarts;
        int timeout = -1;
        for (const auto &relay : m_relays) {
            relayStarts.push_back(entries.size());
            relay->addPollEntries(&entries);
            const int expiry = relay->msUntilNextExpiry();
            if (expiry >= 0 && (timeout < 0 || expiry < timeout))
                timeout = expiry;
        }
        if (::poll(entries.data(), entries.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            // Nothing can be served any more; ending with the watcher ends v2ray too.
            return End::Watcher;
        }
        if (entries[0].revents != 0)
            return End::V2Ray;
        if (entries[1].revents != 0)
            return End::Watcher;
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            if (entries[2 + i].revents & POLLIN)
                accept(m_listeners[i]);
        }
        for (size_t i = 0; i < m_relays.size(); ++i)
            m_relays[i]->handle(&entries[relayStarts[i]]);
    }
}

void ProxyFront::accept(const Listener &listener)
{
    for (;;) {
        const int client = ::accept4(listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        if (m_active.load() >= kMaxConnections) {
            ::close(client);
            if (!m_refusing)
                std::fprintf(stderr, "note: %d connections are open; closing further ones until one ends\n",
                             kMaxConnections);
            m_refusing = true;
            continue;
        }
        m_refusing = false;
        m_active.fetch_add(1);
        SplicedConnection::start(client, listener.port, m_limits, &m_active);
    }
}

} // namespace Norvane::Platform
