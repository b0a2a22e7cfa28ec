#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// An HTTP server on 127.0.0.1 that answers every request with 200 and one fixed body, then closes.
// It reads a request's body by its Content-Length before it answers.
class FixedReplyHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit FixedReplyHttpServer(const QByteArray &body, QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_requests; }
    // The bytes that followed the last request's head; -1 before the first request.
    qint64 lastBodySize() const { return m_lastBodySize; }

private:
    void answer();

    QTcpServer m_server;
    QByteArray m_body;
    int m_requests = 0;
    qint64 m_lastBodySize = -1;
};
