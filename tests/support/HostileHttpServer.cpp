/*
 * Serves each accepted loopback connection one scripted HTTP answer, picked by the request's path.
 * readRequest waits until a whole request (head plus any Content-Length body) has arrived, and
 * startAnswer writes the head and the fixed body. pump then adds filler on every bytesWritten,
 * keeping at most kWriteAhead bytes queued, and ends the body and closes once the filler runs out.
 * Each connection's progress lives in a Sending in m_sending from its answer's start until it
 * disconnects; the request log and the counters are shared by all connections.
 */
#include "support/HostileHttpServer.h"

#include "support/GzipStream.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <memory>

namespace {

// What is written ahead of the socket at most: the server only sends as fast as it is read.
constexpr qint64 kWriteAhead = 256 * 1024;

// 32 KiB: 950 bytes of noise and zeros, which deflate shrinks 32 times.
const QByteArray &fillerBlock()
{
    // Built once on first use; the fixed seed makes every filler block the same on every run.
    static const QByteArray block = [] {
        QByteArray bytes(32 * 1024, '\0');
        QRandomGenerator noise(28);
        for (int i = 0; i < 950; ++i)
            bytes[i] = char(noise.bounded(256));
        return bytes;
    }();
    return block;
}

// One frame of chunked transfer coding: 300 bytes go out as "12c\r\n", the bytes, then "\r\n".
QByteArray chunk(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

} // namespace

// The answer is a copy, so echoing or forcing chunked never alters the stored one. fillerLeft is
// the filler still owed, negative for endless; done is set once the body's end is written.
struct HostileHttpServer::Sending
{
    Answer answer;
    qint64 fillerLeft = 0;
    std::unique_ptr<GzipStream> gzip;
    bool done = false;
};

HostileHttpServer::HostileHttpServer(const QHostAddress &address, QObject *parent)
    : QObject(parent)
    , m_address(address)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HostileHttpServer::accept);
}

bool HostileHttpServer::listen()
{
    // Port 0 lets the system choose a free port; origin reads it back.
    return m_server.listen(m_address, 0);
}

void HostileHttpServer::setAnswer(const QByteArray &path, const Answer &answer)
{
    // A second answer for the same path replaces the first.
    m_answers.insert(path, answer);
}

QString HostileHttpServer::origin() const
{
    return QStringLiteral("http://%1:%2").arg(m_address.toString()).arg(m_server.serverPort());
}

QString HostileHttpServer::baseUrl() const
{
    return origin() + QStringLiteral("/api/v1/");
}

void HostileHttpServer::accept()
{
    // One newConnection signal can stand for several connections, so all pending ones are taken.
    // Parenting sockets to the server frees them with it.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take yields null for a socket that never got an answer, and deleting null does
            // nothing; deleteLater because this runs inside the socket's own signal.
            delete m_sending.take(socket);
            ++m_closedConnections;
            socket->deleteLater();
            emit connectionClosed();
        });
    }
}

void HostileHttpServer::readRequest(QTcpSocket *socket)
{
    // Once an answer has started, later bytes are dropped.
    if (m_sending.contains(socket)) {
        socket->readAll(); // one request per connection
        return;
    }
    // peek leaves the bytes buffered, so a partial request is looked at again, whole, on the next
    // readyRead.
    const QByteArray seen = socket->peek(socket->bytesAvailable());
    const qsizetype headEnd = seen.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    qint64 bodySize = 0;
    // Lines keep their trailing CR, which trimmed drops: "Content-Length: 12\r" gives 12. When
    // there are several such lines, the last one wins.
    for (const QByteArray &line : seen.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            bodySize = line.mid(15).trimmed().toLongLong();
    }
    // With the blank line found at 100 and a length of 12, the request is complete at 116 bytes.
    if (seen.size() < headEnd + 4 + bodySize)
        return;
    startAnswer(socket, socket->read(headEnd + 4 + bodySize));
}

void HostileHttpServer::startAnswer(QTcpSocket *socket, const QByteArray &request)
{
    m_requests << request;
    // The request line's second word without its query: "GET /api/v1/echo?x=1 HTTP/1.1" gives
    // "/api/v1/echo". A path with no answer takes the empty path's answer; if that is missing too,
    // it gets a default Answer (200, empty body).
    QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
    path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
    auto *sending = new Sending{m_answers.value(path, m_answers.value({})), 0, nullptr, false};
    m_sending.insert(socket, sending);
    Answer &answer = sending->answer;
    if (answer.echoRequest)
        answer.body += request;
    sending->fillerLeft = answer.fillerBytes;
    // The compressed size is not known ahead, so gzip forces chunked.
    answer.chunked = answer.chunked || answer.gzip;
    if (answer.gzip)
        sending->gzip = std::make_unique<GzipStream>();

    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Hostile\r\nConnection: close\r\n";
    for (const QByteArray &header : std::as_const(answer.headers))
        head += header + "\r\n";
    if (answer.gzip)
        head += "Content-Encoding: gzip\r\n";
    // The echoed request was appended above, so the length covers it. Unchunked endless filler
    // (-1) sends no length, and the body ends only when the connection does.
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (answer.fillerBytes >= 0)
        head += "Content-Length: " + QByteArray::number(answer.body.size() + answer.fillerBytes) + "\r\n";
    socket->write(head + "\r\n");
    // Head, then the fixed body; pump then starts the filler, or ends the body at once when none
    // is owed.
    sendBody(socket, *sending, answer.body);
    pump(socket);
}

void HostileHttpServer::pump(QTcpSocket *socket)
{
    Sending *sending = m_sending.value(socket);
    if (!sending || sending->done)
        return;
    // Stops with kWriteAhead bytes queued, and the next bytesWritten resumes. A filler of 40000
    // goes as 32768 and then 7232, leaving 0; endless filler never reaches 0.
    while (socket->bytesToWrite() < kWriteAhead && sending->fillerLeft != 0) {
        const qint64 size = sending->fillerLeft < 0 ? fillerBlock().size()
                                                    : qMin<qint64>(fillerBlock().size(), sending->fillerLeft);
        if (sending->fillerLeft > 0)
            sending->fillerLeft -= size;
        sendBody(socket, *sending, fillerBlock().left(size));
    }
    if (sending->fillerLeft != 0)
        return;
    // done keeps later bytesWritten signals from ending the body twice.
    sending->done = true;
    if (sending->gzip) {
        // The compressor's remaining output and trailer go as the last data chunk, before the
        // zero-size chunk that ends the body.
        const QByteArray rest = sending->gzip->finish();
        m_bodyBytesSent += rest.size();
        socket->write(chunk(rest));
    }
    if (sending->answer.chunked)
        socket->write("0\r\n\r\n");
    // The connection closes only after the queued bytes are written.
    socket->disconnectFromHost();
}

void HostileHttpServer::sendBody(QTcpSocket *socket, Sending &sending, const QByteArray &bytes)
{
    // The compressor may hold its input back, and an empty chunk would end a chunked body early,
    // so nothing is written then. The byte count is taken after compression and before chunk
    // framing.
    const QByteArray wire = sending.gzip ? sending.gzip->add(bytes) : bytes;
    if (wire.isEmpty())
        return;
    m_bodyBytesSent += wire.size();
    socket->write(sending.answer.chunked ? chunk(wire) : wire);
}
