/*
 * Opens a loopback connection to the proxy and either asks it for an absolute URL or first opens a
 * CONNECT tunnel. The GET and the answer's checks are then left to HttpAnswer::exchange on the
 * same socket. A failure comes back as an error with an empty body.
 */
#include "support/HttpProxyClient.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace {

bool connectToProxy(QTcpSocket &socket, quint16 proxyPort, int timeoutMs)
{
    socket.connectToHost(QHostAddress::LocalHost, proxyPort);
    // True only if the socket reaches the connected state within the timeout.
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

QByteArray authority(const QString &host, quint16 port)
{
    return host.toUtf8() + ':' + QByteArray::number(port);
}

} // namespace

HttpAnswer HttpProxyClient::get(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    if (!connectToProxy(socket, proxyPort, timeoutMs))
        return {{}, QStringLiteral("cannot connect to the proxy: %1").arg(socket.errorString())};
    return HttpAnswer::exchange(socket, "http://" + authority(host, port) + '/', host, port, timeoutMs);
}

HttpAnswer HttpProxyClient::getThroughConnect(quint16 proxyPort, const QString &host, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    if (!connectToProxy(socket, proxyPort, timeoutMs))
        return {{}, QStringLiteral("cannot connect to the proxy: %1").arg(socket.errorString())};
    socket.write("CONNECT " + authority(host, port) + " HTTP/1.1\r\nHost: " + authority(host, port) + "\r\n\r\n");
    QByteArray head;
    // The proxy's answer ends with an empty line; what follows belongs to the tunnel.
    const bool answered = QTest::qWaitFor([&] {
        // Reads one byte at a time, so no tunnel byte sent right after the empty line lands in the
        // head. A head that reaches 4096 bytes stops growing and fails below.
        while (!head.endsWith("\r\n\r\n") && socket.bytesAvailable() > 0 && head.size() < 4096)
            head += socket.read(1);
        return head.endsWith("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    if (!answered || !head.endsWith("\r\n\r\n"))
        return {{}, QStringLiteral("the proxy did not answer the CONNECT request: %1").arg(QString::fromUtf8(head))};
    // A 200 in either HTTP version opens the tunnel.
    if (!head.startsWith("HTTP/1.1 200") && !head.startsWith("HTTP/1.0 200"))
        return {{}, QStringLiteral("the proxy refused the CONNECT request: %1").arg(QString::fromUtf8(head.left(40)))};
    // Inside the tunnel the request goes as if to the server itself, with the target "/".
    return HttpAnswer::exchange(socket, "/", host, port, timeoutMs);
}
