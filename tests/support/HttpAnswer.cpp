/*
 * Sends one GET over an already connected socket, collects the raw answer until the peer closes,
 * and returns the body of a 200 answer. The body is returned as it came, still chunked or
 * compressed if it was sent that way.
 */
#include "support/HttpAnswer.h"

#include <QTcpSocket>
#include <QTest>

HttpAnswer HttpAnswer::exchange(QTcpSocket &socket, const QByteArray &target, const QString &host, quint16 port,
                                int timeoutMs)
{
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host.toUtf8() + ':' + QByteArray::number(port)
                 + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The answer ends when the connection does; a cut-off answer shows in the checks below.
    (void)QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    answer += socket.readAll();
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return {{}, QStringLiteral("no HTTP answer came through the proxy (%1 bytes)").arg(answer.size())};
    if (!answer.startsWith("HTTP/1.1 200 "))
        return {{}, QStringLiteral("the HTTP answer is not 200: %1").arg(QString::fromUtf8(answer.left(40)))};
    return {answer.mid(headEnd + 4), {}};
}
