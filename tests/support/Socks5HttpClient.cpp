/*
 * Opens a SOCKS5 connection in two exchanges: a greeting offering only "no authentication", then a
 * connect request. It reads the whole variable-length connect reply and sends the GET through the
 * tunnel with HttpAnswer::exchange.
 */
#include "support/Socks5HttpClient.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace {

bool waitForBytes(QTcpSocket &socket, qint64 count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return socket.bytesAvailable() >= count; }, timeoutMs);
}

QByteArray connectRequest(const QString &host, quint16 port)
{
    // Version 5, the connect command and a reserved zero byte, then the address type and the
    // address.
    QByteArray request("\x05\x01\x00", 3);
    const QHostAddress address(host);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 ip = address.toIPv4Address();
        request += '\x01';
        for (int shift : {24, 16, 8, 0})
            request += char((ip >> shift) & 0xff);
    } else {
        const QByteArray name = host.toUtf8();
        request += '\x03';
        // One length byte goes ahead of the name.
        request += char(name.size());
        request += name;
    }
    request += char(port >> 8);
    request += char(port & 0xff);
    return request;
}

} // namespace

Socks5HttpClient::Result Socks5HttpClient::get(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {{}, QStringLiteral("cannot connect to the proxy: %1").arg(socket.errorString())};

    socket.write(QByteArray("\x05\x01\x00", 3));
    // The reply must be version 5 choosing method 0, no authentication.
    if (!waitForBytes(socket, 2, timeoutMs) || socket.read(2) != QByteArray("\x05\x00", 2))
        return {{}, QStringLiteral("the proxy refused the greeting without authentication")};

    socket.write(connectRequest(host, port));
    if (!waitForBytes(socket, 5, timeoutMs))
        return {{}, QStringLiteral("the proxy did not answer the connect request")};
    // Peeked, not read, so the whole reply can be read at once after its size is known from the
    // fourth and fifth bytes.
    const QByteArray head = socket.peek(5);
    if (head[1] != '\0')
        return {{}, QStringLiteral("the proxy refused the connect request with code %1").arg(int(head[1]))};
    // Four head bytes, the bound address and two port bytes: IPv4 is 4+4+2 = 10, IPv6 is 4+16+2 =
    // 22, and a name is 4+1+length+2.
    const qint64 replySize = head[3] == '\x01' ? 10 : head[3] == '\x04' ? 22 : 7 + quint8(head[4]);
    if (!waitForBytes(socket, replySize, timeoutMs))
        return {{}, QStringLiteral("the proxy's connect reply is cut short")};
    // Dropped, so the answer read next starts with the server's bytes.
    socket.read(replySize);

    return HttpAnswer::exchange(socket, "/", host, port, timeoutMs);
}
