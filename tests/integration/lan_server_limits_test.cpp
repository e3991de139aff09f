// The LAN server against clients that misbehave: odd heads, half-closed connections, idle and
// slow connections, clients that never read, and the catalogue kept between pulls.
#include "core/lan_config.h"
#include "models/producto.h"
#include "models/store.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/local_server_service.h"
#include "support/records.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The shared secret: initTestCase gives it to the server, and get and postBody put it in the
// X-LAN-Key header. Any other value sent gets 403.
const QByteArray kKey = "clave-limites-01";
// Upper bound for every wait on a socket. A wait that runs out is not an error in itself: the
// caller then sees no reply or no close.
constexpr int kWaitMs = 15000;
constexpr int kProducts = 20000;  // a catalogue of about 3 MB: more than one write to the socket

// One parsed reply; contentLength stays -1 when no Content-Length line was found.
struct Reply {
    int status = 0;
    qint64 contentLength = -1;
    QByteArray body;
};

// Status, Content-Length and body of the first reply in the bytes, when they are all there.
std::optional<Reply> parseReply(const QByteArray& data)
{
    // The head ends at the first blank line. Until it has arrived, nothing can be parsed.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    Reply reply;
    const QByteArrayList lines = data.left(end).split('\n');
    // The status is the second space-separated word of the first line: "HTTP/1.1 413 ..." gives
    // 413. A malformed line gives 0.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    // Lines are split on '\n', so each keeps its '\r', and trimmed removes it. mid(15) skips the
    // 15 characters of "content-length:". A later matching line overrides an earlier one.
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("content-length:"))
            reply.contentLength = line.mid(15).trimmed().toLongLong();
    // A reply without Content-Length, or with its body not yet all here, counts as incomplete.
    // With the head ending at 100 and a length of 50, at least 154 bytes are needed.
    if (reply.contentLength < 0 || data.size() < end + 4 + reply.contentLength)
        return std::nullopt;
    reply.body = data.mid(end + 4, reply.contentLength);
    return reply;
}

// A test-side connection to the server, plus a buffer of bytes read but not yet taken as a reply.
// Replies sent back to back may share one read, so what is left over stays buffered for the next
// call. Waits go through QTest::qWaitFor, which keeps the event loop turning while the server on
// this thread works.
class Client {
public:
    explicit Client(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    // Returns true once connected. It returns false as soon as the attempt fails, or when kWaitMs
    // passes first.
    bool connected()
    {
        (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    // Shuts the sending side once everything written has left.
    void shutdownSending()
    {
        (void)QTest::qWaitFor([this] { m_socket.flush(); return m_socket.bytesToWrite() == 0; }, kWaitMs);
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
    }
    // Sends the pieces one by one, the server (on this thread) reading each before the next.
    void sendInPieces(const QByteArray& bytes, const QList<qsizetype>& cuts)
    {
        qsizetype at = 0;
        // cuts are absolute offsets, and the total size is appended so the last piece ends at the
        // end. For 10 bytes and cuts {3,7}, the pieces are [0,3), [3,7) and [7,10).
        for (const qsizetype cut : cuts + QList<qsizetype>{bytes.size()}) {
            m_socket.write(bytes.mid(at, cut - at));
            m_socket.flush();
            at = cut;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    // Parsed form only; the raw bytes of the reply are dropped from the buffer.
    std::optional<Reply> reply()
    {
        std::optional<Reply> out;
        (void)rawReply(&out);
        return out;
    }
    // The next replies, at most count of them (fewer when the connection ends first).
    QList<Reply> replies(qsizetype count)
    {
        QList<Reply> out;
        // Stops at the first missing reply, so a short list means the connection ended or the wait
        // ran out.
        while (out.size() < count) {
            const auto next = reply();
            if (!next)
                break;
            out << *next;
        }
        return out;
    }
    // The bytes of the next whole reply, head and body.
    QByteArray rawReply(std::optional<Reply>* parsed = nullptr)
    {
        // Waits until a whole reply is buffered or the socket has closed.
        std::optional<Reply> out;
        (void)QTest::qWaitFor([&] {
            m_buffer += m_socket.readAll();
            out = parseReply(m_buffer);
            return out.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
        }, kWaitMs);
        // Reads and parses once more after the wait, so bytes that arrived together with the close
        // are not missed.
        m_buffer += m_socket.readAll();
        if (!out)
            out = parseReply(m_buffer);
        QByteArray raw;
        if (out)
            raw = m_buffer.left(m_buffer.indexOf("\r\n\r\n") + 4 + out->contentLength);
        m_buffer.remove(0, raw.size());
        if (parsed)
            *parsed = out;
        return raw;
    }
    // Drains into the buffer while waiting, so unread() can still show what came before the close.
    // Returns true only if the socket reaches UnconnectedState within waitMs.
    bool closedByServer(int waitMs = kWaitMs)
    {
        return QTest::qWaitFor([this] {
            if (m_socket.isOpen())
                m_buffer += m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, waitMs);
    }
    // What arrived and was not taken as a reply.
    QByteArray unread()
    {
        if (m_socket.isOpen())
            m_buffer += m_socket.readAll();
        return m_buffer;
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// A bodiless HTTP/1.1 request with the right key, so it needs no length header.
QByteArray get(const QByteArray& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n"; }

// The request with another version on its request line and the given header lines.
QByteArray variant(QByteArray request, const QByteArray& version, const QByteArray& headers = {})
{
    // The last 8 bytes before the first CRLF are taken as the version and swapped for another
    // 8-byte version, such as "HTTP/1.0". The new header lines go right after the request line.
    // This assumes a request line ending in an 8-byte version, as get and postBody build it.
    const qsizetype lineEnd = request.indexOf("\r\n");
    request.replace(lineEnd - 8, 8, version);
    return request.insert(request.indexOf("\r\n") + 2, headers);
}

QByteArray saleBody(const std::string& id)
{
    // ordered_json keeps this key order in dump(), so the encoding of a given id is always the
    // same string and saleOfSize can size it. Sales differ only by id.
    nlohmann::ordered_json o;
    o["id"] = id;
    o["total_dolar"] = 3.5;
    o["fecha_venta"] = "2025-03-07T14:05:09.120";
    o["sincronizado"] = false;
    o["pago_efectivo_dolar"] = 3.5;
    o["pago_mobile_bs"] = 0.0;
    o["vuelto_bs"] = 0.0;
    o["tasa_bcv_usada"] = 36.5;
    o["buyer_name"] = nullptr;
    o["buyer_rif"] = nullptr;
    o["nro_factura"] = 7;
    o["items_json"] = "[]";
    o["es_fiado"] = 0;
    o["fiado_saldado"] = 0;
    o["buyer_phone"] = nullptr;
    o["fecha_saldo"] = nullptr;
    return QByteArray::fromStdString(o.dump());
}

// Content-Length is taken from the body itself. The key parameter lets a row send a wrong key.
QByteArray postBody(const QByteArray& body, const QByteArray& key = kKey)
{
    return "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + key + "\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray postSale(const std::string& id) { return postBody(saleBody(id)); }

// The same sale sent in chunks of 64 KiB.
QByteArray postChunked(const QByteArray& body)
{
    // 64 << 10 is 65536, written in hex as "10000" on each chunk line. The body ends with the zero
    // chunk and an empty trailer.
    QByteArray out = "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 64 << 10) {
        const QByteArray chunk = body.mid(at, 64 << 10);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A valid sale whose encoded form is exactly size bytes (its items padded).
QByteArray saleOfSize(const std::string& id, qsizetype size)
{
    // Measures the encoding with items_json empty, then pads it with 'i'. 'i' needs no JSON
    // escaping, so each one adds exactly one byte. size must be at least the bare size, or the
    // size_t count wraps.
    nlohmann::ordered_json o = nlohmann::ordered_json::parse(saleBody(id).toStdString());
    o["items_json"] = "";
    const qsizetype bare = qsizetype(o.dump().size());
    o["items_json"] = std::string(size_t(size - bare), 'i');
    return QByteArray::fromStdString(o.dump());
}

// VmRSS in kB from the Linux /proc file of this process, which also runs the server. Returns -1
// when the file or the line is missing.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Scans every stored sale, so it finds a sale whichever way it reached the store.
bool storedSale(const QString& id)
{
    for (const Venta& v : DatabaseService::instance().getAllVentas())
        if (v.id == id)
            return true;
    return false;
}

}  // namespace

// Runs a single server instance and store, with the products loaded once. Tests restart the server
// with the limits they need; the ones that change limits put the short limits back when they end.
class LanServerLimitsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // Picked once by binding a probe to port 0 and releasing it, then given to LanConfig before
    // the server starts.
    quint16 m_port = 0;

    void openStore() { QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("limites"))); }

    // Stops first so the new limits are in place before start. Connections from an earlier row do
    // not carry over.
    void restart(const ConnectionLimits& limits)
    {
        LocalServerService::instance().stop();
        LocalServerService::setConnectionLimitsForTest(limits);
        LocalServerService::instance().start();
    }

    // Small enough that request, idle and stall timeouts fire within about a second. Tests that
    // need a connection to stay open raise idleTimeout or requestTimeout on a copy.
    static ConnectionLimits shortLimits()
    {
        ConnectionLimits limits;
        limits.requestTimeout = 400ms;
        limits.idleTimeout = 1200ms;
        limits.stallTimeout = 500ms;
        limits.maxUnsentBytes = 64 << 10;
        limits.refusalLinger = 200ms;
        return limits;
    }

private Q_SLOTS:
    // Order matters here: the environment comes first, then the port, then the store with its
    // products, then the LAN settings. Only then does the server start with the short limits.
    void initTestCase()
    {
        m_env = std::make_unique<TestEnv>();
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
        m_port = probe.serverPort();
        probe.close();
        openStore();
        std::vector<Producto> productos;
        for (int i = 0; i < kProducts; ++i)
            productos.push_back(makeProducto(QStringLiteral("p-%1").arg(i), QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')),
                                             QStringLiteral("Producto número %1 de la tienda").arg(i), 1.25 + i % 40, 0.75, i % 90));
        DatabaseService::instance().store().productos().putAll(productos);
        LanConfig::setServerPort(m_port);
        LanConfig::setLanSecret(QString::fromUtf8(kKey));
        restart(shortLimits());
    }

    // Stops the server before resetting the database it serves from, and clears the test limits
    // for later suites.
    void cleanupTestCase()
    {
        LocalServerService::instance().stop();
        LocalServerService::setConnectionLimitsForTest(std::nullopt);
        DatabaseService::resetForTest();
        m_env.reset();
    }

    // Heads whose framing could be read more than one way are refused with 400, and a head over 64
    // KiB with 431. Only the well-formed control gets 200.
    void heads_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        const QByteArray start = "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n";
        const QByteArray body = saleBody("v-head");
        const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        QTest::newRow("well formed (control)") << start + length + "\r\n" + body << 200;
        // Conflicting lengths, a repeated length, a sign, a list, folding and a space before the
        // colon all leave the body's end unclear, so each must be refused.
        QTest::newRow("two different Content-Length values")
            << start + length + "Content-Length: " + QByteArray::number(body.size() - 1) + "\r\n\r\n" + body << 400;
        QTest::newRow("the same Content-Length twice") << start + length + length + "\r\n" + body << 400;
        QTest::newRow("negative Content-Length") << start + "Content-Length: -5\r\n\r\n" + body << 400;
        QTest::newRow("Content-Length with a sign") << start + "Content-Length: +" + QByteArray::number(body.size()) + "\r\n\r\n" + body << 400;
        QTest::newRow("Content-Length list") << start + "Content-Length: 3, 3\r\n\r\nabc" << 400;
        QTest::newRow("folded header line") << start + length + "X-Nota: primera\r\n  segunda\r\n\r\n" + body << 400;
        QTest::newRow("folded with a tab") << start + length + "X-Nota: primera\r\n\tsegunda\r\n\r\n" + body << 400;
        QTest::newRow("header line without a colon") << start + length + "X-Nota\r\n\r\n" + body << 400;
        QTest::newRow("space before the colon") << start + "Content-Length : 3\r\n\r\nabc" << 400;
        // Chunked framing together with a Content-Length gives two possible body ends.
        QTest::newRow("chunked with Content-Length")
            << start + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n" << 400;
        QTest::newRow("unknown transfer coding") << start + "Transfer-Encoding: gzip\r\n\r\nabc" << 400;
        QTest::newRow("bad chunk size") << start + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n" << 400;
        // 70 KiB of filler in a single header value puts the head past 64 KiB.
        QTest::newRow("head over 64 KiB") << "GET /health HTTP/1.1\r\nX-Relleno: " + QByteArray(70 << 10, 'r') + "\r\n\r\n" << 431;
    }

    void heads()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        restart(shortLimits());
        Client client(m_port);
        QVERIFY(client.connected());
        client.send(raw);
        const auto reply = client.reply();
        QVERIFY2(reply, "no reply");
        QCOMPARE(reply->status, status);
        // Every framing refusal shares one JSON error body and ends the connection.
        if (status != 200) {
            QCOMPARE(reply->body, QByteArray("{\"error\":\"Solicitud HTTP no válida.\"}"));
            QVERIFY(client.closedByServer());
        }
    }

    // The body cap is the body's own size, not counting the head: exactly 1 MiB is taken.
    void bodyCapIsExact_data()
    {
        // Both framings are checked at, just under and just over 1 MiB = 1048576 body bytes.
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("status");
        for (const bool chunked : {false, true}) {
            const char* framing = chunked ? "chunked" : "by length";
            QTest::addRow("%s, 1 MiB less one byte", framing) << chunked << qint64((1 << 20) - 1) << 200;
            QTest::addRow("%s, exactly 1 MiB", framing) << chunked << qint64(1 << 20) << 200;
            QTest::addRow("%s, 1 MiB and one byte", framing) << chunked << qint64((1 << 20) + 1) << 413;
            QTest::addRow("%s, 1 MiB and 60000 bytes", framing) << chunked << qint64((1 << 20) + 60000) << 413;
        }
    }

    void bodyCapIsExact()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, size);
        QFETCH(int, status);
        restart(shortLimits());
        // The id carries the size and the framing, so every row stores a sale of its own and
        // storedSale cannot see another row's sale.
        const std::string id = "v-cap-" + std::to_string(size) + (chunked ? "-c" : "-l");
        const QByteArray body = saleOfSize(id, size);
        QCOMPARE(body.size(), size);
        Client client(m_port);
        QVERIFY(client.connected());
        client.send(chunked ? postChunked(body) : postBody(body));
        const auto reply = client.reply();
        QVERIFY2(reply, "no reply");
        QCOMPARE(reply->status, status);
        // The sale is stored exactly when the reply is 200. A 413 must leave nothing behind.
        QCOMPARE(storedSale(QString::fromStdString(id)), status == 200);
        if (status == 413) {
            QCOMPARE(reply->body, QByteArray("{\"error\":\"Solicitud demasiado grande: el cuerpo supera 1 MiB.\"}"));
            QVERIFY(client.closedByServer());
        }
    }

    // Requests sent at once: a refusal takes only its own request. Those before it are answered in
    // order; a refusal the stream cannot be followed past (an unread body, a head that does not
    // frame) closes the connection after its reply, one given by a route keeps it open.
    void refusalDropsOnlyItsOwnRequest_data()
    {
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("notStored");
        // Two different Content-Length values, and no key.
        const QByteArray malformed = "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc";
        // A body of 1048577 spaces, one byte over the cap.
        const QByteArray overCap = postBody(QByteArray((1 << 20) + 1, ' '));
        const QByteArray chunkedOverCap = postChunked(QByteArray((1 << 20) + 1, ' '));
        const QByteArray longHead = "GET /health HTTP/1.1\r\nX-Relleno: " + QByteArray(70 << 10, 'r') + "\r\n\r\n";
        QTest::newRow("sale, then a malformed head")
            << QByteArrayList{postSale("v-p1"), malformed} << QList<int>{200, 400} << true << QStringList{"v-p1"} << QStringList{};
        QTest::newRow("two sales, then a body over the cap")
            << QByteArrayList{postSale("v-p2"), postSale("v-p3"), overCap} << QList<int>{200, 200, 413} << true
            << QStringList{"v-p2", "v-p3"} << QStringList{};
        QTest::newRow("sale, then a chunked body over the cap")
            << QByteArrayList{postSale("v-p4"), chunkedOverCap} << QList<int>{200, 413} << true << QStringList{"v-p4"} << QStringList{};
        QTest::newRow("health and a sale, then a head over 64 KiB")
            << QByteArrayList{get("/health"), postSale("v-p5"), longHead} << QList<int>{200, 200, 431} << true << QStringList{"v-p5"}
            << QStringList{};
        QTest::newRow("sale, malformed head, sale: the stream ends at the refusal")
            << QByteArrayList{postSale("v-p6"), malformed, postSale("v-p7")} << QList<int>{200, 400} << true << QStringList{"v-p6"}
            << QStringList{"v-p7"};
        // Nothing after a framing refusal is read, so the sale behind it gets no reply and is not
        // stored.
        QTest::newRow("malformed head first") << QByteArrayList{malformed, postSale("v-p8")} << QList<int>{400} << true << QStringList{}
                                              << QStringList{"v-p8"};
        // A route's own refusals, 403 here and 500 or 404 below, leave the stream framed, so the
        // connection stays open and later requests are served.
        QTest::newRow("wrong key, then a sale: the connection stays")
            << QByteArrayList{postBody(saleBody("v-p9"), "otra"), postSale("v-p10")} << QList<int>{403, 200} << false
            << QStringList{"v-p10"} << QStringList{"v-p9"};
        QTest::newRow("body that is not JSON, then a sale")
            << QByteArrayList{postBody("venta=1"), postSale("v-p11"), get("/nada")} << QList<int>{500, 200, 404} << false
            << QStringList{"v-p11"} << QStringList{};
    }

    void refusalDropsOnlyItsOwnRequest()
    {
        QFETCH(QByteArrayList, requests);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, closed);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, notStored);
        restart(shortLimits());
        Client client(m_port);
        QVERIFY(client.connected());
        // join with no separator puts the requests back to back in one write, so the server sees
        // them pipelined.
        client.send(requests.join());
        QList<int> seen;
        for (const Reply& reply : client.replies(statuses.size()))
            seen << reply.status;
        QCOMPARE(seen, statuses);
        if (closed) {
            QVERIFY(client.closedByServer());
        } else {
            // A 100 ms pause, then the socket must still be connected and must still answer a
            // fresh health request.
            QTest::qWait(100);
            QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
            client.send(get("/health"));
            const auto more = client.reply();
            QVERIFY(more);
            QCOMPARE(more->status, 200);
        }
        // Checks that requests before a refusal took effect and that none after a closing refusal
        // did.
        for (const QString& id : stored)
            QVERIFY2(storedSale(id), qPrintable(id));
        for (const QString& id : notStored)
            QVERIFY2(!storedSale(id), qPrintable(id));
    }

    // A request with "Connection: close", or HTTP/1.0 without keep-alive, gets its whole reply and
    // then the end of the connection: what was sent after it is not answered (nor stored).
    void closingRequestEndsTheConnection_data()
    {
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("notStored");
        const QByteArray close = "Connection: close\r\n";
        const QByteArray keepAlive = "Connection: keep-alive\r\n";
        const QByteArray v11 = "HTTP/1.1";
        const QByteArray v10 = "HTTP/1.0";
        const QByteArray malformed = "POST /api/ventas HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc";
        QTest::newRow("close, then a sale") << QByteArrayList{variant(postSale("v-c1"), v11, close), postSale("v-c2")} << QList<int>{200}
                                            << true << QStringList{"v-c1"} << QStringList{"v-c2"};
        // "close" is matched case-insensitively within a comma list of other tokens.
        QTest::newRow("close in another case among other options")
            << QByteArrayList{variant(get("/health"), v11, "Connection: Upgrade, CLOSE\r\n"), postSale("v-c3")} << QList<int>{200} << true
            << QStringList{} << QStringList{"v-c3"};
        // A second Connection line is read too, not just the first.
        QTest::newRow("close on its own header line after another")
            << QByteArrayList{variant(get("/health"), v11, "Connection: TE\r\n" + close), postSale("v-c4")} << QList<int>{200} << true
            << QStringList{} << QStringList{"v-c4"};
        QTest::newRow("sale, then close, then a sale")
            << QByteArrayList{postSale("v-c5"), variant(get("/health"), v11, close), postSale("v-c6")} << QList<int>{200, 200} << true
            << QStringList{"v-c5"} << QStringList{"v-c6"};
        // After a closing request, the malformed head is never read, so no 400 is sent.
        QTest::newRow("close, then a malformed head: no 400") << QByteArrayList{variant(get("/health"), v11, close), malformed}
                                                             << QList<int>{200} << true << QStringList{} << QStringList{};
        QTest::newRow("close on a refused key") << QByteArrayList{variant(postBody(saleBody("v-c7"), "otra"), v11, close), postSale("v-c8")}
                                                << QList<int>{403} << true << QStringList{} << QStringList{"v-c7", "v-c8"};
        QTest::newRow("close on an unknown route") << QByteArrayList{variant(get("/nada"), v11, close), postSale("v-c9")}
                                                   << QList<int>{404} << true << QStringList{} << QStringList{"v-c9"};
        // The catalogue of about 3 MB is sent in full before the close.
        QTest::newRow("catalogue with close") << QByteArrayList{variant(get("/api/productos/all"), v11, close), postSale("v-c10")}
                                              << QList<int>{200} << true << QStringList{} << QStringList{"v-c10"};
        QTest::newRow("HTTP/1.0, then a sale") << QByteArrayList{variant(postSale("v-c11"), v10), postSale("v-c12")} << QList<int>{200}
                                               << true << QStringList{"v-c11"} << QStringList{"v-c12"};
        QTest::newRow("catalogue in HTTP/1.0") << QByteArrayList{variant(get("/api/productos/all"), v10)} << QList<int>{200} << true
                                               << QStringList{} << QStringList{};
        QTest::newRow("HTTP/1.0 with keep-alive stays")
            << QByteArrayList{variant(postSale("v-c13"), v10, keepAlive), variant(postSale("v-c14"), v10, keepAlive)} << QList<int>{200, 200}
            << false << QStringList{"v-c13", "v-c14"} << QStringList{};
        // "close" wins over "keep-alive" in the same header value.
        QTest::newRow("HTTP/1.0 with keep-alive, then close")
            << QByteArrayList{variant(get("/health"), v10, keepAlive), variant(postSale("v-c15"), v10, "Connection: keep-alive, close\r\n"),
                              postSale("v-c16")}
            << QList<int>{200, 200} << true << QStringList{"v-c15"} << QStringList{"v-c16"};
        QTest::newRow("HTTP/1.1 stays by default") << QByteArrayList{postSale("v-c17"), get("/health"), postSale("v-c18")}
                                                   << QList<int>{200, 200, 200} << false << QStringList{"v-c17", "v-c18"} << QStringList{};
        QTest::newRow("HTTP/1.1 keep-alive stays") << QByteArrayList{variant(postSale("v-c19"), v11, keepAlive), postSale("v-c20")}
                                                   << QList<int>{200, 200} << false << QStringList{"v-c19", "v-c20"} << QStringList{};
    }

    void closingRequestEndsTheConnection()
    {
        QFETCH(QByteArrayList, requests);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, closed);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, notStored);
        // Idle connections stay long past the test: only the request itself can close this one.
        ConnectionLimits limits = shortLimits();
        limits.idleTimeout = 60s;
        restart(limits);
        // Puts the short limits back at scope exit, even when a QCOMPARE returns early.
        const auto restore = qScopeGuard([this] { restart(shortLimits()); });
        Client client(m_port);
        QVERIFY(client.connected());
        client.send(requests.join());
        QList<int> seen;
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            const auto reply = client.reply();
            if (!reply)
                break;
            seen << reply->status;
            // Each body is exactly its Content-Length. A catalogue body, which starts with '[',
            // must list every product.
            QCOMPARE(reply->body.size(), reply->contentLength);
            if (reply->body.startsWith('['))
                QCOMPARE(nlohmann::json::parse(reply->body.toStdString()).size(), std::size_t(kProducts));
        }
        QCOMPARE(seen, statuses);
        if (closed) {
            QVERIFY(client.closedByServer());
            // Nothing beyond the expected replies arrived, so the requests after the closing one
            // got no answer.
            QCOMPARE(client.unread(), QByteArray());
        } else {
            QTest::qWait(100);
            QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
            QCOMPARE(client.unread(), QByteArray());
            client.send(get("/health"));
            const auto more = client.reply();
            QVERIFY(more);
            QCOMPARE(more->status, 200);
        }
        for (const QString& id : stored)
            QVERIFY2(storedSale(id), qPrintable(id));
        for (const QString& id : notStored)
            QVERIFY2(!storedSale(id), qPrintable(id));
    }

    // The client sends its request and shuts its sending side: the reply still comes whole.
    void halfClosedClientGetsItsReply_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<qint64>("minBody");
        QTest::newRow("sale") << postSale("v-half") << QStringLiteral("v-half") << qint64(10);
        // 2 << 20 is 2 MiB, more than the socket takes in one go, so the reply has to be written
        // in several parts after the client has half-closed.
        QTest::newRow("catalogue larger than the socket takes at once") << get("/api/productos/all") << QString() << qint64(2 << 20);
    }

    void halfClosedClientGetsItsReply()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, storedId);
        QFETCH(qint64, minBody);
        Client client(m_port);
        QVERIFY(client.connected());
        client.send(raw);
        // Waits until all the request bytes have left, then shuts only the sending side. Reading
        // stays open.
        client.shutdownSending();
        const auto reply = client.reply();
        QVERIFY2(reply, "no complete reply");
        QCOMPARE(reply->status, 200);
        QVERIFY(reply->body.size() >= minBody);
        QCOMPARE(reply->body.size(), reply->contentLength);
        if (!storedId.isEmpty())
            QVERIFY(storedSale(storedId));
        else
            QCOMPARE(nlohmann::json::parse(reply->body.toStdString()).size(), std::size_t(kProducts));
        // Once the reply is sent, the connection must end; the client can send nothing more on it.
        QVERIFY(client.closedByServer());
    }

    void slowAndIdleConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("first");  // sent and answered first, if any
        QTest::addColumn<QByteArray>("partial");
        // Each row leaves the connection waiting: a head or body cut short, or nothing sent after
        // an answered request. Both the request and the idle limits are covered.
        QTest::newRow("incomplete head") << QByteArray() << QByteArray("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // Dropping the last 20 bytes means Content-Length is never met.
        QTest::newRow("incomplete body") << QByteArray() << postSale("v-slow").chopped(20);
        QTest::newRow("incomplete request after an answered one") << get("/health") << QByteArray("GET /hea");
        QTest::newRow("idle after an answered request") << get("/health") << QByteArray();
        QTest::newRow("idle without a request") << QByteArray() << QByteArray();
    }

    void slowAndIdleConnectionsAreClosed()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, partial);
        Client client(m_port);
        QVERIFY(client.connected());
        if (!first.isEmpty()) {
            client.send(first);
            const auto reply = client.reply();
            QVERIFY(reply);
            QCOMPARE(reply->status, 200);
        }
        client.send(partial);
        // closedByServer waits up to 15 s, far past shortLimits' 400 ms request limit and 1200 ms
        // idle limit.
        QVERIFY(client.closedByServer());
    }

    // A client that asks again and again on one connection and never reads: the server stops
    // reading it, keeps at most what it already answered and closes it.
    void clientThatNeverReadsIsStoppedAndClosed_data()
    {
        QTest::addColumn<qint64>("maxUnsent");
        // 64 KiB is less than a single catalogue, while 256 MiB is more than all 60 together. In
        // both cases the connection must still be closed and memory must stay bounded.
        QTest::newRow("backlog over the unsent bound") << qint64(64 << 10);
        QTest::newRow("backlog under the unsent bound") << qint64(256 << 20);
    }

    void clientThatNeverReadsIsStoppedAndClosed()
    {
        QFETCH(qint64, maxUnsent);
        ConnectionLimits limits = shortLimits();
        limits.maxUnsentBytes = maxUnsent;
        restart(limits);
        Client client(m_port);
        QVERIFY(client.connected());
        // A 4096-byte read buffer makes Qt stop pulling from the kernel, so unread replies back up
        // toward the server.
        client.socket().setReadBufferSize(4096);
        const qint64 before = residentKb();
        qint64 peak = before;
        int sent = 0;
        // Up to 60 catalogue requests, 15 ms apart, stopping once the server has closed the
        // connection.
        for (; sent < 60 && client.socket().state() == QAbstractSocket::ConnectedState; ++sent) {
            client.send(get("/api/productos/all"));
            QTest::qWait(15);
            peak = std::max(peak, residentKb());
        }
        QVERIFY(client.closedByServer());
        peak = std::max(peak, residentKb());
        // Unbounded, 60 catalogues of about 3 MB each would be queued.
        QVERIFY2(peak - before < 64 * 1024, qPrintable(QStringLiteral("grew by %1 kB after %2 requests").arg(peak - before).arg(sent)));
    }

    // Quick replies the system takes only in part (a small send buffer, a client reading them as
    // they come from another thread) leave the stream whole: the sale sent after each batch of
    // lookups is answered and stored.
    void saleAfterALookupBatchIsStored()
    {
        ConnectionLimits limits = shortLimits();
        // A 4096-byte send buffer forces partial writes on quick replies.
        limits.sendBufferBytes = 4096;
        limits.maxUnsentBytes = 4 << 20;
        limits.idleTimeout = 60s;
        restart(limits);
        const auto restore = qScopeGuard([this] { restart(shortLimits()); });
        constexpr int kRounds = 20;
        QList<int> saleStatuses;
        std::atomic<bool> done = false;
        // A blocking POSIX client on its own thread reads while the server on the main thread
        // writes. The main thread keeps its event loop running in qWaitFor.
        std::thread client([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A 10 s receive timeout makes recv return instead of blocking forever when a reply
            // never comes, so the thread always ends.
            timeval timeout{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            QByteArray buffer;
            // Returns the next whole reply, reading more from the socket only when the buffer
            // holds none. Returns nullopt on close, error or timeout.
            auto nextReply = [&]() -> std::optional<Reply> {
                for (;;) {
                    if (const auto reply = parseReply(buffer)) {
                        buffer.remove(0, buffer.indexOf("\r\n\r\n") + 4 + reply->contentLength);
                        return reply;
                    }
                    char chunk[16384];
                    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        return std::nullopt;
                    buffer.append(chunk, n);
                }
            };
            auto sendAll = [fd](const QByteArray& bytes) {
                for (qsizetype at = 0; at < bytes.size();) {
                    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of
                    // SIGPIPE. Sending stops at the first failure.
                    const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    at += n;
                }
            };
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                for (int round = 0; round < kRounds; ++round) {
                    QByteArray lookups;
                    for (int i = 0; i < 200; ++i)
                        lookups += get("/api/productos?codigo=759" + QByteArray::number(i * 7 + round).rightJustified(10, '0'));
                    sendAll(lookups);
                    int answered = 0;
                    while (answered < 200 && nextReply())
                        ++answered;
                    sendAll(postSale("v-lote-" + std::to_string(round)));
                    const auto reply = nextReply();
                    // 0 is recorded when any of the 200 lookups or the sale's own reply is
                    // missing.
                    saleStatuses << (answered == 200 && reply ? reply->status : 0);
                }
            }
            ::close(fd);
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done.load(); }, 120000);
        client.join();
        // saleStatuses is filled on the client thread and read only after join, once that thread
        // has ended.
        QCOMPARE(saleStatuses, QList<int>(kRounds, 200));
        for (int round = 0; round < kRounds; ++round)
            QVERIFY(storedSale(QStringLiteral("v-lote-%1").arg(round)));
    }

    // Each request is read once, the same way by the socket server and the HTTP reader: a head
    // or body that the reader would read otherwise is refused with 400 and ends the connection,
    // alone, behind another request or however it is cut, and nothing of it (a body, a trailer)
    // is ever answered as a request. Whatever both read alike is answered, in order, and the
    // lookup sent behind it too. In a sale's id, '#' stands for the way it is sent.
    void everyRequestHasOneReading_data()
    {
        // Each row is a request variant, the status it must get and, for sales, the id that must
        // be stored only on 200.
        QTest::addColumn<QByteArray>("variant");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sale");  // stored when the status is 200, otherwise not
        const QByteArray key = "X-LAN-Key: " + kKey + "\r\n";
        const QByteArray lookup = get("/api/productos?codigo=7590000000001");
        // Inserts header lines right after the request line.
        auto withHeaders = [](QByteArray request, const QByteArray& lines) { return request.insert(request.indexOf("\r\n") + 2, lines); };
        // Two chunks holding the two halves of the body. lineEnd ends every chunk line, and
        // trailer goes between the zero chunk and the final lineEnd.
        auto chunkedSale = [&key](const std::string& id, const QByteArray& lineEnd, const QByteArray& trailer) {
            const QByteArray body = saleBody(id);
            const QByteArray half = body.left(body.size() / 2);
            const QByteArray rest = body.mid(half.size());
            return "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\n" + key + "Transfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(half.size(), 16) + lineEnd + half + lineEnd + QByteArray::number(rest.size(), 16) + lineEnd + rest +
                   lineEnd + "0" + lineEnd + trailer + lineEnd;
        };
        auto fields = [](int count) {
            QByteArray lines;
            for (int i = 0; i < count; ++i)
                lines += "F" + QByteArray::number(i) + ": v\r\n";
            return lines;
        };
        const QByteArray crlf = "\r\n";
        // Names with '@', a NUL, '(' or non-ASCII bytes; the row name shows the name in hex.
        for (const QByteArray name : {QByteArray("X@A"), QByteArray("X\0A", 3), QByteArray("X(A"), QByteArray("X\xc3\xb1")})
            QTest::addRow("lookup with header name %s", name.toHex().constData()) << withHeaders(lookup, name + ": b\r\n") << 400 << QString();
        // get already sends Host and X-LAN-Key, so 98 more lines make 100 fields and 99 make 101.
        QTest::newRow("lookup with 100 header fields") << withHeaders(lookup, fields(98)) << 200 << QString();
        QTest::newRow("lookup with 101 header fields") << withHeaders(lookup, fields(99)) << 400 << QString();
        QTest::newRow("lookup with a lone CR in a value") << withHeaders(lookup, "X-Nota: a\rb\r\n") << 400 << QString();
        QTest::newRow("lookup with a tab in the request line") << QByteArray(lookup).replace("GET ", "GET\t") << 400 << QString();
        // Bare LF is taken in a head, but not on chunk lines (row below).
        QTest::newRow("lookup with bare LF line ends") << QByteArray(lookup).replace("\r\n", "\n") << 200 << QString();
        // The start of a lookup, used as a sale's body. It must never be answered as a request of
        // its own.
        const QByteArray hidden = "GET /api/productos?codigo=7590000000004 HTTP/1.1\r\n" + key;
        QTest::newRow("sale with an odd header, its body an unfinished lookup")
            << "POST /api/ventas HTTP/1.1\r\nX@A: b\r\n" + key + "Content-Length: " + QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden
            << 400 << QString();
        QTest::newRow("sale with an odd header") << withHeaders(postSale("v-1r-06-#"), "X@A: b\r\n") << 400 << QStringLiteral("v-1r-06-#");
        QTest::newRow("chunked sale") << chunkedSale("v-1r-01-#", crlf, {}) << 200 << QStringLiteral("v-1r-01-#");
        // The trailer holds a lookup without its final CRLF, which the closing lineEnd supplies.
        QTest::newRow("chunked sale with a trailer holding a lookup")
            << chunkedSale("v-1r-02-#", crlf, "XX" + lookup.chopped(2)) << 400 << QStringLiteral("v-1r-02-#");
        QTest::newRow("chunked sale with a trailer holding an unfinished sale")
            << chunkedSale("v-1r-03-#", crlf, "POST /api/ventas HTTP/1.1\r\n" + key + "Content-Length: 40") << 400 << QStringLiteral("v-1r-03-#");
        QTest::newRow("chunked sale with a valid trailer") << chunkedSale("v-1r-04-#", crlf, "X-T: v\r\n") << 400 << QStringLiteral("v-1r-04-#");
        QTest::newRow("chunked sale with bare LF chunk lines") << chunkedSale("v-1r-05-#", "\n", {}) << 400 << QStringLiteral("v-1r-05-#");
        QTest::newRow("Transfer-Encoding twice")
            << withHeaders(chunkedSale("v-1r-07-#", crlf, {}), "Transfer-Encoding: gzip\r\n") << 400 << QStringLiteral("v-1r-07-#");
        QTest::newRow("sale by length") << postSale("v-1r-08-#") << 200 << QStringLiteral("v-1r-08-#");
    }

    void everyRequestHasOneReading()
    {
        QFETCH(QByteArray, variant);
        QFETCH(int, status);
        QFETCH(QString, sale);
        // Idle and slow connections stay long past the test: only the request can close this one.
        ConnectionLimits limits = shortLimits();
        limits.idleTimeout = 60s;
        limits.requestTimeout = 60s;
        restart(limits);
        const auto restore = qScopeGuard([this] { restart(shortLimits()); });
        const QByteArray behind = get("/api/productos?codigo=7590000000003");
        const QByteArray lead = get("/health");
        enum Mode { Alone, BehindARequest, ByteByByte, CutBeforeEveryLf };
        for (const Mode mode : {Alone, BehindARequest, ByteByByte, CutBeforeEveryLf}) {
            const QByteArray tag = QByteArray::number(int(mode));
            // '#' becomes the mode number, so each mode stores its own sale: "v-1r-01-#" becomes
            // "v-1r-01-2" in ByteByByte.
            const QByteArray request = QByteArray(variant).replace('#', tag);
            // The lookup of p-3 always follows, so a 200 row must also answer it, and a 400 row
            // must not.
            const QByteArray stream = (mode == BehindARequest ? lead : QByteArray()) + request + behind;
            Client client(m_port);
            QVERIFY(client.connected());
            QList<qsizetype> cuts;
            // ByteByByte cuts at every offset. CutBeforeEveryLf cuts before each '\n', so a CR and
            // its LF arrive in separate reads.
            for (qsizetype at = 1; at < stream.size(); ++at)
                if (mode == ByteByByte || (mode == CutBeforeEveryLf && stream[at] == '\n'))
                    cuts << at;
            client.sendInPieces(stream, cuts);
            // The leading health check, if any, gets 200. Then comes the variant's status, then
            // 200 for the lookup behind it when the variant was accepted.
            QList<int> expected = mode == BehindARequest ? QList<int>{200, status} : QList<int>{status};
            if (status == 200)
                expected << 200;
            const QList<Reply> replies = client.replies(expected.size());
            QList<int> seen;
            QByteArray got;
            for (const Reply& reply : replies) {
                seen << reply.status;
                got += " " + QByteArray::number(reply.status);
            }
            const QByteArray where = "mode " + tag;
            QVERIFY2(seen == expected, (where + ", replies" + got).constData());
            if (status == 200) {
                // Code 7590000000003 belongs to p-3, so its body must name that id.
                QVERIFY2(replies.last().body.contains("\"id\":\"p-3\""), where.constData());
            } else {
                QCOMPARE(replies.last().body, QByteArray("{\"error\":\"Solicitud HTTP no válida.\"}"));
                QVERIFY2(client.closedByServer(), where.constData());
                // After the 400, nothing more arrived, so no body or trailer was answered as a
                // request.
                QVERIFY2(client.unread().isEmpty(), where.constData());
            }
            if (!sale.isEmpty())
                QVERIFY2(storedSale(QString(sale).replace(QLatin1Char('#'), QString::fromLatin1(tag))) == (status == 200), where.constData());
        }
    }

    // A client on a slow link that never stops reading gets the whole catalogue, however long
    // its unsent part stays over the bound.
    void slowReaderGetsTheWholeCatalogue()
    {
        restart(shortLimits());
        Client client(m_port);
        QVERIFY(client.connected());
        QTcpSocket& socket = client.socket();
        // Both buffers are 32 KiB, so the kernel and Qt hold only a small part of the catalogue at
        // a time.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32 << 10);
        socket.setReadBufferSize(32 << 10);
        client.send(get("/api/productos/all"));
        QByteArray data;
        std::optional<Reply> reply;
        // About 1.5 MB/s: the 3 MB take twice the stall limit and more.
        for (int turn = 0; turn < 1000 && !reply && socket.state() == QAbstractSocket::ConnectedState; ++turn) {
            QTest::qWait(20);
            // At most 32 KiB every 20 ms is about 1.6 MB/s, so 3 MB take roughly 2 s, four times
            // the 500 ms stallTimeout.
            data += socket.read(32 << 10);
            reply = parseReply(data);
        }
        QVERIFY2(reply, qPrintable(QStringLiteral("%1 bytes before the connection ended").arg(data.size())));
        QCOMPARE(reply->status, 200);
        QCOMPARE(nlohmann::json::parse(reply->body.toStdString()).size(), std::size_t(kProducts));
    }

    // A lookup answered on its head gives the very bytes the route gives (which answers the same
    // lookup with its code escaped).
    void quickReplyIsTheRoutesOwn_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<int>("status");
        // "%37" is '7' percent-encoded and "%41" is 'A', so both requests name the same code.
        QTest::newRow("found") << QByteArray("7590000000005") << QByteArray("%37590000000005") << 200;
        QTest::newRow("not found") << QByteArray("ABC123") << QByteArray("%41BC123") << 404;
    }

    void quickReplyIsTheRoutesOwn()
    {
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, escaped);
        QFETCH(int, status);
        restart(shortLimits());
        Client client(m_port);
        QVERIFY(client.connected());
        client.send(get("/api/productos?codigo=" + code));
        std::optional<Reply> quick;
        // Keeps the raw head and body, so the two replies can be compared byte for byte, headers
        // included.
        const QByteArray quickBytes = client.rawReply(&quick);
        QVERIFY(quick);
        QCOMPARE(quick->status, status);
        client.send(get("/api/productos?codigo=" + escaped));
        const QByteArray routeBytes = client.rawReply();
        QCOMPARE(quickBytes, routeBytes);
    }

    // The catalogue is encoded once per version of the product collection.
    void catalogueIsKeptUntilTheProductsChange()
    {
        restart(shortLimits());
        // Each pull opens a new connection. It returns an empty array on connection failure or on
        // any status other than 200.
        auto pull = [this] {
            Client client(m_port);
            if (!client.connected())
                return QByteArray();
            client.send(get("/api/productos/all"));
            const auto reply = client.reply();
            return reply && reply->status == 200 ? reply->body : QByteArray();
        };
        const QByteArray first = pull();
        QVERIFY(first.contains("\"Producto número 7 de la tienda\""));
        // Written behind the collection's back: a catalogue kept from before does not show it.
        DatabaseService::instance().store().exec(QStringLiteral("UPDATE productos SET nombre = 'Oculto' WHERE id = 'p-7'"));
        QCOMPARE(pull(), first);

        Producto p3 = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-3"));
        p3.nombre = QStringLiteral("Cambiado");
        // A save through the service counts as a change. The catalogue is encoded again and now
        // also shows the name written earlier by SQL.
        DatabaseService::instance().saveProducto(p3);
        const QByteArray afterSave = pull();
        QVERIFY(afterSave.contains("\"Cambiado\""));
        QVERIFY(afterSave.contains("\"Oculto\""));

        Producto p5 = *DatabaseService::instance().getProductoByUuid(QStringLiteral("p-5"));
        // A removal also counts as a change, and its neighbours stay in the list.
        DatabaseService::instance().deleteProducto(*p5.storeId);
        const QByteArray afterRemove = pull();
        QVERIFY(!afterRemove.contains("\"id\":\"p-5\""));
        QVERIFY(afterRemove.contains("\"id\":\"p-6\""));

        // A store opened again is another store: nothing is taken from before.
        DatabaseService::instance().store().exec(QStringLiteral("UPDATE productos SET nombre = 'Reabierto' WHERE id = 'p-8'"));
        // A reset and reopen start a new store, so the catalogue is built from the table,
        // including the SQL edit.
        DatabaseService::resetForTest();
        openStore();
        QVERIFY(pull().contains("\"Reabierto\""));
    }
};

QTEST_GUILESS_MAIN(LanServerLimitsTest)
#include "lan_server_limits_test.moc"
