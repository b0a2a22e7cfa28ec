#include "support/GzipStream.h"

GzipStream::GzipStream()
{
    // 15 window bits, plus 16 for the gzip header and trailer.
    deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
}

GzipStream::~GzipStream()
{
    deflateEnd(&m_stream);
}

QByteArray GzipStream::add(const QByteArray &data)
{
    return run(data, Z_NO_FLUSH);
}

QByteArray GzipStream::finish()
{
    return run({}, Z_FINISH);
}

QByteArray GzipStream::compress(const QByteArray &data)
{
    GzipStream stream;
    return stream.add(data) + stream.finish();
}

QByteArray GzipStream::corrupted(const QByteArray &data)
{
    // After the 10-byte header, 0xff starts a block of the reserved type.
    QByteArray bytes = compress(data);
    bytes.replace(10, 8, QByteArray(8, '\xff'));
    return bytes;
}

QByteArray GzipStream::withBadCrc(const QByteArray &data)
{
    // The trailer is the CRC-32 and the length, four bytes each.
    QByteArray bytes = compress(data);
    bytes[bytes.size() - 8] = char(bytes.at(bytes.size() - 8) ^ 0x5a);
    return bytes;
}

QByteArray GzipStream::run(const QByteArray &data, int flush)
{
    QByteArray out;
    char buffer[64 * 1024];
    m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    m_stream.avail_in = uInt(data.size());
    do {
        m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
        m_stream.avail_out = sizeof buffer;
        deflate(&m_stream, flush);
        out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
    } while (m_stream.avail_out == 0);
    return out;
}
