/*
 * Serves each connection once. It peeks until the head and as many body bytes as Content-Length
 * announces have arrived, then consumes them, counts the request, answers with the fixed body and
 * closes.
 */
#include "support/FixedReplyHttpServer.h"

#include <QTcpSocket>

namespace {

qint64 contentLength(const QByteArray &head)
{
    // Lines are split on '\n' and trimmed, so a trailing '\r' does not matter; without a
    // Content-Length the body size is 0.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

FixedReplyHttpServer::FixedReplyHttpServer(const QByteArray &body, QObject *parent)
    : QObject(parent)
    , m_body(body)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FixedReplyHttpServer::answer);
}

bool FixedReplyHttpServer::listen()
{
    // Port 0 lets the system choose the port, which port() then reports.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void FixedReplyHttpServer::answer()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Peeking leaves the bytes buffered, so a later readyRead sees the whole request
            // received so far.
            const QByteArray received = socket->peek(socket->bytesAvailable());
            const qsizetype headEnd = received.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const qint64 bodySize = contentLength(received.left(headEnd));
            if (received.size() - headEnd - 4 < bodySize)
                return;
            socket->readAll();
            ++m_requests;
            // Counts every byte after the head, which may be more than the announced length.
            m_lastBodySize = received.size() - headEnd - 4;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
        });
    }
}
