#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An HTTP server on a loopback address that answers as a hostile or broken back end would: a
// redirect, a body that is huge or has no end, a body compressed on the fly (a filler that
// inflates about 32:1), broken compression, a page that echoes the request. It records every
// request as it came and counts the body bytes its sockets took.
class HostileHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        int status = 200;
        QByteArrayList headers;   // extra header lines, such as "Location: …"
        QByteArray body;          // sent first, as it is
        bool echoRequest = false; // then the request as it came
        qint64 fillerBytes = 0;   // then this much filler; -1: without end
        bool chunked = false;     // chunked instead of a Content-Length
        bool gzip = false;        // all of it compressed as it goes (and sent chunked)
    };

    explicit HostileHttpServer(const QHostAddress &address = QHostAddress::LocalHost, QObject *parent = nullptr);

    bool listen();
    // The answer for one path ("/api/v1/echo"); the empty path stands for every other one.
    void setAnswer(const QByteArray &path, const Answer &answer);
    QString origin() const; // "http://<address>:<port>"
    QString baseUrl() const; // origin + "/api/v1/"

    QByteArrayList requests() const { return m_requests; }
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    int closedConnections() const { return m_closedConnections; }

signals:
    void connectionClosed();

private:
    struct Sending;

    void accept();
    void readRequest(QTcpSocket *socket);
    void startAnswer(QTcpSocket *socket, const QByteArray &request);
    void pump(QTcpSocket *socket);
    void sendBody(QTcpSocket *socket, Sending &sending, const QByteArray &bytes);

    QHostAddress m_address;
    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket *, Sending *> m_sending;
    QByteArrayList m_requests;
    qint64 m_bodyBytesSent = 0;
    int m_closedConnections = 0;
};
