/*
 * Unit tests for RequestFramer, which is fed a byte stream of pipelined HTTP/1.x requests and
 * answers each feed() with a Verdict. Every data-driven test replays its stream three ways: whole,
 * byte by byte, and in 7-byte pieces. It then checks that the verdict, the completed count,
 * midRequest(), requestStart() and the captured heads come out the same however the stream is cut.
 * Other tests set up the framer with setHeadCheck(), keepHeads() or setCloseAfterEachRequest()
 * before feeding, and read takeComplete(), awaitingFinalLf() or continueWanted() afterwards.
 */
#include "services/http/request_framer.h"

#include <QTest>

using Verdict = RequestFramer::Verdict;
// Registers Verdict with Qt's metatype system, so it can be a QTest column type and be read back
// with QFETCH.
Q_DECLARE_METATYPE(RequestFramer::Verdict)

namespace {

// Snapshot of the framer after run(). The defaults describe a framer that has seen nothing: Ok, no
// requests, not inside one.
struct Outcome {
    Verdict verdict = Verdict::Ok;
    qint64 completed = 0;
    bool midRequest = false;
};

// Feeds the stream in pieces of the given size (0: all at once).
Outcome run(const QByteArray& stream, qsizetype piece)
{
    // A 64-byte head limit, so the head-size rows in framing_data can cross it with short
    // literals.
    RequestFramer framer(64);
    Outcome out;
    // With piece 0 the step is the whole stream, so the loop makes a single feed. An empty stream
    // gives step 0 but the loop never runs, because 0 < 0 is false.
    const qsizetype step = piece > 0 ? piece : stream.size();
    for (qsizetype at = 0; at < stream.size(); at += step) {
        // std::min trims the last piece. A 27-byte stream fed in pieces of 7 goes in as 7, 7, 7
        // and then 6 bytes.
        out.verdict = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
        // Stops at the first non-Ok verdict, so later bytes are never offered after a refusal.
        if (out.verdict != Verdict::Ok)
            break;
    }
    // Read after the loop, so for a refused stream these show the state at the refusal.
    out.completed = framer.completed();
    out.midRequest = framer.midRequest();
    return out;
}

}  // namespace

// QTest runs each private slot as a test. A slot named X_data supplies X's rows, and X reads them
// with QFETCH.
class RequestFramerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framing_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<bool>("midRequest");
        // 27 bytes: a request line, one Host field and the blank line that ends the head. It has
        // no body.
        const QByteArray get = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
        QTest::newRow("one request") << get << Verdict::Ok << qint64(1) << false;
        QTest::newRow("two pipelined") << get + get << Verdict::Ok << qint64(2) << false;
        QTest::newRow("bare LF line ends") << QByteArray("GET / HTTP/1.1\nHost: a\n\n") << Verdict::Ok << qint64(1) << false;
        // Blank lines before a request line are skipped rather than read as an empty request, so
        // the count is still one.
        QTest::newRow("empty lines before a request") << "\r\n\r\n" + get << Verdict::Ok << qint64(1) << false;
        // The head has no blank line yet, so nothing is complete and the framer reports it is
        // inside a request.
        QTest::newRow("incomplete head") << QByteArray("GET / HTTP/1.1\r\nHo") << Verdict::Ok << qint64(0) << true;
        QTest::newRow("body by length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") + get << Verdict::Ok << qint64(2) << false;
        // Content-Length declares 5 but only 2 body bytes arrive, so the request stays open.
        QTest::newRow("body still coming") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab") << Verdict::Ok << qint64(0) << true;
        // Chunk sizes are hex and the ";x=1" extension is skipped, so the chunks carry 3 and 10
        // bytes. "chunked" is last in the coding list, which is what makes this Ok when row 63 is
        // refused.
        QTest::newRow("chunked body with extension")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n") + get
            << Verdict::Ok << qint64(2) << false;
        QTest::newRow("header names in any case") << QByteArray("POST / HTTP/1.1\r\ncontent-LENGTH: 1\r\n\r\nx") << Verdict::Ok << qint64(1) << false;
        // These rows expect Malformed for framing the framer will not guess at: duplicate or
        // non-numeric lengths, folded lines, a leading blank, fields without a colon, and chunked
        // not being the final coding.
        QTest::newRow("two Content-Length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("negative Content-Length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("empty Content-Length") << QByteArray("POST / HTTP/1.1\r\nContent-Length:\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("folded line") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("request line after blank start") << QByteArray(" GET / HTTP/1.1\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("line without a colon") << QByteArray("GET / HTTP/1.1\r\nNada\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        QTest::newRow("chunked not last") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n") << Verdict::Malformed << qint64(0) << true;
        // The chunk declares 1 byte, so the byte after "a" must start a CRLF. It is "b", and that
        // is refused.
        QTest::newRow("chunk data without its line end") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n") << Verdict::Malformed << qint64(0) << true;
        // The head is 16 + 85 + 2 = 103 bytes, over the 64-byte limit.
        QTest::newRow("head over the limit") << "GET / HTTP/1.1\r\nX: " + QByteArray(80, 'x') + "\r\n\r\n" << Verdict::HeadTooLarge << qint64(0) << true;
        // No single line is long, but 16 + 12 × 6 + 2 = 90 bytes of head still passes 64.
        QTest::newRow("many short lines over the limit") << QByteArray("GET / HTTP/1.1\r\n") + QByteArray("A: b\r\n").repeated(12) + "\r\n" << Verdict::HeadTooLarge << qint64(0) << true;
        // 240 bytes of chunk-size and chunk-data lines pass without HeadTooLarge, so body framing
        // is not counted against the head limit.
        QTest::newRow("many chunk lines are not head")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") + QByteArray("1\r\nx\r\n").repeated(40) + "0\r\n\r\n"
            << Verdict::Ok << qint64(1) << false;
        // A 200-byte body is over 64 yet accepted, since no body cap is given to this framer.
        QTest::newRow("large body is not head") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 200\r\n\r\n") + QByteArray(200, 'b') << Verdict::Ok << qint64(1) << false;
    }

    // The same outcome whether the stream comes at once, byte by byte or in pieces of 7.
    void framing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Verdict, verdict);
        QFETCH(qint64, completed);
        QFETCH(bool, midRequest);
        // The three cuttings: whole, byte by byte, and pieces of 7, which split lines and CRLF
        // pairs at varying places.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            const Outcome out = run(stream, piece);
            QCOMPARE(out.verdict, verdict);
            // For a refusal only the verdict is compared; the counts are checked only for streams
            // that stay Ok.
            if (verdict == Verdict::Ok) {
                QCOMPARE(out.completed, completed);
                QCOMPARE(out.midRequest, midRequest);
            }
        }
    }

    // Only heads and bodies that QHttpServer's reader reads the same way are taken: it drops a
    // whole head over one odd field, takes no trailer and reads chunk line ends blindly.
    void sameReadingAsTheHttpReader_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Verdict>("verdict");
        const QByteArray get = "GET /a?x=1 HTTP/1.1\r\nX-LAN-Key: k\r\n\r\n";
        const QByteArray chunked = "POST /v HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Builds a request with count fields named F0, F1, and so on, each holding "v", so the
        // field count can be set exactly.
        auto fields = [](int count) {
            QByteArray out = "GET / HTTP/1.1\r\n";
            for (int i = 0; i < count; ++i)
                out += "F" + QByteArray::number(i) + ": v\r\n";
            return out + "\r\n";
        };
        QTest::newRow("100 header fields") << fields(100) << Verdict::Ok;
        // One field past the 100 that row 104 accepts. The 65536-byte head limit used below is far
        // above this head's size, so the refusal comes from the count.
        QTest::newRow("101 header fields") << fields(101) << Verdict::Malformed;
        // Every token character is allowed in a field name, and row 107 shows that value bytes
        // beyond ASCII, including a control byte, pass.
        QTest::newRow("every token character in a name") << QByteArray("GET / HTTP/1.1\r\nX!#$%&'*+-.^_`|~9: v\r\n\r\n") << Verdict::Ok;
        QTest::newRow("UTF-8 and controls in a value") << QByteArray("GET / HTTP/1.1\r\nX: \xc3\xb1\x01\r\n\r\n") << Verdict::Ok;
        // Each bad name is followed by a valid request, yet the whole stream must be Malformed.
        // Row names use the hex form because the names hold a NUL and non-ASCII bytes.
        for (const QByteArray name : {QByteArray("X@A"), QByteArray("X\0A", 3), QByteArray("X(A"), QByteArray("X\xc3\xb1"), QByteArray("X/A")})
            QTest::addRow("name %s", name.toHex().constData()) << "GET /a HTTP/1.1\r\n" + name + ": b\r\n\r\n" + get << Verdict::Malformed;
        // A CR is only taken as part of a CRLF line end; anywhere else in a line it is refused.
        QTest::newRow("lone CR in a value") << QByteArray("GET / HTTP/1.1\r\nX: a\rb\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("CR before the line end twice") << QByteArray("GET / HTTP/1.1\r\nX: a\r\r\n\r\n") << Verdict::Malformed;
        // The request line must be method, single space, target, single space and an HTTP/d.d
        // version, with nothing after. Rows 112–118 each break one of those parts.
        QTest::newRow("tab in the request line") << QByteArray("GET\t/ HTTP/1.1\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("two spaces in the request line") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("a word after the version") << QByteArray("GET / HTTP/1.1 x\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("a version that is not HTTP/d.d") << QByteArray("GET / HTTPX1.1\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("no target") << QByteArray("GET HTTP/1.1\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("control in the target") << QByteArray("GET /\x7f HTTP/1.1\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("method outside the token characters") << QByteArray("G@T / HTTP/1.1\r\n\r\n") << Verdict::Malformed;
        // Transfer-Encoding may appear only once, even when the two lines together would end in
        // chunked.
        QTest::newRow("Transfer-Encoding twice")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << Verdict::Malformed;
        QTest::newRow("chunked, CRLF everywhere") << chunked + "3\r\nabc\r\n0\r\n\r\n" + get << Verdict::Ok;
        // A zero-size chunk must be followed directly by CRLF. Any trailer field is Malformed, and
        // so are the bytes of a request hidden where a trailer would go (row 123).
        QTest::newRow("a trailer") << chunked + "3\r\nabc\r\n0\r\nX-T: v\r\n\r\n" + get << Verdict::Malformed;
        QTest::newRow("a trailer holding a request") << chunked + "0\r\nXX" + get << Verdict::Malformed;
        // Inside a chunked body every line end must be a full CRLF, unlike head lines, where row
        // 48 shows a bare LF is accepted.
        QTest::newRow("chunk size ended by a bare LF") << chunked + "3\nabc\r\n0\r\n\r\n" << Verdict::Malformed;
        QTest::newRow("chunk data ended by a bare LF") << chunked + "3\r\nabc\n0\r\n\r\n" + get << Verdict::Malformed;
        QTest::newRow("last line ended by a bare LF") << chunked + "3\r\nabc\r\n0\r\n\n" + get << Verdict::Malformed;
    }

    void sameReadingAsTheHttpReader()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Verdict, verdict);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            // A 64 KiB head limit, so only the reading rules decide these rows and never the head
            // size.
            RequestFramer framer(64 << 10);
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            // The loop stops on the first non-Ok verdict. That is the verdict compared, whichever
            // cutting made it appear.
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step)
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
            QCOMPARE(out, verdict);
        }
    }

    // A stream cut right after the CR of a chunked body's last line end says so, and only then.
    void awaitingFinalLf_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("awaiting");
        const QByteArray chunked = "POST /v HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n";
        // The stream stops between the CR and LF of the empty line after the zero-size chunk. Only
        // this position reports that just the final LF is missing.
        QTest::newRow("after the last chunk's CR") << chunked + "0\r\n\r" << true;
        QTest::newRow("after the last chunk line") << chunked + "0\r\n" << false;
        // chopped(1) drops the LF after "abc", so the stream ends on a data CR, which is not the
        // last line end.
        QTest::newRow("after the chunk data's CR") << chunked.chopped(1) << false;
        QTest::newRow("whole") << chunked + "0\r\n\r\n" << false;
        // A CR left hanging at the end of a head does not count either; the state belongs to
        // chunked bodies alone.
        QTest::newRow("after a head line's CR") << QByteArray("GET / HTTP/1.1\r\n\r") << false;
    }

    void awaitingFinalLf()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, awaiting);
        RequestFramer framer(1024);
        // Fed whole and still expected to be Ok, so awaitingFinalLf() is read from a framer that
        // has not refused anything.
        QCOMPARE(framer.feed(stream.constData(), stream.size()), Verdict::Ok);
        QCOMPARE(framer.awaitingFinalLf(), awaiting);
    }

    // The body cap counts the body alone: a declared length over it is refused on the head, a
    // chunked body at the chunk that takes it over, and chunk framing past head room plus cap.
    // requestStart() is where the refused request begins.
    void bodyCap_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<qint64>("requestStart");
        const QByteArray get = "GET / HTTP/1.1\r\n\r\n";
        const QByteArray ten = "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789";
        // A 10-byte length equals the cap and passes. After both requests complete, requestStart()
        // sits at the stream's end.
        QTest::newRow("length at the cap") << ten + get << Verdict::Ok << qint64(ten.size() + get.size());
        // 11 is one byte over the cap. It is refused on the head, before any body byte is sent.
        QTest::newRow("length one over, no body sent") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n") << Verdict::BodyTooLarge << qint64(0);
        // The third request declares 99 but sends only "ab". requestStart() points past the two
        // accepted requests to where the refused one begins.
        QTest::newRow("length over after two requests") << get + ten + "POST / HTTP/1.1\r\nContent-Length: 99\r\n\r\nab"
                                                        << Verdict::BodyTooLarge << qint64(get.size() + ten.size());
        const QByteArray chunkedHead = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        // 4 + 6 = 10 data bytes, at the cap. The chunk bytes are 9 + 11 + 5 = 25, so
        // requestStart() lands just past the body.
        QTest::newRow("chunks at the cap") << chunkedHead + "4\r\nabcd\r\n6\r\nefghij\r\n0\r\n\r\n" << Verdict::Ok << qint64(chunkedHead.size() + 25);
        // 4 + 7 = 11 data bytes, so the second chunk takes the body over the cap.
        QTest::newRow("chunks one over") << get + chunkedHead + "4\r\nabcd\r\n7\r\nefghijk\r\n0\r\n\r\n" << Verdict::BodyTooLarge
                                         << qint64(get.size());
        // Each chunk is 4 + 40 + 2 + 3 = 49 bytes carrying 1 data byte. Three chunks make 147
        // bytes, past 64 + 10 = 74, though only 3 data bytes arrive.
        QTest::newRow("many tiny chunks past head room and cap") << get + chunkedHead + QByteArray("1;e=" + QByteArray(40, 'e') + "\r\nx\r\n").repeated(3)
                                                                 << Verdict::BodyTooLarge << qint64(get.size());
        QTest::newRow("malformed after a request") << get + "GET / HTTP/1.1\r\nNada\r\n\r\n" << Verdict::Malformed << qint64(get.size());
    }

    void bodyCap()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Verdict, verdict);
        QFETCH(qint64, requestStart);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            // Head room of 64 bytes and a body cap of 10 bytes, the two figures the rows above are
            // built around.
            RequestFramer framer(64, 10);
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step)
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
            QCOMPARE(out, verdict);
            QCOMPARE(framer.requestStart(), requestStart);
        }
    }

    // The head check sees each request's line and framing once its head is complete, before any
    // of its body, and a refusal stops the stream there.
    void headCheck_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("heads");  // "METHOD target length chunked" as seen
        QTest::addColumn<Verdict>("verdict");
        // Each head is shown as method, target, declared length and chunked flag. -1 stands for no
        // Content-Length, and chunked prints as 0 or 1.
        QTest::newRow("two requests") << QByteArray("GET /a?x=1 HTTP/1.1\r\n\r\nPOST /scan HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc")
                                      << QStringList{"GET /a?x=1 -1 0", "POST /scan 3 0"} << Verdict::Ok;
        QTest::newRow("chunked") << QByteArray("POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n")
                                 << QStringList{"POST /c -1 1"} << Verdict::Ok;
        // The check runs as soon as the head ends, so this request is refused with only 2 of its 5
        // body bytes in.
        QTest::newRow("refused before its body") << QByteArray("POST /no HTTP/1.1\r\nContent-Length: 5\r\n\r\nab")
                                                 << QStringList{"POST /no 5 0"} << Verdict::Refused;
        // The GET after the refused head is never offered to the check, so it is missing from
        // heads.
        QTest::newRow("refusal stops later requests") << QByteArray("POST /no HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n")
                                                      << QStringList{"POST /no -1 0"} << Verdict::Refused;
        // The head lacks its blank line, so the check is never called and the verdict stays Ok.
        QTest::newRow("head incomplete: not called") << QByteArray("POST /no HTTP/1.1\r\nContent-Length: 5\r\n")
                                                     << QStringList{} << Verdict::Ok;
    }

    void headCheck()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, heads);
        QFETCH(Verdict, verdict);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            RequestFramer framer(64);
            QStringList seen;
            // The callback records each head it is shown and accepts it unless the target is
            // "/no". Its return value is what turns a head into Refused.
            framer.setHeadCheck([&seen](const RequestHead& h) {
                // The two-string arg() fills %1 and %2; the following calls fill %3 with the
                // length and %4 with the chunked flag.
                seen << QStringLiteral("%1 %2 %3 %4").arg(QString::fromLatin1(h.method), QString::fromLatin1(h.target)).arg(h.contentLength).arg(int(h.chunked));
                return h.target != "/no";
            });
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step)
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
            QCOMPARE(out, verdict);
            QCOMPARE(seen, heads);
        }
    }

    // A request after which the connection closes ends the stream: requestStart() is where it
    // ends and nothing after it is followed (a malformed head there is not looked at).
    void closes_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("everyRequest");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<qint64>("requestStart");
        QTest::addColumn<QList<bool>>("closing");  // RequestHead::closes of each head seen
        const QByteArray get = "GET / HTTP/1.1\r\n\r\n";
        // An invalid head placed after a closing request. It must never be read, or the verdict
        // would be Malformed instead of Closes.
        const QByteArray bad = "GET / HTTP/1.1\r\nNada\r\n\r\n";
        const QByteArray close = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";
        const QByteArray postClose = "POST / HTTP/1.1\r\nConnection: close\r\nContent-Length: 4\r\n\r\nabcd";
        const QByteArray chunkedClose = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nconnection: Close\r\n\r\n2\r\nab\r\n0\r\n\r\n";
        // "close" is found as one comma-separated option, with blanks on either side trimmed.
        const QByteArray options = "GET / HTTP/1.1\r\nConnection: te,  close \r\n\r\n";
        const QByteArray twoLines = "GET / HTTP/1.1\r\nConnection: te\r\nConnection: close\r\n\r\n";
        // "closed" must not match "close", and row 279 shows the option is only read from the
        // Connection header itself.
        const QByteArray closed = "GET / HTTP/1.1\r\nConnection: closed\r\n\r\n";
        const QByteArray other = "GET / HTTP/1.1\r\nX-Connection: close\r\n\r\n";
        // An HTTP/1.0 request closes unless it asks for keep-alive. Row 282 keeps the first and
        // closes on the second, and row 284 shows close winning over keep-alive.
        const QByteArray old = "GET / HTTP/1.0\r\nHost: a\r\n\r\n";
        const QByteArray oldKeep = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n";
        const QByteArray oldKeepClose = "GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n";
        // Versions above 1.1 keep the connection open, like 1.1.
        const QByteArray newer = "GET / HTTP/2.0\r\n\r\n";
        using B = QList<bool>;
        QTest::newRow("close") << close + bad << false << Verdict::Closes << qint64(1) << qint64(close.size()) << B{true};
        QTest::newRow("close after a request") << get + close + get << false << Verdict::Closes << qint64(2) << qint64(get.size() + close.size())
                                               << B{false, true};
        QTest::newRow("close with a body") << postClose + bad << false << Verdict::Closes << qint64(1) << qint64(postClose.size()) << B{true};
        QTest::newRow("close with a chunked body") << chunkedClose + get << false << Verdict::Closes << qint64(1) << qint64(chunkedClose.size())
                                                   << B{true};
        QTest::newRow("close among options") << options + get << false << Verdict::Closes << qint64(1) << qint64(options.size()) << B{true};
        QTest::newRow("close on a second header line") << twoLines + get << false << Verdict::Closes << qint64(1) << qint64(twoLines.size())
                                                       << B{true};
        QTest::newRow("an option that only starts like close") << closed + get << false << Verdict::Ok << qint64(2)
                                                               << qint64(closed.size() + get.size()) << B{false, false};
        QTest::newRow("close in another header") << other + get << false << Verdict::Ok << qint64(2) << qint64(other.size() + get.size())
                                                 << B{false, false};
        QTest::newRow("HTTP/1.0") << old + get << false << Verdict::Closes << qint64(1) << qint64(old.size()) << B{true};
        QTest::newRow("HTTP/1.0 keep-alive") << oldKeep + old << false << Verdict::Closes << qint64(2) << qint64(oldKeep.size() + old.size())
                                             << B{false, true};
        QTest::newRow("HTTP/1.0 keep-alive and close") << oldKeepClose + get << false << Verdict::Closes << qint64(1)
                                                       << qint64(oldKeepClose.size()) << B{true};
        QTest::newRow("HTTP/1.1 keeps") << get + get << false << Verdict::Ok << qint64(2) << qint64(2 * get.size()) << B{false, false};
        QTest::newRow("a later version keeps") << newer + get << false << Verdict::Ok << qint64(2) << qint64(newer.size() + get.size())
                                               << B{false, false};
        QTest::newRow("every request closes") << get + bad << true << Verdict::Closes << qint64(1) << qint64(get.size()) << B{true};
        QTest::newRow("every request, keep-alive asked") << oldKeep + get << true << Verdict::Closes << qint64(1) << qint64(oldKeep.size())
                                                         << B{true};
        // Dropping the last body byte leaves the closing request incomplete. Its head has been
        // seen with closes set, yet the verdict stays Ok and nothing counts as completed.
        QTest::newRow("closing request still incomplete") << postClose.chopped(1) << false << Verdict::Ok << qint64(0) << qint64(0) << B{true};
    }

    void closes()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, everyRequest);
        QFETCH(Verdict, verdict);
        QFETCH(qint64, completed);
        QFETCH(qint64, requestStart);
        QFETCH(QList<bool>, closing);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            RequestFramer framer(128);
            // When set, every request is treated as closing, even one that asked for keep-alive
            // (row 290).
            framer.setCloseAfterEachRequest(everyRequest);
            QList<bool> seen;
            framer.setHeadCheck([&seen](const RequestHead& h) {
                seen << h.closes;
                return true;
            });
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step)
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
            QCOMPARE(out, verdict);
            QCOMPARE(framer.completed(), completed);
            QCOMPARE(framer.requestStart(), requestStart);
            QCOMPARE(seen, closing);
            // The framer is inside a request only if bytes remain past requestStart() and no
            // verdict has ended the stream.
            QCOMPARE(framer.midRequest(), stream.size() > requestStart && verdict == Verdict::Ok);
            // Nothing more is followed.
            const QByteArray more = "GET / HTTP/1.1\r\n\r\n";
            // After Closes the framer must keep answering Closes and read no further bytes.
            if (out == Verdict::Closes)
                QCOMPARE(framer.feed(more.constData(), more.size()), Verdict::Closes);
        }
    }
    // Each whole request's place in the stream and what its head says, however the stream is cut.
    void keptHeads_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("heads");  // "start-end body? method target http11 closes upgrade kept×count"
        const QByteArray get = "GET /a?x=1 HTTP/1.1\r\nX-Key: k1\r\n\r\n";  // 34 bytes
        QTest::newRow("one request") << get << QStringList{"0-34 - GET /a?x=1 1.1 open - k1x1"};
        QTest::newRow("pipelined, the second without the header")
            << get + "GET /b HTTP/1.1\r\n\r\n" << QStringList{"0-34 - GET /a?x=1 1.1 open - k1x1", "34-53 - GET /b 1.1 open - x0"};
        // The two blank-line bytes belong to the request that follows, so it spans 0 to 36 rather
        // than 2 to 36.
        QTest::newRow("blank lines before a request belong to it") << "\r\n" + get << QStringList{"0-36 - GET /a?x=1 1.1 open - k1x1"};
        QTest::newRow("a body by length, then a request")
            << QByteArray("POST /v HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") + get
            << QStringList{"0-42 body POST /v 1.1 open - x0", "42-76 - GET /a?x=1 1.1 open - k1x1"};
        // 18 + 28 + 2 head bytes and 3 + 3 + 5 chunk bytes give the 59-byte span.
        QTest::newRow("a chunked body")
            << QByteArray("POST /v HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n")
            << QStringList{"0-59 body POST /v 1.1 open - x0"};
        // Content-Length 0 declares a body of no bytes, and hasBody is false.
        QTest::newRow("a declared empty body is none") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                                                       << QStringList{"0-37 - GET / 1.1 open - x0"};
        // The head is 16 + 14 + 2 = 32 bytes. The value kept is "k2 ": leading space and tab
        // dropped, trailing space kept, which shows as "k2 x1".
        QTest::newRow("name in any case, blanks before the value dropped, after it kept")
            << QByteArray("GET / HTTP/1.1\r\nx-KEY: \t k2 \r\n\r\n") << QStringList{"0-32 - GET / 1.1 open - k2 x1"};
        // With the header twice, the last value is kept and keptCount is 2.
        QTest::newRow("the header twice: the last value and a count of two")
            << QByteArray("GET / HTTP/1.1\r\nX-Key: a\r\nX-Key: b\r\n\r\n") << QStringList{"0-38 - GET / 1.1 open - bx2"};
        QTest::newRow("HTTP/1.0, which closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QStringList{"0-18 - GET / 1.0 closes - x0"};
        // keep-alive keeps the connection open, but http11 still follows the version on the
        // request line.
        QTest::newRow("HTTP/1.0 kept alive is not 1.1")
            << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << QStringList{"0-42 - GET / 1.0 open - x0"};
        QTest::newRow("an upgrade") << QByteArray("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n")
                                    << QStringList{"0-59 - GET / 1.1 open upgrade x0"};
        QTest::newRow("a request still coming is not listed") << get + "GET /b HTTP/1.1\r\nX-Ke"
                                                              << QStringList{"0-34 - GET /a?x=1 1.1 open - k1x1"};
    }

    void keptHeads()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, heads);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            RequestFramer framer(128);
            // Asks the framer to keep the value and count of X-Key for each completed request; the
            // name is matched in any case (row 344).
            framer.keepHeads("X-Key");
            QStringList seen;
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step) {
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
                // takeComplete() is drained after every feed, so the list is built piece by piece.
                // It must come out the same whatever the cutting.
                for (const CompleteRequest& r : framer.takeComplete())
                    seen << QStringLiteral("%1-%2 %3 %4 %5 %6 %7 %8 %9x%10")
                                .arg(r.start)
                                .arg(r.end)
                                .arg(r.hasBody ? "body" : "-", QString::fromLatin1(r.head.method), QString::fromLatin1(r.head.target),
                                     r.head.http11 ? "1.1" : "1.0", r.head.closes ? "closes" : "open", r.head.upgrade ? "upgrade" : "-",
                                     QString::fromLatin1(r.head.kept))
                                .arg(r.head.keptCount);
            }
            QCOMPARE(seen, heads);
            // The final verdict is Closes exactly when the last listed head closes the connection;
            // otherwise it is Ok.
            QCOMPARE(out, heads.last().contains(" closes ") ? Verdict::Closes : Verdict::Ok);
            // Once drained, takeComplete() holds nothing until another request completes.
            QVERIFY(framer.takeComplete().empty());
        }
    }
    // A request whose head asks for "100 Continue" waits for it while none of its body has come:
    // only an accepted HTTP/1.1 head with a body to send, until the answer is given or the body
    // starts. requestStart() is where that request begins.
    void continueWanted_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<qint64>("requestStart");
        const QByteArray expect = "Expect: 100-continue\r\n";
        const QByteArray post = "POST / HTTP/1.1\r\nContent-Length: 5\r\n";
        const QByteArray get = "GET / HTTP/1.1\r\n\r\n";
        QTest::newRow("length, head only") << post + expect + "\r\n" << Verdict::Ok << true << qint64(0);
        QTest::newRow("chunked, head only") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") + expect + "\r\n"
                                            << Verdict::Ok << true << qint64(0);
        // The header name and the 100-continue token match in any letter case, and surrounding
        // blanks are ignored.
        QTest::newRow("other letters and blanks") << post + "expect:  100-CONTINUE \r\n\r\n" << Verdict::Ok << true << qint64(0);
        // After one whole GET, requestStart() moves to the waiting POST, at get.size().
        QTest::newRow("after a whole request") << get + post + expect + "\r\n" << Verdict::Ok << true << qint64(get.size());
        QTest::newRow("some of the body came") << post + expect + "\r\nab" << Verdict::Ok << false << qint64(0);
        // The head is 17 + 19 + 22 + 2 bytes, plus 5 body bytes. requestStart() is at 65, the end
        // of the stream, since the request is complete.
        QTest::newRow("the whole body came") << post + expect + "\r\nabcde" << Verdict::Ok << false << qint64(post.size() + expect.size() + 7);
        QTest::newRow("head not complete") << post + expect << Verdict::Ok << false << qint64(0);
        QTest::newRow("not asked") << post + "\r\n" << Verdict::Ok << false << qint64(0);
        QTest::newRow("another expectation") << post + "Expect: 200-ok\r\n\r\n" << Verdict::Ok << false << qint64(0);
        // replace() changes a QByteArray in place. The copy keeps post unchanged for the later
        // rows.
        QTest::newRow("HTTP/1.0") << QByteArray(post).replace("HTTP/1.1", "HTTP/1.0") + expect + "\r\n" << Verdict::Ok << false << qint64(0);
        const QByteArray emptyBody = "POST / HTTP/1.1\r\nContent-Length: 0\r\n" + expect + "\r\n";
        // No body bytes are due, so nothing is waited for. The request is already complete, and
        // requestStart() is its end.
        QTest::newRow("no body: length 0") << emptyBody << Verdict::Ok << false << qint64(emptyBody.size());
        const QByteArray noFraming = "POST / HTTP/1.1\r\n" + expect + "\r\n";
        QTest::newRow("no body: no framing") << noFraming << Verdict::Ok << false << qint64(noFraming.size());
        // 101 is one over the cap of 100, so the head is refused and no continue is wanted.
        QTest::newRow("body over the cap") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 101\r\n") + expect + "\r\n"
                                           << Verdict::BodyTooLarge << false << qint64(0);
        QTest::newRow("refused on its head") << QByteArray("POST /no HTTP/1.1\r\nContent-Length: 5\r\n") + expect + "\r\n"
                                             << Verdict::Refused << false << qint64(0);
    }

    void continueWanted()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Verdict, verdict);
        QFETCH(bool, wanted);
        QFETCH(qint64, requestStart);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            // A 1024-byte head limit and a body cap of 100; the framing rows stay well under both.
            RequestFramer framer(1024, 100);
            framer.setHeadCheck([](const RequestHead& h) { return h.target != "/no"; });
            const qsizetype step = piece > 0 ? piece : stream.size();
            Verdict out = Verdict::Ok;
            for (qsizetype at = 0; at < stream.size() && out == Verdict::Ok; at += step)
                out = framer.feed(stream.constData() + at, std::min(step, stream.size() - at));
            QCOMPARE(out, verdict);
            QCOMPARE(framer.continueWanted(), wanted);
            QCOMPARE(framer.requestStart(), requestStart);
            if (wanted) {
                // Answered once; the body then comes as usual.
                framer.continueAnswered();
                QVERIFY(!framer.continueWanted());
                // For a length-framed body these 5 bytes finish it. In the chunked rows "abcde" is
                // a chunk-size line with no line end, so the request is still open.
                QCOMPARE(framer.feed("abcde", 5), Verdict::Ok);
                QVERIFY(!framer.midRequest() || stream.contains("chunked"));
            }
        }
    }
};

// Generates a main() that runs the test object without a GUI application.
QTEST_GUILESS_MAIN(RequestFramerTest)
#include "request_framer_test.moc"
