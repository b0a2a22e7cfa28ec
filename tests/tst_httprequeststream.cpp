/*
 * Checks that HttpRequestStream follows a byte stream of proxied HTTP requests the same way,
 * whatever pieces the bytes arrive in. Each data row goes through feed, which offers bytes to
 * consume for inspection, or to skipOpaque while the stream reports opaque bytes such as a body or
 * tunnel. It stops at the end of the data or at the first refusal. The resulting Outcome holds the
 * bytes taken, the refusal text, whether a head was completed and whether the stream turned into
 * an endless tunnel. followsRequests compares it with the row for pieces of 1, 7, 4096 and all
 * bytes at once.
 */
#include "proxycore/HttpRequestStream.h"

#include <QtTest>

#include <limits>

using Norvane::Platform::HttpRequestStream;

namespace {

// Held as qint64 so it adds to sizes and fills the qint64 "taken" column without a narrowing
// conversion.
constexpr qint64 kBound = qint64(HttpRequestStream::kMaxHeadBytes);

// The fields go between the Host line and the closing blank line, so request().size() - 2 is the
// length of a head up to its blank line, which several expected offsets build on.
QByteArray request(const QByteArray &fields = {}, const QByteArray &method = "GET http://a.test/")
{
    return method + " HTTP/1.1\r\nHost: a.test\r\n" + fields + "\r\n";
}

// A head of exactly `size` bytes, its blank line included.
QByteArray headOfSize(qint64 size)
{
    // This prefix is 36 bytes and the end is 4, so headOfSize(100) pads with 60 'p' bytes to make
    // 36 + 60 + 4 = 100.
    const QByteArray start = "GET http://a.test/ HTTP/1.1\r\nX-Pad: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'p') + end;
}

// A head whose X-Pad field never reaches a line end or a blank line, 128 KiB long, so the stream
// can only refuse it by its size bound.
const QByteArray kEndless = "GET http://x.test/ HTTP/1.1\r\nX-Pad: " + QByteArray(128 * 1024, 'a');

struct Outcome
{
    // Bytes the stream accounted for, through consume or skipOpaque, before feeding stopped.
    qint64 taken = 0;
    QString refusal;
    bool headComplete = false;
    // True when opaqueBytes reads as the quint64 maximum, the stream's mark that everything after
    // the head passes unread.
    bool tunnel = false;
};

// Fed in pieces as a connection meets them: a body or tunnel passes unread, the rest is looked at.
Outcome feed(const QByteArray &data, qsizetype piece)
{
    HttpRequestStream stream;
    qsizetype offset = 0;
    // Stops at the first refusal, so taken counts only the bytes accepted up to and including the
    // refusing step.
    while (offset < data.size() && !stream.isRefused()) {
        const qsizetype size = std::min(piece, data.size() - offset);
        // While the stream owes opaque bytes, they are skipped without being looked at. This is
        // why a body full of line feeds or an endless tunnel never counts against the head bound.
        if (stream.opaqueBytes() > 0) {
            // The minimum is taken in quint64 before converting back, because opaqueBytes may be
            // the quint64 maximum for a tunnel.
            const qsizetype count = qsizetype(std::min<quint64>(stream.opaqueBytes(), quint64(size)));
            stream.skipOpaque(quint64(count));
            offset += count;
        } else {
            // consume reports how many bytes it took, which can be fewer than offered. The loop
            // resumes from there, so bytes left after a head ends are offered again on the next
            // pass, to skipOpaque if a body or tunnel follows.
            offset += qsizetype(stream.consume(data.constData() + offset, size_t(size)));
        }
    }
    return {offset, stream.refusal(), stream.hasCompleteHead(),
            stream.opaqueBytes() == std::numeric_limits<quint64>::max()};
}

} // namespace

// Table-driven: each row is one byte stream plus what the stream must conclude about it.
class HttpRequestStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void followsRequests_data();
    void followsRequests();
};

void HttpRequestStreamTest::followsRequests_data()
{
    QTest::addColumn<QByteArray>("data");
    // Row values for taken are absolute offsets into data. In refusal rows they are built from the
    // pieces before the offending byte.
    QTest::addColumn<qint64>("taken"); // -1: all of it
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("headComplete");
    QTest::addColumn<bool>("tunnel");

    const QByteArray post = request("Content-Length: 100000\r\n", "POST http://a.test/upload");
    const QByteArray chunked = request("Transfer-Encoding: chunked\r\n", "POST http://a.test/upload");
    // Every bound-breaking row expects this exact text.
    const QString tooLong = QStringLiteral("its request head passed 65536 bytes without its end");

    QTest::newRow("two requests without bodies") << request() + request("Proxy-Connection: keep-alive\r\n")
                                                 << qint64(-1) << QString() << true << false;
    QTest::newRow("lines ended by a bare line feed") << QByteArray("GET http://a.test/ HTTP/1.1\nHost: a.test\n\n")
                                                     << qint64(-1) << QString() << true << false;
    QTest::newRow("unfinished head") << QByteArray("GET http://a.test/ HTTP/1.1\r\nHost:") << qint64(-1) << QString()
                                     << false << false;
    // A head of exactly kBound bytes, blank line included, is still accepted.
    QTest::newRow("head at the bound") << headOfSize(kBound) << qint64(-1) << QString() << true << false;
    // One byte more is refused after exactly kBound bytes, with no head completed.
    QTest::newRow("head a byte past the bound") << headOfSize(kBound + 1) << kBound << tooLong << false << false;
    QTest::newRow("endless field") << kEndless << kBound << tooLong << false << false;
    // The first head completes, and the bound then counts again from the start of the second head,
    // so the refusal falls at request().size() + kBound.
    QTest::newRow("endless second head") << request() + kEndless << request().size() + kBound << tooLong << true
                                         << false;
    // 100000 line feeds as a Content-Length body are skipped, not parsed as blank lines, and the
    // bound does not apply to them. The request after them is then read as a new head.
    QTest::newRow("body past the bound, then a request")
        << post + QByteArray(100000, '\n') + request() << qint64(-1) << QString() << true << false;
    QTest::newRow("body, then an endless head")
        << post + QByteArray(100000, 'b') + kEndless << post.size() + 100000 + kBound << tooLong << true << false;
    // Field names must match regardless of case: "content-LENGTH: 3" makes the three line feeds a
    // body before the second request.
    QTest::newRow("field names in any case") << request("content-LENGTH: 3\r\n") + "\n\n\n" + request()
                                             << qint64(-1) << QString() << true << false;
    // Chunk size 10000 in hex is 65536 bytes of body, more than a head may hold. Then comes a
    // 5-byte chunk with an extension, the zero chunk, and a trailer field before the closing blank
    // line.
    QTest::newRow("chunked body and trailer, then a request")
        << chunked + "10000\r\n" + QByteArray(0x10000, '\n') + "\r\n5;note=x\r\nabcde\r\n0\r\nX-Sum: 1\r\n\r\n" + request()
        << qint64(-1) << QString() << true << false;
    // With chunked as the last of several codings the body is chunked, and "0\r\n\r\n" ends it at
    // once.
    QTest::newRow("chunked as the last coding") << request("Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n"
                                                << qint64(-1) << QString() << true << false;
    // After "0\r\n" (3 bytes) the trailer is bounded like a head, so the refusal comes kBound
    // bytes later.
    QTest::newRow("endless trailer") << chunked + "0\r\nX-Pad: " + QByteArray(kBound, 't')
                                     << chunked.size() + 3 + kBound << tooLong << true << false;
    // A chunk-size line has its own 4096-byte bound, refused once 4096 bytes of the line are taken
    // without its end.
    QTest::newRow("endless chunk-size line") << chunked + "1;" + QByteArray(5000, 'e') << chunked.size() + 4096
                                             << "a line of its chunked body passed 4096 bytes" << true << false;
    // "5\r\n" (3) and the 5 data bytes bring the offset to 8. "fg\r" sits where the line end
    // should be, giving 11, and the refusal falls on the following line feed, which is not
    // counted.
    QTest::newRow("chunk longer than its size") << chunked + "5\r\nabcdefg\r\n" << chunked.size() + 11
                                                << "a chunk of its body does not end where its size says" << true
                                                << false;
    // "zz" is not hexadecimal. The taken offset of 3 covers "zz\r", and the line feed that ends
    // the line is refused.
    QTest::newRow("chunk without a size") << chunked + "zz\r\n" << chunked.size() + 3
                                          << "a chunk of its body has no size" << true << false;
    // Sixteen hex digits need 61 bits. 17 bytes are taken: the digits and the carriage return.
    QTest::newRow("chunk size beyond 60 bits") << chunked + "1000000000000000\r\n" << chunked.size() + 17
                                               << "a chunk of its body is too large" << true << false;
    // The 21-byte field line is taken up to 20 bytes, so the refusal falls on its line feed. The
    // blank line is never reached, so no head is complete.
    QTest::newRow("Content-Length not a number") << request("Content-Length: 12a\r\n")
                                                 << qint64(request().size() - 2 + 20) << "its Content-Length is not a number"
                                                 << false << false;
    // The first field line is 19 bytes and the second is taken to 18 of its 19, refused at its
    // line feed.
    QTest::newRow("two Content-Length values") << request("Content-Length: 1\r\nContent-Length: 2\r\n")
                                               << qint64(request().size() - 2 + 19 + 18)
                                               << "it declares two different Content-Length values" << false << false;
    // The whole 25-byte field line and the blank line's carriage return are taken. The refusal
    // comes as the head completes, so headComplete is true and the body bytes are never reached.
    QTest::newRow("coding that does not end in chunked") << request("Transfer-Encoding: gzip\r\n") + "body"
                                                         << qint64(request().size() - 2 + 25 + 1)
                                                         << "its Transfer-Encoding does not end in chunked" << true
                                                         << false;
    // A lowercase CONNECT with an authority target: everything after the head is tunnel bytes, so
    // kEndless, which would be refused as a head, passes whole.
    QTest::newRow("CONNECT, then a tunnel") << request({}, "connect a.test:443") + kEndless << qint64(-1) << QString()
                                            << true << true;
}

// Whichever pieces the bytes arrive in, the stream takes the same of them and refuses at the
// same byte.
void HttpRequestStreamTest::followsRequests()
{
    QFETCH(QByteArray, data);
    QFETCH(qint64, taken);
    QFETCH(QString, refusal);
    QFETCH(bool, headComplete);
    QFETCH(bool, tunnel);
    // A negative taken stands for the whole input, which is only known once the row's data is
    // fetched.
    if (taken < 0)
        taken = data.size();

    // Pieces of 1 and 7 bytes split lines, line ends and chunk sizes at every possible point,
    // while 4096 and the whole size feed large runs at once. All four must give the same Outcome.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), data.size()}) {
        const Outcome outcome = feed(data, piece);
        QCOMPARE(outcome.taken, taken);
        QCOMPARE(outcome.refusal, refusal);
        QCOMPARE(outcome.headComplete, headComplete);
        QCOMPARE(outcome.tunnel, tunnel);
    }
}

// No application object is created; the stream is exercised only through direct calls.
QTEST_APPLESS_MAIN(HttpRequestStreamTest)
#include "tst_httprequeststream.moc"
