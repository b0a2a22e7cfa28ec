/*
 * Follows a request stream byte by byte as a state machine. consume() feeds the bytes of heads and
 * chunk lines to takeLineByte(), which stores a line's first 256 bytes and counts the rest.
 * handleLine() then acts by state: the request line notes CONNECT, and header fields note
 * Content-Length and Transfer-Encoding. endHead() then chooses a tunnel, a chunked body, a counted
 * body or the next head. Body bytes are only counted down in m_remaining, either through consume()
 * or by the caller through opaqueBytes() and skipOpaque(). Refused is final.
 */
#include "proxycore/HttpRequestStream.h"

#include <QByteArrayView>

#include <algorithm>
#include <limits>

namespace Norvane::Platform {

namespace {

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

bool isNamed(QByteArrayView text, const char *name)
{
    return text.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

// A decimal number without sign or blanks, or -1.
qint64 decimal(QByteArrayView text)
{
    // At most 18 digits keep the value below 10^18, inside qint64, so the loop cannot overflow; a
    // longer value counts as not a number.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return -1;
        value = value * 10 + (digit - '0');
    }
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

size_t HttpRequestStream::consume(const char *data, size_t size)
{
    size_t taken = 0;
    while (taken < size) {
        switch (m_state) {
        case State::Tunnel:
            // Once tunnelling, every byte passes, including the rest of this same call.
            return size;
        case State::Refused:
            return taken;
        case State::Body:
        case State::ChunkData: {
            // Skips at most the rest of the body, and the buffer's remaining bytes go on to the
            // next state. After a 10-byte body, for example, a pipelined request's bytes are read
            // as a new head.
            const quint64 count = std::min<quint64>(m_remaining, size - taken);
            skipBodyBytes(count);
            taken += size_t(count);
            break;
        }
        default:
            if (!takeLineByte(data[taken]))
                return taken;
            ++taken;
        }
    }
    return taken;
}

quint64 HttpRequestStream::opaqueBytes() const
{
    switch (m_state) {
    case State::Tunnel:
        return std::numeric_limits<quint64>::max();
    case State::Body:
    case State::ChunkData:
        return m_remaining;
    default:
        return 0;
    }
}

void HttpRequestStream::skipOpaque(quint64 count)
{
    if (m_state != State::Tunnel)
        skipBodyBytes(count);
}

void HttpRequestStream::skipBodyBytes(quint64 count)
{
    m_remaining -= std::min(count, m_remaining);
    if (m_remaining > 0)
        return;
    if (m_state == State::Body)
        startHead();
    else if (m_state == State::ChunkData)
        m_state = State::ChunkDataEnd;
}

bool HttpRequestStream::takeLineByte(char byte)
{
    const bool inHead = m_state == State::RequestLine || m_state == State::HeaderLine || m_state == State::Trailer;
    // Checked before counting, so byte 65537 of a head refuses the stream and is not taken.
    if (inHead && m_headBytes == kMaxHeadBytes) {
        refuse(QStringLiteral("its request head passed %1 bytes without its end").arg(kMaxHeadBytes));
        return false;
    }
    // Chunk-size and chunk-end lines have their own 4096-byte limit, reset for each line.
    if (!inHead && m_lineBytes == kMaxChunkLineBytes) {
        refuse(QStringLiteral("a line of its chunked body passed %1 bytes").arg(kMaxChunkLineBytes));
        return false;
    }
    m_headBytes += inHead ? 1 : 0;
    ++m_lineBytes;
    if (byte != '\n') {
        // Bytes beyond 256 are counted in m_lineBytes but not stored.
        if (m_lineSize < sizeof m_line)
            m_line[m_lineSize++] = byte;
        return true;
    }
    // m_lineBytes includes the newline. For example, 300 bytes and then "\n" give 301 counted and
    // 256 kept, so the line is clipped.
    const bool clipped = m_lineBytes - 1 > m_lineSize;
    size_t size = m_lineSize;
    // A clipped line keeps its "\r", since its real last byte was not stored.
    if (!clipped && size > 0 && m_line[size - 1] == '\r')
        --size;
    m_lineBytes = 0;
    m_lineSize = 0;
    handleLine(m_line, size, clipped);
    return !isRefused();
}

void HttpRequestStream::handleLine(const char *line, size_t size, bool clipped)
{
    const bool empty = size == 0 && !clipped;
    switch (m_state) {
    case State::RequestLine: {
        // Blank lines before a request are tolerated, and counted towards its head.
        if (empty)
            return;
        const QByteArrayView text(line, qsizetype(size));
        const qsizetype blank = text.indexOf(' ');
        // Only the first word is compared, without case, so "connect host:443 HTTP/1.1" opens a
        // tunnel once the head ends.
        m_connect = blank > 0 && isNamed(text.first(blank), "CONNECT");
        m_state = State::HeaderLine;
        return;
    }
    case State::HeaderLine:
        if (empty)
            endHead();
        else
            handleHeaderField(line, size, clipped);
        return;
    case State::Trailer:
        if (empty)
            startHead();
        return;
    case State::ChunkSize:
        // A clipped line passes its 256 stored bytes; the 15-digit limit decides long sizes well
        // before that.
        handleChunkSize(line, clipped ? sizeof m_line : size);
        return;
    case State::ChunkDataEnd:
        if (empty)
            m_state = State::ChunkSize;
        else
            refuse(QStringLiteral("a chunk of its body does not end where its size says"));
        return;
    default:
        return;
    }
}

void HttpRequestStream::handleHeaderField(const char *line, size_t size, bool clipped)
{
    const QByteArrayView text(line, qsizetype(size));
    const qsizetype colon = text.indexOf(':');
    // A line without a colon, or starting with one, is passed over and not refused.
    if (colon <= 0)
        return;
    const QByteArrayView name = text.first(colon);
    const bool length = isNamed(name, "Content-Length");
    const bool coding = isNamed(name, "Transfer-Encoding");
    if (!length && !coding)
        return;
    // Only these two fields are refused when clipped; other long fields are bounded only by the
    // head limit.
    if (clipped) {
        refuse(QStringLiteral("its %1 field is too long").arg(QString::fromLatin1(name.data(), name.size())));
        return;
    }
    const QByteArrayView value = trimmed(text.sliced(colon + 1));
    if (coding) {
        m_transferEncoding = true;
        const qsizetype comma = value.lastIndexOf(',');
        // Only the last coding counts: "gzip, chunked" is chunked, while "chunked, gzip" is later
        // refused by endHead().
        m_chunked = isNamed(trimmed(comma < 0 ? value : value.sliced(comma + 1)), "chunked");
        return;
    }
    const qint64 declared = decimal(value);
    // A repeated Content-Length with the same value is accepted; a different second value refuses.
    if (declared < 0)
        refuse(QStringLiteral("its Content-Length is not a number"));
    else if (m_contentLength >= 0 && m_contentLength != declared)
        refuse(QStringLiteral("it declares two different Content-Length values"));
    else
        m_contentLength = declared;
}

void HttpRequestStream::handleChunkSize(const char *line, size_t size)
{
    quint64 value = 0;
    size_t digits = 0;
    for (; digits < size && hexDigit(line[digits]) >= 0; ++digits) {
        // 15 hex digits fit in 60 bits, so a 16th digit refuses before the value could overflow;
        // "1000000000000000" is refused.
        if (digits == 15) {
            refuse(QStringLiteral("a chunk of its body is too large"));
            return;
        }
        value = value * 16 + quint64(hexDigit(line[digits]));
    }
    if (digits == 0) {
        refuse(QStringLiteral("a chunk of its body has no size"));
        return;
    }
    // The zero chunk ends the body; its trailer is read like a head, with its own 64 KiB.
    if (value == 0) {
        m_state = State::Trailer;
        m_headBytes = 0;
        return;
    }
    m_state = State::ChunkData;
    m_remaining = value;
}

void HttpRequestStream::endHead()
{
    m_headComplete = true;
    // CONNECT takes precedence over any body fields, and Transfer-Encoding over Content-Length.
    if (m_connect) {
        m_state = State::Tunnel;
    } else if (m_transferEncoding) {
        if (m_chunked)
            m_state = State::ChunkSize;
        else
            refuse(QStringLiteral("its Transfer-Encoding does not end in chunked"));
    } else if (m_contentLength > 0) {
        m_state = State::Body;
        m_remaining = quint64(m_contentLength);
    } else {
        startHead();
    }
}

// m_headComplete is not reset, so it stays true after the first head.
void HttpRequestStream::startHead()
{
    m_state = State::RequestLine;
    m_headBytes = 0;
    m_contentLength = -1;
    m_transferEncoding = false;
    m_chunked = false;
    m_connect = false;
}

void HttpRequestStream::refuse(const QString &why)
{
    m_state = State::Refused;
    m_refusal = why;
}

} // namespace Norvane::Platform
