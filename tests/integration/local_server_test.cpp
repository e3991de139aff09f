/*
 * Runs the LAN HTTP service in-process and checks, over raw sockets, what each request gets back
 * and what it leaves behind. The service listens on a free local port and is restarted through
 * serveWithKey only when the configured key changes. Connection drives one TCP connection on the
 * same thread and cuts replies out of its buffer one by one. Each check compares status, CORS
 * headers and body, and verifies that stock is unchanged, the sales notifier and push-hook counts,
 * stored sales and captured log lines. Tests that stop the service clear m_runningKey, so the next
 * serveWithKey starts it again.
 */
#include "core/errors.h"
#include "core/lan_config.h"
#include "core/log.h"
#include "models/producto.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/local_server_service.h"
#include "support/test_env.h"
#include "support/records.h"

#include <QCoroTask>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

using ordered_json = nlohmann::ordered_json;

namespace {

// Configured key for most rows; routes also checks that no captured log line contains the
// configured key.
const QString kKey = QStringLiteral("clave-caja-0001");
// Upper bound in milliseconds for every event-loop wait; a reply not complete by then counts as
// missing.
constexpr int kWaitMs = 15000;

// One parsed response. Headers are kept as raw pairs in arrival order, so a repeated header stays
// visible.
struct HttpReply {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Gathers every value whose name matches case-insensitively. Comparing the result with a
    // one-element list therefore also proves the header was sent exactly once.
    QByteArrayList values(const QByteArray& name) const
    {
        QByteArrayList out;
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                out << value;
        return out;
    }
};

// One HTTP/1.1 connection to 127.0.0.1, driven through the event loop (the server runs on the
// same thread).
class Connection {
public:
    // The connect is asynchronous; call connected() before sending to learn whether it succeeded.
    explicit Connection(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    // Waits until the socket is either connected or back to unconnected, then reports which. A
    // refused connect gives false, which tests use to prove nothing listens on a port.
    bool connected()
    {
        (void)QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    // Only queues the bytes; they go out when the event loop next runs, for instance inside
    // reply().
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    // Each piece in its own write, the event loop (and so the server) running in between: for a
    // while, or for one pass only (the server has then answered at most one request of the last).
    void sendApart(const QByteArrayList& pieces, bool onePass = false)
    {
        for (const QByteArray& piece : pieces) {
            m_socket.write(piece);
            m_socket.flush();
            // One processEvents pass lets the server read the earlier pieces and answer some of
            // them before the next write. The 2 ms wait in the other branch gives it time between
            // pieces.
            if (onePass)
                QCoreApplication::processEvents();
            else
                QTest::qWait(2);
        }
    }

    // Polls readAll into m_buffer and tries to cut one whole reply, stopping early if the server
    // closed. Bytes after that reply stay buffered, so pipelined replies come out one per call, in
    // order.
    std::optional<HttpReply> reply()
    {
        std::optional<HttpReply> out;
        (void)QTest::qWaitFor([&] {
            m_buffer += m_socket.readAll();
            out = take();
            return out.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
        }, kWaitMs);
        // After a timeout or a close, one last read picks up bytes that arrived together with the
        // disconnect.
        if (!out) {
            m_buffer += m_socket.readAll();
            out = take();
        }
        return out;
    }

    // Discards anything received and reports whether the server closed the socket within kWaitMs.
    bool closedByServer()
    {
        return QTest::qWaitFor([this] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, kWaitMs);
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Once the server has closed: what it sent after the replies taken.
    std::optional<QByteArray> restOnceClosed()
    {
        // Gives nullopt if the server did not close in time. Otherwise it returns every byte not
        // yet taken as a reply, so an empty array means nothing followed the replies.
        if (!QTest::qWaitFor([this] {
                m_buffer += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            }, kWaitMs))
            return std::nullopt;
        return m_buffer + m_socket.readAll();
    }

private:
    // Parses the header block up to the first blank line, then uses Content-Length (0 when absent)
    // as the body size. It returns nullopt, leaving the buffer untouched, until the whole body is
    // buffered. Example: for "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}" the blank line
    // starts at 34, so 34 + 4 + 2 = 40 bytes are needed.
    std::optional<HttpReply> take()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        // Splitting on '\n' leaves a '\r' at the end of each line; the trimmed() calls below drop
        // it.
        const QByteArrayList lines = m_buffer.left(end).split('\n');
        HttpReply reply;
        const QByteArrayList statusLine = lines.value(0).trimmed().split(' ');
        // The second space-separated token of the status line, e.g. "404" in "HTTP/1.1 404 Not
        // Found".
        reply.status = statusLine.value(1).toInt();
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            reply.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (m_buffer.size() < end + 4 + length)
            return std::nullopt;
        reply.body = m_buffer.mid(end + 4, length);
        // Removes only this reply, so the next pipelined one now starts the buffer.
        m_buffer.remove(0, end + 4 + length);
        return reply;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// Builds a raw HTTP/1.1 request. Each extra header must already end in CRLF. Content-Length is
// added when there is a body or the method is POST, so an empty POST still says "Content-Length:
// 0".
QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& headers = {},
                   const QByteArray& body = {})
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    if (!body.isEmpty() || method == "POST")
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// Sends the body as 64 KiB chunks of 'x', with sizes in hex, followed by the zero-size chunk. The
// total is rounded up to whole chunks: 2 << 20 gives 32 chunks.
QByteArray chunked(const QByteArray& target, const QByteArray& headers, qsizetype total)
{
    QByteArray out = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n" + headers + "\r\n";
    const QByteArray chunk(64 * 1024, 'x');
    for (qsizetype sent = 0; sent < total; sent += chunk.size())
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    return out + "0\r\n\r\n";
}

// Header carrying the key as UTF-8; pass another key to exercise refusal.
QByteArray keyHeader(const QString& key = kKey) { return "X-LAN-Key: " + key.toUtf8() + "\r\n"; }

// Complete sale in fixed key order. ordered_json keeps insertion order, so routes can compare its
// compact dump byte for byte with the stored sale's toJson() dump.
ordered_json saleForm(const std::string& id)
{
    ordered_json o;
    o["id"] = id;
    o["total_dolar"] = 12.5;
    o["fecha_venta"] = "2025-03-07T14:05:09.120";
    o["sincronizado"] = false;
    o["pago_efectivo_dolar"] = 10.0;
    o["pago_mobile_bs"] = 91.25;
    o["vuelto_bs"] = 0.0;
    o["tasa_bcv_usada"] = 36.5;
    o["buyer_name"] = "Ana Pérez";
    o["buyer_rif"] = "V-12345678";
    o["nro_factura"] = 41;
    o["items_json"] = "[{\"id\":\"p-1\",\"cantidad\":2}]";
    o["es_fiado"] = 0;
    o["fiado_saldado"] = 0;
    o["buyer_phone"] = nullptr;
    o["fecha_saldo"] = nullptr;
    return o;
}

QByteArray bytes(const ordered_json& o) { return QByteArray::fromStdString(o.dump()); }

Producto product(const QString& id, const QString& barcode, const QString& name, double price, double cost, qint64 stock)
{
    return makeProducto(id, barcode, name, price, cost, stock);
}

// Exact bodies expected for the three products seeded in initTestCase. kForm2 shows that quotes
// are escaped while non-ASCII text and '<' pass unchanged.
const QByteArray kForm1 = "{\"id\":\"p-1\",\"codigo_barras\":\"7591001\",\"nombre\":\"Harina PAN\",\"precio_dolar\":1.5,\"precio_compra\":1.0,\"stock_local\":10}";
const QByteArray kForm2 = "{\"id\":\"p-2\",\"codigo_barras\":\"CAFÉ-1\",\"nombre\":\"Café \\\"Añejo\\\" <b>x\",\"precio_dolar\":0.1,\"precio_compra\":0.07,\"stock_local\":0}";
const QByteArray kForm3 = "{\"id\":\"p-3\",\"codigo_barras\":\"0000\",\"nombre\":\"Queso\",\"precio_dolar\":12.0,\"precio_compra\":8.25,\"stock_local\":3}";

// Snapshot of every product as "id=stock/revision". routes compares it before and after each
// request to prove no route touched stock or revisions.
QString stockLine()
{
    QStringList out;
    for (const Producto& p : DatabaseService::instance().getAllProductos())
        out << p.id + QLatin1Char('=') + QString::number(p.stockLocal) + QLatin1Char('/') + QString::number(p.storeRevision);
    return out.join(QLatin1Char(' '));
}

// Counts all stored sales with that id and returns the last one seen. The count lets tests prove
// that a repeated id did not create a second row.
std::optional<Venta> storedSale(const QString& id, int* count)
{
    std::optional<Venta> found;
    *count = 0;
    for (const Venta& v : DatabaseService::instance().getAllVentas())
        if (v.id == id) {
            ++*count;
            found = v;
        }
    return found;
}

// Decodes the data and reports whether any byte sequence was invalid UTF-8.
bool validUtf8(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    return !decoder.hasError();
}

// Binding port 0 lets the system pick an unused port, which is released when probe is destroyed.
// serverPort() is 0 if the listen failed.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// Whether a row's body must equal the reply or only start it; Prefix is for errors that end in
// library message text.
enum class Match { Exact, Prefix };

}  // namespace

// Registers Match so it can be a QTest data column.
Q_DECLARE_METATYPE(Match)

class LocalServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    quint16 m_port = 0;
    // Key the service was last started with. It is cleared whenever a test stops the service, so
    // serveWithKey starts it again.
    QString m_runningKey;
    // Counted by the store's push hook; each stored sale should add exactly one.
    int m_pushes = 0;

    // Opens the store and installs the push hook. routes calls it again after a row that reset the
    // store.
    void openStore()
    {
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("lan_test")));
        DatabaseService::instance().setPushHook([this] { ++m_pushes; });
    }

    // The service running on m_port with the given configured key.
    void serveWithKey(const QString& key)
    {
        auto& service = LocalServerService::instance();
        // The restart is skipped when the key is unchanged, because start() while running keeps
        // the old port and key (see secondStartChangesNothing).
        if (service.isRunning() && m_runningKey == key)
            return;
        service.stop();
        LanConfig::setServerPort(m_port);
        LanConfig::setLanSecret(key);
        service.start();
        m_runningKey = key;
    }

private Q_SLOTS:
    // Seeds p-1, p-2 and p-3 in that order; the catalogue row expects this order and these exact
    // values.
    void initTestCase()
    {
        m_env = std::make_unique<TestEnv>();
        m_port = freePort();
        QVERIFY(m_port != 0);
        openStore();
        auto& db = DatabaseService::instance();
        Producto p1 = product(QStringLiteral("p-1"), QStringLiteral("7591001"), QStringLiteral("Harina PAN"), 1.5, 1.0, 10);
        Producto p2 = product(QStringLiteral("p-2"), QStringLiteral("CAFÉ-1"), QStringLiteral("Café \"Añejo\" <b>x"), 0.1, 0.07, 0);
        Producto p3 = product(QStringLiteral("p-3"), QStringLiteral("0000"), QStringLiteral("Queso"), 12.0, 8.25, 3);
        db.saveProducto(p1);
        db.saveProducto(p2);
        db.saveProducto(p3);
        // Delivers events queued by the saves before the first test runs.
        QCoreApplication::sendPostedEvents();
    }

    // The service is stopped before the store it reads is reset, and the environment is dropped
    // last.
    void cleanupTestCase()
    {
        LocalServerService::instance().stop();
        DatabaseService::resetForTest();
        m_env.reset();
    }

    // Each row is one request on a fresh connection, with the reply and the side effects it must
    // have.
    void routes_data()
    {
        QTest::addColumn<QString>("configuredKey");
        QTest::addColumn<bool>("storeClosed");
        QTest::addColumn<QByteArray>("prePost");  // a sale posted before the request
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Match>("match");
        QTest::addColumn<QString>("storedId");  // a sale that must be stored exactly as posted
        QTest::addColumn<int>("notifierDelta");
        QTest::addColumn<QString>("log");

        const QByteArray json = "application/json";
        const QByteArray text = "text/plain";
        const QByteArray notFound = "Route not found";
        const QByteArray forbidden = "{\"error\":\"Clave LAN incorrecta.\"}";
        // Defaults let most rows give only the request and the expected reply. The trailing
        // parameters cover a stored sale, the notifier delta, a log line, the configured key, a
        // closed store and a sale posted first.
        auto row = [&](const char* name, const QByteArray& raw, int status, const QByteArray& type, const QByteArray& body,
                       Match match = Match::Exact, const QString& storedId = {}, int notifierDelta = 0, const QString& log = {},
                       const QString& key = kKey, bool storeClosed = false, const QByteArray& prePost = {}) {
            QTest::newRow(name) << key << storeClosed << prePost << raw << status << type << body << match << storedId
                                << notifierDelta << log;
        };

        // The health route answers without any key.
        row("health without key", request("GET", "/health"), 200, json, "{\"status\":\"online\",\"server_ip\":\"0.0.0.0\"}");
        // The key is checked before parameters, so a wrong key with a missing codigo gets 403, not
        // 400.
        row("wrong key before missing codigo", request("GET", "/api/productos", keyHeader(QStringLiteral("otra"))), 403, json, forbidden);
        // Keys one byte shorter or one byte longer than the configured one are both refused.
        row("key one byte short", request("GET", "/api/productos?codigo=7591001", keyHeader(kKey.chopped(1))), 403, json, forbidden);
        row("key with one byte more", request("GET", "/api/productos?codigo=7591001", keyHeader(kKey + QLatin1Char('1'))), 403, json, forbidden);
        row("no key header", request("GET", "/api/productos?codigo=7591001"), 403, json, forbidden);
        // The key header's name is matched case-insensitively.
        row("header name in lower case", request("GET", "/api/productos?codigo=7591001", "x-lan-key: " + kKey.toUtf8() + "\r\n"), 200, json, kForm1);
        row("codigo empty", request("GET", "/api/productos?codigo=", keyHeader()), 400, json, "{\"error\":\"Parámetro codigo requerido.\"}");
        row("codigo missing", request("GET", "/api/productos", keyHeader()), 400, json, "{\"error\":\"Parámetro codigo requerido.\"}");
        row("unknown codigo", request("GET", "/api/productos?codigo=7591002", keyHeader()), 404, json, "{\"error\":\"Producto no encontrado.\"}");
        row("found product, exact bytes", request("GET", "/api/productos?codigo=7591001", keyHeader()), 200, json, kForm1);
        row("percent-encoded non-ASCII codigo", request("GET", "/api/productos?codigo=CAF%C3%89-1", keyHeader()), 200, json, kForm2);
        // codigo is percent-decoded and then compared case-sensitively.
        row("codigo is case-sensitive", request("GET", "/api/productos?codigo=caf%C3%A9-1", keyHeader()), 404, json, "{\"error\":\"Producto no encontrado.\"}");
        // codigo decodes to a quoted SQL fragment and must be treated as a plain value that
        // matches nothing.
        row("codigo with SQL", request("GET", "/api/productos?codigo=%27%20OR%201%3D1%20--", keyHeader()), 404, json, "{\"error\":\"Producto no encontrado.\"}");
        row("catalogue in store order", request("GET", "/api/productos/all", keyHeader()), 200, json, "[" + kForm1 + "," + kForm2 + "," + kForm3 + "]");
        row("catalogue with wrong key", request("GET", "/api/productos/all", keyHeader(QStringLiteral("x"))), 403, json, forbidden);
        // A CORS preflight gets no special handling and falls to the text/plain 404, still
        // carrying the CORS headers.
        row("OPTIONS", request("OPTIONS", "/api/productos", "Access-Control-Request-Method: GET\r\n"), 404, text, notFound);
        row("POST /health", request("POST", "/health"), 404, text, notFound);
        row("GET /api/ventas", request("GET", "/api/ventas", keyHeader()), 404, text, notFound);
        // Paths match exactly; a trailing slash is a different route.
        row("trailing slash", request("GET", "/health/"), 404, text, notFound);
        row("unknown path", request("GET", "/api/clientes", keyHeader()), 404, text, notFound);

        const ordered_json sale = saleForm("v-1");
        // A stored sale must equal what was sent, raise the notifier by one, schedule one push and
        // log its id.
        row("valid sale", request("POST", "/api/ventas", keyHeader(), bytes(sale)), 200, json, "{\"success\":true,\"id\":\"v-1\"}",
            Match::Exact, QStringLiteral("v-1"), 1, QStringLiteral("[LAN-Server] 📦 Venta recibida de Caja cliente: v-1"));
        ordered_json fiado = saleForm("v-fiado");
        fiado["es_fiado"] = 1;
        fiado["sincronizado"] = true;
        fiado["fecha_saldo"] = "2025-03-08T09:00:00.000001";
        // The credit flag, the sync flag and a timestamp with six fractional digits must all
        // survive storage byte for byte.
        row("credit sale keeps flag, sync state and microseconds", request("POST", "/api/ventas", keyHeader(), bytes(fiado)), 200, json,
            "{\"success\":true,\"id\":\"v-fiado\"}", Match::Exact, QStringLiteral("v-fiado"), 1);
        ordered_json first = saleForm("v-dup");
        ordered_json second = saleForm("v-dup");
        second["total_dolar"] = 99.0;
        second["buyer_name"] = nullptr;
        // prePost stores the first copy; this second copy must replace it, so only one row remains
        // and it equals the second copy, including the null buyer_name.
        row("same id replaces the first copy", request("POST", "/api/ventas", keyHeader(), bytes(second)), 200, json,
            "{\"success\":true,\"id\":\"v-dup\"}", Match::Exact, QStringLiteral("v-dup"), 1, {}, kKey, false, bytes(first));
        row("sale without key", request("POST", "/api/ventas", {}, bytes(saleForm("v-nokey"))), 403, json, forbidden);
        // A JSON array is refused as a whole: nothing is stored and the error is logged.
        row("array body", request("POST", "/api/ventas", keyHeader(), "[" + bytes(saleForm("v-arr")) + "]"), 500, json,
            "{\"error\":\"No se pudo guardar la venta: el cuerpo no es un objeto JSON\"}", Match::Exact, {}, 0,
            QStringLiteral("[LAN-Server] Error procesando venta: el cuerpo no es un objeto JSON"));
        ordered_json boolFlag = saleForm("v-bool");
        boolFlag["es_fiado"] = true;
        // Field types are strict: a boolean es_fiado is refused even though the value is valid
        // JSON.
        row("es_fiado as boolean", request("POST", "/api/ventas", keyHeader(), bytes(boolFlag)), 500, json,
            "{\"error\":\"No se pudo guardar la venta: Campo \\\"es_fiado\\\": se esperaba un entero o null\"}");
        ordered_json textTotal = saleForm("v-text");
        textTotal["total_dolar"] = "12.5";
        row("total as text", request("POST", "/api/ventas", keyHeader(), bytes(textTotal)), 500, json,
            "{\"error\":\"No se pudo guardar la venta: Campo \\\"total_dolar\\\": se esperaba un número\"}");
        ordered_json noId = saleForm("x");
        noId.erase("id");
        row("missing id", request("POST", "/api/ventas", keyHeader(), bytes(noId)), 500, json,
            "{\"error\":\"No se pudo guardar la venta: Campo \\\"id\\\": se esperaba un valor\"}");
        // Prefix matches, because the rest of these replies is the JSON library's own message.
        row("not JSON", request("POST", "/api/ventas", keyHeader(), "venta=1"), 500, json,
            "{\"error\":\"No se pudo guardar la venta: [json.exception.parse_error.101]", Match::Prefix);
        row("empty body", request("POST", "/api/ventas", keyHeader()), 500, json,
            "{\"error\":\"No se pudo guardar la venta: [json.exception.parse_error.101]", Match::Prefix);
        QByteArray badUtf8 = bytes(saleForm("v-utf8"));
        // Replaces the UTF-8 bytes of the name so the body is no longer valid UTF-8. The reply
        // must still be valid UTF-8, which validUtf8 checks in routes.
        badUtf8.replace("Ana P\xc3\xa9rez", "Ana P\xe9rez\xff");
        row("text that is not UTF-8", request("POST", "/api/ventas", keyHeader(), badUtf8), 500, json,
            "{\"error\":\"No se pudo guardar la venta: [json.exception.parse_error.101]", Match::Prefix);
        // 1e999 does not fit a double, so parsing fails with out_of_range 406.
        row("number too large", request("POST", "/api/ventas", keyHeader(), bytes(saleForm("v-big")).replace("12.5", "1e999")), 500, json,
            "{\"error\":\"No se pudo guardar la venta: [json.exception.out_of_range.406]", Match::Prefix);
        // With 200000 nested brackets the expected reply is the missing-id error, not a parse
        // error, so the parser must get through the nesting.
        row("deeply nested body", request("POST", "/api/ventas", keyHeader(), "{\"a\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}"),
            500, json, "{\"error\":\"No se pudo guardar la venta: Campo \\\"id\\\": se esperaba un valor\"}");

        ordered_json nearCap = saleForm("v-near-cap");
        // One million characters of items_json keep the whole body just under the 1 MiB
        // (1048576-byte) cap.
        nearCap["items_json"] = std::string(1000000, 'i');
        row("body just under 1 MiB", request("POST", "/api/ventas", keyHeader(), bytes(nearCap)), 200, json,
            "{\"success\":true,\"id\":\"v-near-cap\"}", Match::Exact, QStringLiteral("v-near-cap"), 1);
        const QByteArray tooLarge = "{\"error\":\"Solicitud demasiado grande: el cuerpo supera 1 MiB.\"}";
        // 2 << 20 = 2097152 bytes. The cap applies to a declared length, to a chunked body with no
        // length, and before routing, so an unknown path gets 413 rather than 404.
        row("2 MiB body", request("POST", "/api/ventas", keyHeader(), QByteArray(2 << 20, ' ')), 413, json, tooLarge);
        row("2 MiB chunked body", chunked("/api/ventas", keyHeader(), 2 << 20), 413, json, tooLarge);
        row("2 MiB body on an unknown route", request("POST", "/nada", {}, QByteArray(2 << 20, ' ')), 413, json, tooLarge);

        // With an empty configured key every protected route is refused, even for an empty header,
        // while health stays open.
        row("empty configured key, no header", request("GET", "/api/productos?codigo=7591001"), 403, json, forbidden, Match::Exact, {}, 0, {}, QString());
        row("empty configured key, empty header", request("GET", "/api/productos/all", "X-LAN-Key: \r\n"), 403, json, forbidden, Match::Exact, {}, 0, {}, QString());
        row("empty configured key, sale", request("POST", "/api/ventas", "X-LAN-Key:\r\n", bytes(saleForm("v-empty"))), 403, json, forbidden,
            Match::Exact, {}, 0, {}, QString());
        row("empty configured key, health still open", request("GET", "/health"), 200, json, "{\"status\":\"online\",\"server_ip\":\"0.0.0.0\"}",
            Match::Exact, {}, 0, {}, QString());

        // These rows reset the store just before the request; the service must answer 500 and log
        // the matching prefix.
        row("store failure on lookup", request("GET", "/api/productos?codigo=7591001", keyHeader()), 500, json,
            "{\"error\":\"Error interno del servidor.\"}", Match::Exact, {}, 0, QStringLiteral("[LAN-Server] Error buscando producto: "), kKey, true);
        row("store failure on catalogue", request("GET", "/api/productos/all", keyHeader()), 500, json,
            "{\"error\":\"Error interno del servidor.\"}", Match::Exact, {}, 0, QStringLiteral("[LAN-Server] Error obteniendo catálogo: "), kKey, true);
        row("store failure on sale", request("POST", "/api/ventas", keyHeader(), bytes(saleForm("v-closed"))), 500, json,
            "{\"error\":\"No se pudo guardar la venta: ", Match::Prefix, {}, 0, QStringLiteral("[LAN-Server] Error procesando venta: "), kKey, true);
    }

    // Starts the service with the row's key, optionally posts prePost on its own connection, and
    // snapshots stock, notifier and push count. It then optionally closes the store, sends the raw
    // request and reopens the store before any check, so a failed check still leaves an open store
    // for the next row.
    void routes()
    {
        QFETCH(QString, configuredKey);
        QFETCH(bool, storeClosed);
        QFETCH(QByteArray, prePost);
        QFETCH(QByteArray, raw);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(Match, match);
        QFETCH(QString, storedId);
        QFETCH(int, notifierDelta);
        QFETCH(QString, log);

        serveWithKey(configuredKey);
        if (!prePost.isEmpty()) {
            Connection pre(m_port);
            QVERIFY(pre.connected());
            pre.send(request("POST", "/api/ventas", keyHeader(), prePost));
            const auto reply = pre.reply();
            QVERIFY(reply);
            QCOMPARE(reply->status, 200);
        }
        // Lets effects of the pre-posted sale land before the snapshot, so they are not counted
        // against this row.
        QCoreApplication::sendPostedEvents();
        const QString stockBefore = stockLine();
        const int notifierBefore = DatabaseService::salesUpdateNotifier().value();
        const int pushesBefore = m_pushes;
        if (storeClosed)
            DatabaseService::resetForTest();

        LogCapture logs;
        Connection connection(m_port);
        QVERIFY(connection.connected());
        connection.send(raw);
        const std::optional<HttpReply> reply = connection.reply();
        // Delivers notifier and push updates that the request queued, before they are compared.
        QCoreApplication::sendPostedEvents();
        if (storeClosed) {
            openStore();
            // Reopening the store can change the notifier; restoring the snapshot value keeps the
            // delta check about this request alone.
            DatabaseService::salesUpdateNotifier().setValue(notifierBefore);
        }

        QVERIFY2(reply, "no complete reply");
        QCOMPARE(reply->status, status);
        // Every reply, including 404 and 413 ones, carries exactly one of each CORS header.
        QCOMPARE(reply->values("Content-Type"), QByteArrayList{contentType});
        QCOMPARE(reply->values("Access-Control-Allow-Origin"), QByteArrayList{"*"});
        QCOMPARE(reply->values("Access-Control-Allow-Methods"), QByteArrayList{"GET, POST, OPTIONS"});
        QCOMPARE(reply->values("Access-Control-Allow-Headers"), QByteArrayList{"Content-Type, X-LAN-Key"});
        if (match == Match::Exact)
            QCOMPARE(reply->body, body);
        else
            QVERIFY2(reply->body.startsWith(body), reply->body.left(300).constData());
        // Reply bodies are valid UTF-8 even when the request body was not.
        QVERIFY(validUtf8(reply->body));

        QCOMPARE(stockLine(), stockBefore);
        QCOMPARE(DatabaseService::salesUpdateNotifier().value() - notifierBefore, notifierDelta);
        // Every stored sale schedules one push; nothing else here does.
        QCOMPARE(m_pushes - pushesBefore, storedId.isEmpty() ? 0 : 1);
        if (!storedId.isEmpty()) {
            int copies = 0;
            const auto stored = storedSale(storedId, &copies);
            QCOMPARE(copies, 1);
            // Takes the body after the header block and parses it, so its compact dump can be
            // compared with the stored sale's.
            const ordered_json sent = ordered_json::parse(raw.mid(raw.indexOf("\r\n\r\n") + 4).toStdString());
            QCOMPARE(QByteArray::fromStdString(stored->toJson().dump()), QByteArray::fromStdString(sent.dump()));
            // esFiado is true only when the integer es_fiado sent was 1.
            QCOMPARE(stored->esFiado, sent["es_fiado"] == 1);
        }
        if (!log.isEmpty())
            QVERIFY2(logs.contains(log), qPrintable(logs.lines().join(QLatin1Char('\n'))));
        // The configured key must never appear in any log line.
        for (const QString& line : logs.lines())
            QVERIFY2(configuredKey.isEmpty() || !line.contains(configuredKey), qPrintable(line));
    }

    // A failure quotes what it was given only in part: a parser's message may hold the whole
    // body, the reply and the log line hold a few hundred characters of it.
    void errorsAreBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("replyStart");
        const QByteArray failed = "{\"error\":\"No se pudo guardar la venta: ";
        // Rows where a huge or malformed body makes parsing fail; replies must stay short and
        // valid UTF-8.
        QTest::newRow("1 MB text never closed") << "{\"id\":\"" + QByteArray(1000000, 'a') << 500 << failed + "[json.exception.parse_error.101]";
        QTest::newRow("1 MB number") << "{\"total_dolar\":" + QByteArray(1000000, '7') + "}" << 500 << failed + "[json.exception.out_of_range.406]";
        QTest::newRow("invalid bytes after 1 MB of text") << "{\"id\":\"" + QByteArray(1000000, 'b') + "\xff\"}" << 500
                                                           << failed + "[json.exception.parse_error.101]";
        // A four-byte sequence repeated 200000 times gives 800000 bytes of non-ASCII text. Cutting
        // the quoted part must not split a sequence, or the validUtf8 check fails.
        QTest::newRow("non-ASCII text never closed") << "{\"id\":\"" + QByteArray("\xf0\x9f\x93\xa6").repeated(200000) << 500
                                                      << failed + "[json.exception.parse_error.101]";
        ordered_json longId = saleForm(std::string(900000, 'z'));
        // A successful sale echoes its id in full; only the start is checked, and no size bound
        // applies when the status is 200.
        QTest::newRow("sale with a 900 KB id") << bytes(longId) << 200 << QByteArray("{\"success\":true,\"id\":\"zzz");
    }

    void errorsAreBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, replyStart);
        serveWithKey(kKey);
        LogCapture logs;
        Connection connection(m_port);
        QVERIFY(connection.connected());
        connection.send(request("POST", "/api/ventas", keyHeader(), body));
        const auto reply = connection.reply();
        QVERIFY2(reply, "no complete reply");
        QCOMPARE(reply->status, status);
        QVERIFY2(reply->body.startsWith(replyStart), reply->body.left(200).constData());
        QVERIFY(validUtf8(reply->body));
        // Error bodies stay within 600 bytes and each log line within 400 characters, however
        // large the input.
        if (status != 200)
            QVERIFY2(reply->body.size() <= 600, qPrintable(QString::number(reply->body.size())));
        // Every request, successful or not, logs at least one line.
        QVERIFY(!logs.lines().isEmpty());
        for (const QString& line : logs.lines())
            QVERIFY2(line.size() <= 400, qPrintable(line.left(200) + QStringLiteral("… (%1)").arg(line.size())));
    }

    // The budget is per request: a keep-alive connection may send more than the cap in total.
    void keepAliveRequestsUnderTheCapPass()
    {
        // Three bodies of about 700 KB each add up to more than 2 MiB on one connection. Each
        // passes, and the connection stays open after each.
        serveWithKey(kKey);
        Connection connection(m_port);
        QVERIFY(connection.connected());
        for (int i = 0; i < 3; ++i) {
            ordered_json sale = saleForm("v-keep-" + std::to_string(i));
            sale["items_json"] = std::string(700000, 'k');
            connection.send(request("POST", "/api/ventas", keyHeader(), bytes(sale)));
            const auto reply = connection.reply();
            QVERIFY(reply);
            QCOMPARE(reply->status, 200);
            QVERIFY(connection.isOpen());
        }
    }

    // Requests sent ahead of their replies are answered in order, each as its own route answers
    // it, whether the lookups among them come in one write, one write each or cut in pieces.
    void answersInOrderHoweverSent_data()
    {
        // Each kind names a request and the reply it must get; see the branches below.
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("lookups and a miss") << QStringList{"found", "missing", "found"};
        QTest::newRow("lookups around other routes") << QStringList{"found", "health", "escaped", "found", "health", "found"};
        QTest::newRow("a wrong key between") << QStringList{"found", "wrong key", "found"};
        QTest::newRow("a sale between") << QStringList{"found", "sale", "found", "found"};
        // "closing" sends Connection: close, so no reply is expected after its own.
        QTest::newRow("a closing lookup ends it") << QStringList{"found", "closing", "found"};
        // "oversized" declares 2 MiB without sending the body; it gets 413 and then the connection
        // is closed.
        QTest::newRow("an oversized sale after lookups") << QStringList{"found", "found", "oversized", "found"};
        QTest::newRow("HTTP/1.0 kept alive") << QStringList{"http/1.0", "found"};
        QTest::newRow("a lookup behind requests still unanswered") << QStringList{"health", "health", "health", "health", "escaped", "found"};
    }

    void answersInOrderHoweverSent()
    {
        // Each row is run four ways, each on a fresh connection: all requests in one write, one
        // write each, 7-byte pieces, or all but the last together with the last sent after one
        // event-loop pass.
        QFETCH(QStringList, kinds);
        serveWithKey(kKey);
        const QByteArray json = "application/json";
        for (const QString& mode : {QStringLiteral("one write"), QStringLiteral("a write each"), QStringLiteral("7-byte pieces"),
                                    QStringLiteral("the last while the others are answered")}) {
            QByteArrayList requests;
            // Replies are collected only up to and including the first request after which the
            // server closes.
            QList<std::pair<int, QByteArray>> expected;  // status and body, until the server closes
            bool closes = false;
            for (const QString& kind : kinds) {
                QByteArray raw;
                std::pair<int, QByteArray> reply;
                if (kind == "found") {
                    raw = request("GET", "/api/productos?codigo=7591001", keyHeader());
                    reply = {200, kForm1};
                } else if (kind == "missing") {
                    raw = request("GET", "/api/productos?codigo=7591002", keyHeader());
                    reply = {404, "{\"error\":\"Producto no encontrado.\"}"};
                } else if (kind == "escaped") {
                    raw = request("GET", "/api/productos?codigo=CAF%C3%89-1", keyHeader());
                    reply = {200, kForm2};
                } else if (kind == "wrong key") {
                    raw = request("GET", "/api/productos?codigo=7591001", keyHeader(QStringLiteral("otra")));
                    reply = {403, "{\"error\":\"Clave LAN incorrecta.\"}"};
                } else if (kind == "health") {
                    raw = request("GET", "/health");
                    reply = {200, "{\"status\":\"online\",\"server_ip\":\"0.0.0.0\"}"};
                } else if (kind == "sale") {
                    // The id includes the row tag and the mode, so the four runs store separate
                    // sales instead of replacing one another.
                    const std::string id = ("v-pipe-" + QString::fromLatin1(QTest::currentDataTag()) + "-" + mode).toStdString();
                    raw = request("POST", "/api/ventas", keyHeader(), bytes(saleForm(id)));
                    reply = {200, "{\"success\":true,\"id\":\"" + QByteArray::fromStdString(id) + "\"}"};
                } else if (kind == "closing") {
                    raw = request("GET", "/api/productos?codigo=7591001", keyHeader() + "Connection: close\r\n");
                    reply = {200, kForm1};
                } else if (kind == "oversized") {
                    // Only headers are sent; the declared length alone must trigger the 413.
                    raw = "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\n" + keyHeader() + "Content-Length: 2097152\r\n\r\n";
                    reply = {413, "{\"error\":\"Solicitud demasiado grande: el cuerpo supera 1 MiB.\"}"};
                } else if (kind == "http/1.0") {
                    raw = "GET /api/productos?codigo=7591001 HTTP/1.0\r\nConnection: keep-alive\r\n" + keyHeader() + "\r\n";
                    reply = {200, kForm1};
                }
                // Fails on a kind with no branch above, which would leave raw empty.
                QVERIFY2(!raw.isEmpty(), qPrintable(kind));
                requests << raw;
                // The closing request's own reply is expected; closes is set only afterwards.
                if (!closes)
                    expected << reply;
                closes = closes || kind == "closing" || kind == "oversized";
            }
            const QByteArray stream = requests.join();
            QByteArrayList pieces;
            if (mode == "one write")
                pieces << stream;
            else if (mode == "a write each")
                pieces = requests;
            else if (mode == "7-byte pieces")
                for (qsizetype at = 0; at < stream.size(); at += 7)
                    pieces << stream.mid(at, 7);
            else
                pieces << requests.mid(0, requests.size() - 1).join() << requests.last();

            Connection connection(m_port);
            QVERIFY(connection.connected());
            connection.sendApart(pieces, mode == "the last while the others are answered");
            for (qsizetype i = 0; i < expected.size(); ++i) {
                const auto reply = connection.reply();
                QVERIFY2(reply, qPrintable(mode + QStringLiteral(": reply %1").arg(i)));
                QCOMPARE(std::pair(reply->status, reply->body), expected[i]);
                QCOMPARE(reply->values("Content-Type"), QByteArrayList{json});
                QCOMPARE(reply->values("Access-Control-Allow-Origin"), QByteArrayList{"*"});
            }
            if (closes) {
                // After the close nothing is left beyond the expected replies.
                QCOMPARE(connection.restOnceClosed(), std::optional<QByteArray>(QByteArray()));
            } else {
                // Nothing more than one reply a request.
                QTest::qWait(50);
                QVERIFY(connection.isOpen());
                connection.send(request("GET", "/health"));
                const auto last = connection.reply();
                QVERIFY(last);
                QCOMPARE(last->body, QByteArray("{\"status\":\"online\",\"server_ip\":\"0.0.0.0\"}"));
            }
        }
    }

    void startFails_data()
    {
        // Rows where start() must throw. -1 means a port held by another listener, filled into %1
        // once it is known.
        QTest::addColumn<qint64>("port");  // -1: a port another socket holds
        QTest::addColumn<QString>("message");  // the full text, for the log
        QTest::addColumn<QString>("shown");    // what the splash shows; empty: the same
        QTest::newRow("port taken") << qint64(-1) << QStringLiteral("No se pudo iniciar el servidor LAN en el puerto %1: The bound address is already in use")
                                    << QStringLiteral("No se pudo iniciar el servidor LAN en el puerto %1: el puerto ya está en uso por otro programa");
        QTest::newRow("port 0") << qint64(0) << QStringLiteral("Puerto LAN no válido: 0 (debe estar entre 1 y 65535).") << QString();
        QTest::newRow("port 65536") << qint64(65536) << QStringLiteral("Puerto LAN no válido: 65536 (debe estar entre 1 y 65535).") << QString();
        QTest::newRow("negative port") << qint64(-8080) << QStringLiteral("Puerto LAN no válido: -8080 (debe estar entre 1 y 65535).") << QString();
    }

    void startFails()
    {
        QFETCH(qint64, port);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        if (shown.isEmpty())
            shown = message;
        // Stops the service and clears m_runningKey, so later tests start it again.
        auto& service = LocalServerService::instance();
        service.stop();
        m_runningKey.clear();
        // holder lives until the end of the test, so the port stays taken while start() runs.
        QTcpServer holder;
        if (port == -1) {
            QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
            port = holder.serverPort();
            message = message.arg(port);
            shown = shown.arg(port);
        }
        LanConfig::setServerPort(port);
        LogCapture logs;
        QString thrown;
        QString thrownShown;
        try {
            service.start();
        } catch (const LanServerError& e) {
            thrown = e.text();
            // The text shown to the user; for a port in use it differs from the logged text.
            thrownShown = shownError(e);
        }
        QCOMPARE(thrown, message);
        QCOMPARE(thrownShown, shown);
        QVERIFY(!service.isRunning());
        // A failed start leaves the service not running with server IP "unknown" and no start-up
        // log line.
        QCOMPARE(service.serverIp(), QStringLiteral("unknown"));
        QVERIFY(!logs.contains(QStringLiteral("Servidor levantado")));
    }

    void secondStartChangesNothing()
    {
        // A second start() while running logs only that it is already running on the old port. It
        // keeps the old key and port even though LanConfig now holds new ones; m_runningKey stays
        // kKey, which matches the running service.
        serveWithKey(kKey);
        const quint16 other = freePort();
        LanConfig::setServerPort(other);
        LanConfig::setLanSecret(QStringLiteral("clave-nueva"));
        LogCapture logs;
        LocalServerService::instance().start();
        QCOMPARE(logs.lines(), QStringList{QStringLiteral("[LAN-Server] Ya está en ejecución en 0.0.0.0:%1").arg(m_port)});
        QCOMPARE(LocalServerService::instance().port(), m_port);

        Connection oldKey(m_port);
        QVERIFY(oldKey.connected());
        oldKey.send(request("GET", "/api/productos?codigo=0000", keyHeader()));
        const auto reply = oldKey.reply();
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(reply->body, kForm3);
        // Nothing listens on the newly configured port.
        Connection newPort(other);
        QVERIFY(!newPort.connected());
    }

    void stopFreesPortAndStartsAgain()
    {
        // Stopping logs one line and frees the port for another listener. A second stop logs the
        // same line again, and a fresh start logs the start-up line and serves again.
        serveWithKey(kKey);
        auto& service = LocalServerService::instance();
        LogCapture logs;
        service.stop();
        m_runningKey.clear();
        QCOMPARE(logs.lines(), QStringList{QStringLiteral("[LAN-Server] 🔴 Servidor detenido.")});
        QVERIFY(!service.isRunning());
        {
            Connection refused(m_port);
            QVERIFY(!refused.connected());
            // Bound inside the block so it is destroyed, and the port freed, before the restart
            // below.
            QTcpServer sameAddress;
            QVERIFY2(sameAddress.listen(QHostAddress::AnyIPv4, m_port), qPrintable(sameAddress.errorString()));
        }
        logs.clear();
        service.stop();
        QCOMPARE(logs.lines(), QStringList{QStringLiteral("[LAN-Server] 🔴 Servidor detenido.")});

        logs.clear();
        LanConfig::setServerPort(m_port);
        LanConfig::setLanSecret(kKey);
        service.start();
        m_runningKey = kKey;
        QCOMPARE(logs.lines(), QStringList{QStringLiteral("[LAN-Server] ✅ Servidor levantado en 0.0.0.0:%1").arg(m_port)});
        Connection again(m_port);
        QVERIFY(again.connected());
        again.send(request("GET", "/health"));
        const auto reply = again.reply();
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
    }

    void stopDropsKeepAliveConnection()
    {
        // Stopping also closes connections that are being kept alive between requests.
        serveWithKey(kKey);
        Connection connection(m_port);
        QVERIFY(connection.connected());
        for (int i = 0; i < 2; ++i) {
            connection.send(request("GET", "/health"));
            const auto reply = connection.reply();
            QVERIFY(reply);
            QCOMPARE(reply->status, 200);
        }
        QVERIFY(connection.isOpen());
        LocalServerService::instance().stop();
        m_runningKey.clear();
        QVERIFY(connection.closedByServer());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(LocalServerTest)
#include "local_server_test.moc"
