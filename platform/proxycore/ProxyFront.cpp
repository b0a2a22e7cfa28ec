/*
 * Serves the document's ports on one epoll loop. bind takes every TCP port, plus a UDP socket for
 * each port that is not mixed, before the ports are served. run first polls until v2ray listens on
 * all its loopback inbounds. It then creates the loop, registers the two process descriptors and
 * the datagram relays, starts listening, and turns the loop until a process ends. Each accepted
 * connection becomes a SplicedConnection owned by m_connections under a rising sequence number,
 * and stays in m_inHandshake until handshakeDone or ended. When descriptors run out, the oldest
 * connection still in its handshake is closed, or else a kept /dev/null descriptor is spent to
 * accept and close the newcomer, or else accepting rests for 100 ms.
 */
#include "proxycore/ProxyFront.h"

#include <QFile>
#include <QHostAddress>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Norvane::Platform {

namespace {

// With 20 ms probes this allows at most 500 rounds, each a poll plus a read of the kernel's socket
// table.
constexpr int kV2RayStartMs = 10000;
constexpr int kV2RayProbeMs = 20;
// Bounds the accepts taken on one wake, so a flood on one port does not hold the single-threaded
// loop from other connections.
constexpr int kAcceptsPerWake = 64;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// The storage is large enough for either family, and size is the length that bind must be given
// for the family actually filled in.
struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t size = 0;
};

// A host that Qt reads as IPv6 gives a sockaddr_in6, and any other host is filled in as IPv4, with
// both the port and the address converted to network byte order.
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
    // Non-blocking because accept runs until EAGAIN. Close-on-exec so that no program this process
    // executes inherits the port.
    const int socket = ::socket(address.storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Connections of an earlier run still closing must not keep the port; a listener still does.
    const bool bound = socket >= 0
        && (type != SOCK_STREAM || ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0)
        && ::bind(socket, reinterpret_cast<const sockaddr *>(&address.storage), address.size) == 0;
    if (bound)
        return socket;
    *error = listenError(port, type, "bind");
    // On any failed step the half-made socket is closed, so the caller owns nothing when it gets
    // -1.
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
        // Example on a little-endian host: port 1080 is looked for as "0100007F:0438". The fourth
        // field "0A" is the kernel's listening state, and the header line never matches because
        // its second field is a column name.
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

// The scratch buffer is as large as the longest HTTP head, and passRequestText peeks at most that
// many bytes into it.
ProxyFront::ProxyFront()
    : m_scratch(HttpRequestStream::kMaxHeadBytes)
{
}

// Connections go first, while the loop and pipe pool they registered with still exist; each
// connection closes its own descriptors.
ProxyFront::~ProxyFront()
{
    m_connections.clear();
    for (const Listener &listener : m_listeners)
        ::close(listener.socket);
    if (m_spare >= 0)
        ::close(m_spare);
}

// When a port fails, the sockets already bound stay in m_listeners and m_relays and are closed by
// the destructor. A mixed port gets no UDP socket.
bool ProxyFront::bind(const QList<FrontedPort> &ports, QString *error)
{
    for (const FrontedPort &port : ports) {
        const int listener = boundSocket(port, SOCK_STREAM, error);
        if (listener < 0)
            return false;
        m_listeners.push_back({listener, port, {}});
        if (!port.isMixed()) {
            const int datagrams = boundSocket(port, SOCK_DGRAM, error);
            if (datagrams < 0)
                return false;
            m_relays.push_back(std::make_unique<DatagramRelay>(datagrams, port.forwardPort));
        }
    }
    return true;
}

// Readiness on either process descriptor is taken as that process ending, and v2ray is named when
// both are ready. Each listener contributes its SOCKS, HTTP and forwarding ports, and 0 marks a
// port it does not use.
std::optional<ProxyFront::End> ProxyFront::waitUntilV2RayServes(int v2ray, int watcher, QString *error) const
{
    std::vector<quint16> inbounds;
    for (const Listener &listener : m_listeners)
        inbounds.insert(inbounds.end(), {listener.port.socksPort, listener.port.httpPort, listener.port.forwardPort});
    for (int waited = 0; waited < kV2RayStartMs; waited += kV2RayProbeMs) {
        pollfd ends[] = {{v2ray, POLLIN, 0}, {watcher, POLLIN, 0}};
        if (::poll(ends, 2, kV2RayProbeMs) > 0)
            return ends[0].revents != 0 ? End::V2Ray : End::Watcher;
        // Ports are confirmed from the back and dropped once seen listening, so a round stops at
        // the first port not yet served, and confirmed ports are never read again.
        while (!inbounds.empty() && (inbounds.back() == 0 || listensOnLoopback(inbounds.back())))
            inbounds.pop_back();
        if (inbounds.empty())
            return std::nullopt;
    }
    *error = QStringLiteral("v2ray did not serve its inbounds within %1 ms").arg(kV2RayStartMs);
    return End::NotServed;
}

// The receiver captures a reference into m_listeners, so the vector must not grow after this or
// the reference would dangle.
bool ProxyFront::listen(QString *error)
{
    for (Listener &listener : m_listeners) {
        if (::listen(listener.socket, SOMAXCONN) != 0) {
            *error = listenError(listener.port, SOCK_STREAM, "listen");
            return false;
        }
        listener.receiver = [this, &listener](unsigned) { accept(listener); };
        if (!m_loop->add(listener.socket, EPOLLIN, &listener.receiver)) {
            *error = listenError(listener.port, SOCK_STREAM, "epoll_ctl");
            return false;
        }
    }
    return true;
}

bool ProxyFront::watch(int v2ray, int watcher, QString *error)
{
    m_v2rayEnded = [this](unsigned) { m_end = End::V2Ray; };
    // value_or keeps V2Ray when both descriptors fire in the same turn, since the v2ray end then
    // decides the exit.
    m_watcherEnded = [this](unsigned) { m_end = m_end.value_or(End::Watcher); };
    m_acceptPause = std::make_unique<EventLoop::Deadline>(*m_loop, [this] { resumeAccepting(); });
    // Kept for turning a connection away once the descriptors run out.
    m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    bool served = m_loop->isValid() && m_loop->add(v2ray, EPOLLIN, &m_v2rayEnded)
        && m_loop->add(watcher, EPOLLIN, &m_watcherEnded);
    for (const auto &relay : m_relays)
        served = served && relay->serve(*m_loop);
    if (!served)
        *error = QStringLiteral("cannot serve the ports: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return served;
}

ProxyFront::End ProxyFront::run(int v2ray, int watcher, QString *error)
{
    if (const std::optional<End> end = waitUntilV2RayServes(v2ray, watcher, error))
        return *end;
    // The loop exists only after v2ray serves, and until then no connection is accepted.
    m_loop = std::make_unique<EventLoop>();
    if (!watch(v2ray, watcher, error) || !listen(error))
        return End::NotServed;
    while (!m_end) {
        // Nothing can be served any more; ending with the watcher ends v2ray too.
        if (!m_loop->runOnce())
            return End::Watcher;
    }
    return *m_end;
}

// On EMFILE or ENFILE, room is made either by closing the oldest connection still in its handshake
// or by taking the waiting one and closing it. Either success retries the accept. Any other error
// than EAGAIN rests the ports.
void ProxyFront::accept(const Listener &listener)
{
    for (int n = 0; n < kAcceptsPerWake; ++n) {
        const int client = ::accept4(listener.socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && (freeDescriptor(nullptr) || turnAway(listener)))
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                pauseAccepting();
            return;
        }
        // Sequences rise, so ordering by key is ordering by arrival, and the first entry of
        // m_inHandshake is the oldest.
        const quint64 sequence = ++m_accepted;
        SplicedConnection::Owner &owner = *this;
        // The connection is stored before start, because start may close at once, and ended must
        // then find it in m_connections to erase it.
        auto connection = std::make_unique<SplicedConnection>(owner, sequence, client, listener.port);
        SplicedConnection *started = connection.get();
        m_connections.emplace(sequence, std::move(connection));
        m_inHandshake.emplace(sequence, started);
        started->start();
    }
}

// Takes the first entry in arrival order that is not `keep`, the connection asking for room. It
// returns right after close, because close erases that entry through ended and so invalidates this
// loop's iterator.
bool ProxyFront::freeDescriptor(const SplicedConnection *keep)
{
    for (const auto &[sequence, connection] : m_inHandshake) {
        if (connection != keep) {
            m_shortage.print(QStringLiteral("out of descriptors: closed the connection longest in its handshake "
                                            "to serve a new one"));
            connection->close();
            return true;
        }
    }
    return false;
}

// Once past its handshake, a connection is never closed to make room.
void ProxyFront::handshakeDone(SplicedConnection *connection)
{
    m_inHandshake.erase(connection->sequence());
}

// Closing the spare frees exactly one descriptor for the accept. The listener is non-blocking, so
// with nobody waiting the accept fails rather than waits. The spare is reopened either way, and
// true means one connection was taken and closed.
bool ProxyFront::turnAway(const Listener &listener)
{
    if (m_spare < 0)
        return false;
    ::close(m_spare);
    const int client = ::accept4(listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0)
        ::close(client);
    m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_shortage.print(QStringLiteral("out of descriptors: %1 connections are open, all past their handshake; "
                                    "closed a new one on %2:%3")
                         .arg(m_connections.size()).arg(listener.port.listen).arg(listener.port.port));
    return client >= 0;
}

// Accepting fails (the descriptors are exhausted and none could be freed, say): the ports rest
// for a moment rather than wake the loop without end.
void ProxyFront::pauseAccepting()
{
    // An existing pause keeps its deadline, so repeated failures do not extend it.
    if (m_acceptPause->isSet())
        return;
    // An event mask of 0 keeps each listener registered but stops it waking the loop until
    // resumeAccepting.
    for (Listener &listener : m_listeners)
        m_loop->modify(listener.socket, 0, &listener.receiver);
    m_acceptPause->set(EventLoop::Clock::now() + kAcceptPause);
}

void ProxyFront::resumeAccepting()
{
    for (Listener &listener : m_listeners)
        m_loop->modify(listener.socket, EPOLLIN, &listener.receiver);
}

// ended is called from the connection's own close, so the object is handed to the loop for later
// deletion rather than destroyed while its code still runs. An unknown sequence is ignored.
void ProxyFront::ended(SplicedConnection *connection)
{
    m_inHandshake.erase(connection->sequence());
    const auto found = m_connections.find(connection->sequence());
    if (found == m_connections.end())
        return;
    m_loop->deleteLater(std::move(found->second));
    m_connections.erase(found);
}

} // namespace Norvane::Platform
