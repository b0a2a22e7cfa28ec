#pragma once

#include <QByteArray>
#include <QString>

class QTcpSocket;

// The outcome of one "GET" over a connection already through a proxy.
struct HttpAnswer
{
    QByteArray body;  // of a 200 answer
    QString error;    // empty on success

    // Sends "GET <target>" for host:port, with "Connection: close", and reads the answer until
    // the connection ends. The event loop runs while it waits.
    static HttpAnswer exchange(QTcpSocket &socket, const QByteArray &target, const QString &host, quint16 port,
                               int timeoutMs);
};
