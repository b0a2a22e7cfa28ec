/*
 * Sends a SOCKS 4a connect request over a loopback socket and checks the eight-byte reply. It then
 * sends the GET through the opened connection with HttpAnswer::exchange.
 */
#include "support/Socks4aHttpClient.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

HttpAnswer Socks4aHttpClient::get(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {{}, QStringLiteral("cannot connect to the proxy: %1").arg(socket.errorString())};

    // Version 4, connect, the port, the address 0.0.0.1 that marks 4a, an empty user id, the name.
    QByteArray request("\x04\x01", 2);
    // Network order, high byte first: port 8080 goes as 0x1f, 0x90.
    request += char(port >> 8);
    request += char(port & 0xff);
    request += QByteArray("\x00\x00\x00\x01\x00", 5);
    request += host.toUtf8() + '\0';
    socket.write(request);
    if (!QTest::qWaitFor([&] { return socket.bytesAvailable() >= 8; }, timeoutMs))
        return {{}, QStringLiteral("the proxy did not answer the connect request")};
    const QByteArray reply = socket.read(8);
    // Status 90 grants the request under SOCKS 4; the reply's other bytes are read and dropped.
    if (reply[1] != char(90))
        return {{}, QStringLiteral("the proxy refused the connect request with code %1").arg(quint8(reply[1]))};
    return HttpAnswer::exchange(socket, "/", host, port, timeoutMs);
}
