// Clients that wait to be told before they send a body ("Expect: 100-continue"), on the LAN
// server and on the phone scanner's server: raw sockets on 127.0.0.1, and curl.
#include "core/lan_config.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/local_server_service.h"
#include "services/wifi_scanner_service.h"
#include "support/free_ports.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace {

// Upper bound in milliseconds for connecting, for waiting on responses and for waiting until the
// server closes; it is also the default wait of `Client::responses`.
constexpr int kWaitMs = 5000;
// The same bytes are set as the LAN secret in `initTestCase` and sent as the `X-LAN-Key` header;
// one row swaps them for "otra" to get a refused key.
const QByteArray kKey = "clave-espera-01";
// A whole request with no body, sent after an exchange to see whether the connection still serves;
// it is expected to get 200 with "online" in its body.
const QByteArray kHealth = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Picks the server a row talks to; `portOf` turns it into a port, and `Q_DECLARE_METATYPE` below
// lets it be a QTest column.
enum class Server { Lan, Phone };

// A fixed interface list for `WifiScannerService`: a single wlan0 entry with the one address
// 192.168.1.50.
class Interfaces final : public NetworkInterfaceProvider {
public:
    QList<NetworkInterfaceEntry> interfaces() override
    {
        return {{QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    }
};

// Interim responses (below 200) keep an empty body; only final ones get the bytes that follow
// their head.
struct Response {
    int status = 0;
    QByteArray body;
};

// The responses in the stream, interim ones included, as far as they have arrived whole.
QList<Response> responsesIn(const QByteArray& stream)
{
    QList<Response> out;
    // `at` marks the start of the next head; each pass parses one head that ends in a blank line
    // and moves past it, and past its body when it is final.
    for (qsizetype at = 0;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n", at);
        if (end < 0)
            return out;
        // Splitting on '\n' leaves a trailing '\r' on each line, and `trimmed()` below removes it.
        // The status is the second space-separated field of the first line, so "HTTP/1.1 100
        // Continue" gives 100, and a malformed line gives 0.
        const QByteArrayList lines = stream.mid(at, end - at).split('\n');
        Response r;
        r.status = lines.value(0).split(' ').value(1).toInt();
        // Stays 0 without the header. The header name is matched in any letter case, and `mid(15)`
        // skips the 15 characters of "content-length:".
        qint64 length = 0;
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // A final response whose body has not fully arrived is not counted yet. For a head ending
        // at 30 with a length of 6, the stream must hold at least 40 bytes.
        if (r.status >= 200 && stream.size() < end + 4 + length)
            return out;
        if (r.status >= 200)
            r.body = stream.mid(end + 4, length);
        out << r;
        // For "HTTP/1.1 100 Continue\r\n\r\n" at 0, `end` is 21, so the next head starts at 25.
        at = end + 4 + (r.status >= 200 ? length : 0);
    }
}

// Reduces responses to their codes so rows can compare them with QCOMPARE.
QList<int> statuses(const QList<Response>& responses)
{
    QList<int> out;
    for (const Response& r : responses)
        out << r.status;
    return out;
}

// One connection, read while the event loop runs (the servers run on the same thread).
class Client {
public:
    explicit Client(quint16 port)
    {
        // Connected before `connectToHost` so no bytes are missed; every read is appended, and
        // nothing is ever removed from the stream.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_stream += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() { return m_socket.waitForConnected(kWaitMs); }
    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The responses once count of them have come (or the wait is over).
    QList<Response> responses(qsizetype count, int waitMs = kWaitMs)
    {
        (void)QTest::qWaitFor([&] { return responsesIn(m_stream).size() >= count || !open(); }, waitMs);
        // The whole stream is parsed again each time. With a count of 0 the condition holds at
        // once, so `responses(0, 0)` only parses what has already been read, without running the
        // event loop.
        return responsesIn(m_stream);
    }
    // The client never disconnects itself, so leaving the connected state means the server closed
    // the connection.
    bool closedByServer() { return QTest::qWaitFor([this] { return !open(); }, kWaitMs); }
    // Any state other than connected counts as closed, including while still connecting, so
    // `connected()` must be checked first.
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QTcpSocket m_socket;
    QByteArray m_stream;
};

// A sale in its wire form, exactly size bytes long (its items padded).
QByteArray saleOfSize(const std::string& id, qsizetype size)
{
    // The JSON is measured with empty items, then the items are padded with 'i' for the
    // difference. 'i' needs no escaping, so n characters add n bytes: a bare size of 300 and a
    // size of 204800 give 204500 of them. A size below the bare one adds no padding.
    Venta venta;
    venta.id = QString::fromStdString(id);
    venta.totalDolar = 3.5;
    venta.fechaVenta = Timestamp::fromLocal(QDate(2025, 3, 7), 14, 5, 9);
    venta.pagoEfectivoDolar = 3.5;
    venta.tasaBcvUsada = 36.5;
    venta.itemsJson = QString();
    const qsizetype bare = qsizetype(venta.toJson().dump().size());
    venta.itemsJson = QString(std::max<qsizetype>(0, size - bare), QLatin1Char('i'));
    return QByteArray::fromStdString(venta.toJson().dump());
}

// The same padding idea: `{"barcode":"ESPERA-1","relleno":""}` is 35 bytes, so a size of 2000 adds
// 1965 'r's; the default size of 0 leaves the bare body.
QByteArray scanBody(const QByteArray& code, qsizetype size = 0)
{
    const QByteArray bare = "{\"barcode\":\"" + code + "\",\"relleno\":\"\"}";
    return "{\"barcode\":\"" + code + "\",\"relleno\":\"" + QByteArray(std::max<qsizetype>(0, size - bare.size()), 'r') + "\"}";
}

// One chunk headed by its size in hex (204800 bytes gives "32000"), then the zero chunk and an
// empty trailer.
QByteArray chunkedBody(const QByteArray& body) { return QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n"; }

// A linear search of all stored sales; each LAN row has its own id, so an earlier row cannot
// satisfy a later one.
bool saleStored(const QString& id)
{
    for (const Venta& v : DatabaseService::instance().getAllVentas())
        if (v.id == id)
            return true;
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(Server)

class ExpectContinueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // A port found free and released before `LocalServerService` starts on it.
    quint16 m_lanPort = 0;
    // Kept for the whole run; its three ports are released and passed to the scanner as
    // `firstPort`..`lastPort`.
    std::unique_ptr<FreePortRange> m_phonePorts;
    Interfaces m_interfaces;
    std::unique_ptr<WifiScannerService> m_phone;
    QString m_pairing;
    // Filled by the scanner's callback; cleared at the start of each test so each row sees only
    // its own scans.
    QStringList m_scanned;

    // The phone's port is asked of the running scanner service, not stored.
    quint16 portOf(Server server) const { return server == Server::Lan ? m_lanPort : m_phone->port(); }

    // The placeholders of a row filled in: the pairing code of this run.
    QByteArray filled(QByteArray bytes) const { return bytes.replace("PAIRING", m_pairing.toUtf8()); }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnv>();
        // `waitFor` runs the init task to completion before the servers start.
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("espera")));
        FreePortRange lanPort(1);
        QVERIFY(lanPort.isValid());
        m_lanPort = lanPort.first();
        lanPort.releaseAll();
        // Port and secret are set before `start()`.
        LanConfig::setServerPort(m_lanPort);
        LanConfig::setLanSecret(QString::fromUtf8(kKey));
        LocalServerService::instance().start();

        m_phonePorts = std::make_unique<FreePortRange>(3);
        QVERIFY(m_phonePorts->isValid());
        m_phonePorts->releaseAll();
        WifiScannerSettings settings;
        settings.firstPort = m_phonePorts->first();
        settings.lastPort = m_phonePorts->last();
        settings.tunnelHost = QStringLiteral("127.0.0.1");
        settings.tunnelUser = QStringLiteral("nadie");
        settings.sshProgram = QStringLiteral("/nonexistent/ssh");
        m_phone = std::make_unique<WifiScannerService>(settings, m_interfaces);
        const std::optional<QString> link = m_phone->start([this](const QString& code) { m_scanned << code; });
        QVERIFY(link);
        // The pairing code is the run of lowercase hex at the end of the link; later rows
        // substitute it for "PAIRING".
        m_pairing = QRegularExpression(QStringLiteral("pairing=([0-9a-f]+)$")).match(*link).captured(1);
        QVERIFY(!m_pairing.isEmpty());
    }

    // Teardown runs in reverse of setup: the scanner, the LAN server, the database, and the
    // environment last.
    void cleanupTestCase()
    {
        m_phone.reset();
        LocalServerService::instance().stop();
        DatabaseService::resetForTest();
        m_env.reset();
    }

    // The head goes first, alone (after the requests sent with it); what the server answers before
    // the body is sent, then what it answers to the body, and whether the connection then serves
    // another request. A head that will be read gets "100 Continue" at once, after the replies to
    // the requests before it; one refused on its head gets its final status instead.
    void answeredBeforeTheBody_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QByteArray>("before");  // requests sent with the head
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");    // sent once the early answers are in; empty: none sent
        QTest::addColumn<QList<int>>("early");   // answered before the body is sent
        QTest::addColumn<QList<int>>("late");    // answered to the body
        QTest::addColumn<bool>("keepsServing");
        QTest::addColumn<QString>("sent");       // the id of the sale or the code in the body
        QTest::addColumn<bool>("delivered");     // the sale stored or the code scanned

        // 200 << 10 is 204800 bytes (200 KiB).
        constexpr qsizetype kSaleBytes = 200 << 10;
        // The head has no terminating blank line; each row appends its own headers and then
        // "\r\n".
        const QByteArray post = "POST /api/ventas HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n";
        const QByteArray length = "Content-Length: " + QByteArray::number(kSaleBytes) + "\r\n";
        const QByteArray expect = "Expect: 100-continue\r\n";
        const QByteArray lookup = "GET /api/productos?codigo=nada HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n";
        using L = QList<int>;
        // Numbers the LAN rows, giving ids "v-espera-1", "v-espera-2", and so on.
        int rows = 0;
        auto lan = [&](const char* name, const QByteArray& before, const QByteArray& head, bool chunked, const L& early, const L& late,
                       bool keepsServing, bool delivered) {
            // Each row's sale has an id of its own.
            const std::string id = "v-espera-" + std::to_string(++rows);
            const QByteArray sale = saleOfSize(id, kSaleBytes);
            QTest::newRow(name) << Server::Lan << before << head << (chunked ? chunkedBody(sale) : sale) << early << late << keepsServing
                                << QString::fromStdString(id) << delivered;
        };
        lan("lan: sale by length", {}, post + length + expect + "\r\n", false, L{100}, L{200}, true, true);
        lan("lan: sale in chunks", {}, post + "Transfer-Encoding: chunked\r\n" + expect + "\r\n", true, L{100}, L{200}, true, true);
        // A lowercase header name, extra spaces and mixed case in the value still get 100.
        lan("lan: expectation in other letters", {}, post + length + "expect:   100-Continue \r\n\r\n", false, L{100}, L{200}, true, true);
        // A lookup of an unknown code is answered 404, and that answer must come before the 100.
        lan("lan: after a lookup sent with it", lookup, post + length + expect + "\r\n", false, L{404, 100}, L{200}, true, true);
        lan("lan: after two lookups sent with it", lookup + lookup, post + length + expect + "\r\n", false, L{404, 404, 100}, L{200}, true,
            true);
        lan("lan: after two requests the routes answer", kHealth + kHealth, post + length + expect + "\r\n", false, L{200, 200, 100}, L{200},
            true, true);
        // The refused key is reported only after the body; the sale is not stored, but the
        // connection keeps serving.
        lan("lan: wrong key, told after the body", {}, QByteArray(post).replace(kKey, "otra") + length + expect + "\r\n", false, L{100},
            L{403}, true, false);
        // No interim answer is expected for HTTP/1.0; the connection ends after the 200.
        lan("lan: HTTP/1.0 cannot ask", {}, QByteArray(post).replace("HTTP/1.1", "HTTP/1.0") + length + expect + "\r\n", false, L{}, L{200},
            false, true);
        lan("lan: closing after the sale", {}, post + length + expect + "Connection: close\r\n\r\n", false, L{100}, L{200}, false, true);
        // The Content-Length of 2000000 is refused on the head with 413, no body is sent, and the
        // connection closes.
        QTest::newRow("lan: over the body cap") << Server::Lan << QByteArray() << post + "Content-Length: 2000000\r\n" + expect + "\r\n"
                                                << QByteArray() << L{413} << L{} << false << QString() << false;
        // A Content-Length of 0 with the expectation is answered 500 at once, and the connection
        // still serves.
        QTest::newRow("lan: no body to wait for") << Server::Lan << QByteArray() << post + "Content-Length: 0\r\n" + expect + "\r\n"
                                                  << QByteArray() << L{500} << L{} << true << QString() << false;

        const QByteArray scan = scanBody("ESPERA-1", 2000);
        const QByteArray paired = "POST /scan?pairing=PAIRING HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        const QByteArray scanLength = "Content-Length: " + QByteArray::number(scan.size()) + "\r\n";
        const QString code = QStringLiteral("ESPERA-1");
        QTest::newRow("phone: paired scan") << Server::Phone << QByteArray() << paired + scanLength + expect + "\r\n" << scan << L{100} << L{200}
                                            << false << code << true;
        QTest::newRow("phone: scan without the code")
            << Server::Phone << QByteArray() << QByteArray(paired).replace("?pairing=PAIRING", "") + scanLength + expect + "\r\n"
            << QByteArray() << L{403} << L{} << false << code << false;
        // 4097 bytes gets 413 on the head.
        QTest::newRow("phone: scan over 4 KiB") << Server::Phone << QByteArray() << paired + "Content-Length: 4097\r\n" + expect + "\r\n"
                                                << QByteArray() << L{413} << L{} << false << code << false;
        // Chunked scans are refused on the head with 411.
        QTest::newRow("phone: scan in chunks") << Server::Phone << QByteArray() << paired + "Transfer-Encoding: chunked\r\n" + expect + "\r\n"
                                               << QByteArray() << L{411} << L{} << false << code << false;
    }

    void answeredBeforeTheBody()
    {
        QFETCH(Server, server);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, early);
        QFETCH(QList<int>, late);
        QFETCH(bool, keepsServing);
        QFETCH(QString, sent);
        QFETCH(bool, delivered);
        m_scanned.clear();

        Client client(portOf(server));
        QVERIFY(client.connected());
        // The earlier requests and the head go out in a single write.
        client.send(before + filled(head));
        // `responses(0)` would return at once, so the test pauses to give the server time to
        // answer wrongly.
        if (early.isEmpty())
            QTest::qWait(300);  // nothing to answer yet: the server waits for the body
        QCOMPARE(statuses(client.responses(early.size())), early);
        // Nothing else comes while the body has not been sent.
        QTest::qWait(50);
        // A zero wait only reparses; the `qWait` above is what let any stray bytes be read.
        QCOMPARE(statuses(client.responses(0, 0)), early);
        if (!body.isEmpty())
            client.send(body);
        QCOMPARE(statuses(client.responses(early.size() + late.size())), early + late);

        if (keepsServing) {
            client.send(kHealth);
            const QList<Response> all = client.responses(early.size() + late.size() + 1);
            QCOMPARE(statuses(all), early + late + QList<int>{200});
            QVERIFY(all.last().body.contains("online"));
        } else {
            // Rows that do not keep serving must see the server close the connection, with no
            // reply beyond the expected ones.
            QVERIFY2(client.closedByServer(), "the connection ends after its last reply");
            QCOMPARE(statuses(client.responses(0, 0)), early + late);
        }
        // LAN rows check the database for the sale id; phone rows check that the callback received
        // the code exactly once, or not at all.
        if (server == Server::Lan)
            QCOMPARE(saleStored(sent), delivered);
        else
            QCOMPARE(m_scanned, delivered ? QStringList{sent} : QStringList());
    }

    // curl waits for the interim answer as long as it is told to, then sends the body anyway:
    // with the answer it sends at once and reports "100 Continue" before the final status.
    void curlIsToldToSend_data()
    {
        QTest::addColumn<Server>("server");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("delivered");
        QTest::newRow("lan sale of 512 KiB") << Server::Lan << QByteArray("/api/ventas") << saleOfSize("v-curl", 512 << 10)
                                             << QStringLiteral("v-curl");
        QTest::newRow("phone scan of 3 KiB") << Server::Phone << QByteArray("/scan?pairing=PAIRING") << scanBody("CURL-1", 3000)
                                             << QStringLiteral("CURL-1");
    }

    void curlIsToldToSend()
    {
        QFETCH(Server, server);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, delivered);
        const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        QVERIFY2(!curl.isEmpty(), "curl is missing (scripts/setup installs it)");
        // curl reads the body from this file through `--data-binary @file`; closing it first makes
        // sure the bytes are on disk.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(body);
        file.close();
        m_scanned.clear();

        QProcess process;
        // `-v` writes received headers to stderr as lines starting with "< ".
        // `--expect100-timeout` waits up to 10 s for the interim answer, and `-m 30` limits the
        // whole transfer.
        process.start(curl, {QStringLiteral("-sS"), QStringLiteral("-v"), QStringLiteral("--expect100-timeout"), QStringLiteral("10"),
                             QStringLiteral("-m"), QStringLiteral("30"), QStringLiteral("-H"), QStringLiteral("Expect: 100-continue"),
                             QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"), QStringLiteral("-H"),
                             QStringLiteral("X-LAN-Key: ") + QString::fromUtf8(kKey), QStringLiteral("--data-binary"),
                             QLatin1Char('@') + file.fileName(),
                             QStringLiteral("http://127.0.0.1:%1").arg(portOf(server)) + QString::fromUtf8(filled(target))});
        QVERIFY(process.waitForStarted(kWaitMs));
        // 40 s is longer than curl's own 30 s limit, so curl ends by itself before this wait gives
        // up.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 40000));
        const QString trace = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 0);
        QStringList answers;
        for (const QString& line : trace.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("< HTTP/")))
                answers << line.trimmed();
        // Exactly two status lines in this order: the 100 and then the 200. On failure the full
        // trace is printed.
        QVERIFY2(answers == (QStringList{QStringLiteral("< HTTP/1.1 100 Continue"), QStringLiteral("< HTTP/1.1 200 OK")}), qPrintable(trace));
        if (server == Server::Lan) {
            QVERIFY(saleStored(delivered));
        } else {
            QCOMPARE(m_scanned, QStringList{delivered});
        }
    }
};

// Runs the test object with a non-GUI application object.
QTEST_GUILESS_MAIN(ExpectContinueTest)
#include "expect_continue_test.moc"
