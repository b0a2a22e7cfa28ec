#pragma once

#include <QString>
#include <QtGlobal>

namespace Norvane::Platform {

// What a client sends to the HTTP proxy inbound, followed as it passes so that no request head
// grows without bound: v2ray keeps an unfinished line of a head whatever its length. Each head
// (request line and fields up to the blank line) and each chunked body's trailer may hold 64 KiB
// and a chunk-size line 4 KiB. A body (by its Content-Length, or chunked) and everything after
// a CONNECT head pass unread. Lines end with "\n", a "\r" before it being part of the end, as
// v2ray reads them.
class HttpRequestStream
{
public:
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    static constexpr size_t kMaxChunkLineBytes = 4096;

    // Follows the bytes in order; returns how many it took: all of them, or, once the stream is
    // refused, those before the byte that broke it.
    size_t consume(const char *data, size_t size);
    // How many of the bytes to come may pass unread: the rest of a body or chunk, or in a
    // tunnel all of them; 0 while a head or a chunk's line is read.
    quint64 opaqueBytes() const;
    // Passes `count` such bytes, at most opaqueBytes().
    void skipOpaque(quint64 count);

    bool isRefused() const { return m_state == State::Refused; }
    // Why, for the log: "its request head passed 65536 bytes without its end", say.
    const QString &refusal() const { return m_refusal; }
    // Whether the first request's head has arrived whole: the proxy handshake is done.
    bool hasCompleteHead() const { return m_headComplete; }

private:
    enum class State { RequestLine, HeaderLine, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Tunnel, Refused };

    bool takeLineByte(char byte);
    void handleLine(const char *line, size_t size, bool clipped);
    void handleHeaderField(const char *line, size_t size, bool clipped);
    void handleChunkSize(const char *line, size_t size);
    void endHead();
    void startHead();
    void skipBodyBytes(quint64 count);
    void refuse(const QString &why);

    State m_state = State::RequestLine;
    quint64 m_remaining = 0; // of a body or a chunk
    size_t m_headBytes = 0;  // of the head or trailer being read
    size_t m_lineBytes = 0;  // of the line being read
    // The line's start; longer lines are only counted.
    char m_line[256];
    size_t m_lineSize = 0;
    qint64 m_contentLength = -1;
    bool m_transferEncoding = false;
    bool m_chunked = false;
    bool m_connect = false;
    bool m_headComplete = false;
    QString m_refusal;
};

} // namespace Norvane::Platform
