#pragma once

#include <QByteArray>

#include <zlib.h>

// A gzip stream made piece by piece, for bodies larger than a test wants to hold at once.
class GzipStream
{
public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream &) = delete;
    GzipStream &operator=(const GzipStream &) = delete;

    // The compressed bytes that `data` adds to the stream so far.
    QByteArray add(const QByteArray &data);
    // The rest of the stream, its trailer (length and CRC) included.
    QByteArray finish();

    static QByteArray compress(const QByteArray &data);
    // Broken forms of a compressed body: the deflate data after the header made invalid, and
    // whole data with a wrong CRC in the trailer.
    static QByteArray corrupted(const QByteArray &data);
    static QByteArray withBadCrc(const QByteArray &data);

private:
    QByteArray run(const QByteArray &data, int flush);

    z_stream m_stream{};
};
