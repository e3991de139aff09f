// The phone scanner's server and tunnel, driven with raw requests on 127.0.0.1 and a fake ssh.
// Each service gets a range of ports found free, whatever else listens on the computer.
#include "core/barcode_scanner_controller.h"
#include "core/log.h"
#include "services/wifi_scanner_service.h"
#include "support/free_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

// Exercises the phone scanner service end to end by sending raw HTTP over loopback sockets and
// checking status, headers, body and what reaches both the controller's subscription and the start
// callback. One shared instance is started in initTestCase on a port range whose first two ports
// stay held, and the request tests that follow rely on its code in m_pairing; QTest runs the slots
// in declaration order. Short-lived instances cover timeouts, stop, missing address or ports, and
// the tunnel, whose program is a shell script named ssh that records its arguments and pid in a
// temporary folder. When POS_PHONE_HELPER_DIR is set, the same binary runs as a helper process, so
// a test can kill a whole program and watch its tunnel end. kWaitMs bounds each wait for a
// connection, a reply or a process state.
constexpr int kWaitMs = 5000;

// Interface provider whose answer each test sets by hand: list is returned unchanged, and setting
// fail makes interfaces() throw instead, which noAddressOrNoPort expects the service to log and
// then refuse to start.
class FakeInterfaces final : public NetworkInterfaceProvider {
public:
    // Each entry pairs an interface name with its addresses; with only loopback here the service
    // finds no usable local IP.
    QList<NetworkInterfaceEntry> list;
    bool fail = false;
    QList<NetworkInterfaceEntry> interfaces() override
    {
        // The message text is what noAddressOrNoPort looks for after "Excepción en _getLocalIP: "
        // in the log.
        if (fail)
            throw std::runtime_error("sin permiso");
        return list;
    }
};

// Never contacted: the tests reach the server on 127.0.0.1 by its port.
FakeInterfaces& lan()
{
    // Function-local static, built on first call and shared by every service the tests create,
    // including the one in the helper process.
    static FakeInterfaces fake;
    // Filled only on the first call, so a caller that changed the list would see its change kept.
    // The wlan0 address is the one the link must name: with lo alone the log shows "IP detectada:
    // null", so loopback is not taken as the local IP.
    if (fake.list.isEmpty())
        fake.list = {{QStringLiteral("lo"), {QHostAddress(QStringLiteral("127.0.0.1"))}},
                     {QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    return fake;
}

// A range found free; the default one is held until the end of the caller's statement.
WifiScannerSettings settingsWith(const QString& ssh, const FreePortRange& ports = FreePortRange(10))
{
    // Only the two bounds of the range are copied; whether those ports stay held depends on the
    // range object's own lifetime, not on these settings.
    WifiScannerSettings s;
    s.firstPort = ports.first();
    s.lastPort = ports.last();
    s.tunnelHost = QStringLiteral("localhost.run");
    s.tunnelUser = QStringLiteral("nokey");
    // Tunnel links are accepted only under these domains, as linkPattern and tunnel check.
    s.tunnelDomains = {QStringLiteral("lhr.life"), QStringLiteral("localhost.run")};
    // Most tests pass a path that does not exist, which gives a service that answers requests but
    // never gets a tunnel link.
    s.sshProgram = ssh;
    return s;
}

// Result of one exchange; a default Reply, with status 0 and complete false, stands for no
// connection or no full head and fails any status comparison.
struct Reply {
    // True only when the body length equals Content-Length. A missing header reads as 0, so an
    // empty body without the header also counts as complete.
    bool complete = false;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Set when the server closed the connection within the wait, not when this side gave up.
    bool closedByServer = false;

    // Returns the value of the first header whose name matches ignoring case, or an empty array
    // when none does, which tests compare against as a real value.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [n, v] : headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

// Splits the bytes at the first blank line: the head gives the status and the headers, the rest is
// the body. Example: "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n" gives status 403, one
// header and an empty, complete body.
Reply parse(const QByteArray& data)
{
    Reply r;
    // Without the end of a head nothing is parsed, and the caller sees status 0.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    // Splitting on '\n' leaves a '\r' at the end of each line; trimmed() below removes it from the
    // header lines.
    const QByteArrayList lines = data.left(end).split('\n');
    // Second space-separated word of the status line, e.g. "200" from "HTTP/1.1 200 OK\r"; a
    // missing line or word gives 0.
    r.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped rather than failing the parse.
        if (colon > 0)
            r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Everything after the head is body, so the bytes of a second reply would land here and make
    // complete false; that is how tests detect anything sent after the one reply.
    r.body = data.mid(end + 4);
    r.complete = r.header("Content-Length").toLongLong() == r.body.size();
    return r;
}

// Sends raw bytes on a new connection (at once, or byte by byte with the server reading each)
// and reads until the server closes it.
Reply exchange(quint16 port, const QByteArray& request, int waitMs = kWaitMs, bool byteByByte = false)
{
    // The server lives in this same process and thread, so it only reads, answers and closes while
    // this function runs the event loop.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A failed connection yields a default Reply, whose status 0 fails the caller's comparison.
    if (!socket.waitForConnected(kWaitMs))
        return {};
    QByteArray data;
    bool closed = false;
    // Set from the signal during event processing, so it only turns true inside processEvents or
    // qWaitFor.
    QObject::connect(&socket, &QTcpSocket::disconnected, [&closed] { closed = true; });
    // Collects the reply as it arrives during the waits below, so the close and the data are seen
    // in the order the server sends them.
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { data += socket.readAll(); });
    // In byte-by-byte mode every byte but the last is sent alone, stopping early once the server
    // closes; the last byte goes out below. Example: a 5-byte request sends bytes 0 to 3 here and
    // byte 4 after the loop.
    for (qsizetype at = 0; byteByByte && at + 1 < request.size() && !closed; ++at) {
        socket.write(request.mid(at, 1));
        socket.flush();
        // Two passes of the event loop let the written byte leave the socket and the in-process
        // server read it and react before the next byte.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Nothing more is written once the server has closed, since an early refusal is what several
    // tests check.
    if (!closed)
        socket.write(byteByByte ? request.right(1) : request);
    (void)QTest::qWaitFor([&] { return closed; }, waitMs);
    // Picks up bytes still buffered when the close arrived.
    data += socket.readAll();
    Reply r = parse(data);
    r.closedByServer = closed;
    // Further passes give the in-process server time to finish with this connection before the
    // caller inspects what was emitted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return r;
}

// Builds a POST with a correct Content-Length. A null pairing omits the query entirely, while an
// empty one sends "pairing=" with no value, and requests() tells the two apart. Each header in
// extraHeaders must end in CRLF.
QByteArray post(const QString& pairing, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    const QByteArray target = pairing.isNull() ? QByteArrayLiteral("/scan") : "/scan?pairing=" + pairing.toUtf8();
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// Head only, with no Content-Length, for requests sent without a body.
QByteArray get(const QByteArray& method, const QByteArray& target)
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Takes 32 lowercase hex digits at the very end of a link; anything else yields a null string,
// which then makes the later comparisons and placeholder replacements fail.
QString pairingOf(const QString& link)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\?pairing=([0-9a-f]{32})$")).match(link);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Reads the Linux process status file, where the state letter follows the ')' that closes the
// command name after one space. Searching for the last ')' copes with names that contain
// parentheses. A file that cannot be opened means the process is gone.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype paren = text.lastIndexOf(')');
    // Example: for "1234 (sleep) S ..." the last ')' is at 11, and the letter at 13 is "S", so the
    // process counts as alive.
    return paren > 0 && text.mid(paren + 2, 1) != "Z";  // a zombie is gone in all but name
}

// A stand-in for ssh: records its arguments and pid, prints two lines with links among noise,
// then waits to be killed (with deaf, it takes only SIGKILL).
QString writeFakeSsh(const QString& dir, bool deaf = false)
{
    // The script is always named ssh inside the given folder, and it writes args and pid next to
    // itself.
    const QString path = dir + QStringLiteral("/ssh");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // trap '' TERM makes the shell ignore SIGTERM, and an ignored signal stays ignored across
    // exec. printf puts each argument on its own line, which tunnel() splits back into argv. exec
    // makes sleep take over the shell's pid, so the pid recorded from $$ is the process that must
    // die. Of the three lines, the first has only an http link and another domain, the second a
    // bare domain and one https link, the third two https links.
    f.write(QByteArray("#!/bin/sh\n") + (deaf ? "trap '' TERM\n" : "") +
            "printf '%s\\n' \"$@\" > '" + dir.toUtf8() + "/args'\n"
            "echo $$ > '" + dir.toUtf8() + "/pid'\n"
            "echo 'Welcome! connect with http://plain.lhr.life and https://evil.example.com'\n"
            "echo 'abc123.lhr.life tunneled with tls termination, https://abc123.lhr.life'\n"
            "echo 'again: https://second-link.localhost.run, https://third.lhr.life'\n"
            "exec sleep 30\n");
    f.close();
    // Owner-only permissions, with execute, so the service can run the file directly as its ssh
    // program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Polls the pid file until it holds a positive number, or gives 0 after kWaitMs. A file that
// exists but is still empty reads as 0 and keeps the polling going.
qint64 waitForPid(const QString& dir)
{
    qint64 pid = 0;
    (void)QTest::qWaitFor([&] {
        QFile f(dir + QStringLiteral("/pid"));
        if (f.open(QIODevice::ReadOnly))
            pid = f.readAll().trimmed().toLongLong();
        return pid > 0;
    }, kWaitMs);
    return pid;
}

// Helper mode: starts the service with the fake ssh in the folder given, then waits to be killed.
int runHelper(const QString& dir)
{
    // Runs only in the child started by tunnelEndsWithTheProgram. Exit code 2 reports a failed
    // start; otherwise the event loop keeps the service and its tunnel alive until the parent
    // kills this process.
    WifiScannerService service(settingsWith(dir + QStringLiteral("/ssh")), lan());
    if (!service.start())
        return 2;
    return QCoreApplication::exec();
}

}  // namespace

// Test slots: initTestCase starts the shared service, the request tests use it, and the later
// tests build their own instances so that settings such as the timeout or the ssh program can
// differ.
class WifiScannerServiceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FreePortRange> m_ports;  // the first two stay taken
    // Shared service started in initTestCase, used by the request tests and reset in
    // cleanupTestCase.
    std::unique_ptr<WifiScannerService> m_service;
    QString m_link;
    QString m_pairing;
    // Code from the first start, kept to check that a restart issues a new one that the old code
    // no longer unlocks.
    QString m_oldPairing;
    // Texts published through BarcodeScannerController, the route that tunnel links also take.
    QStringList m_channel;
    // Codes handed to the callback given to start().
    QStringList m_scanned;
    QStringList m_startLog;
    // Owner of the controller subscription, living as long as the test object.
    QObject m_owner;

private Q_SLOTS:
    void initTestCase()
    {
        // One subscription for the whole run; tests clear m_channel before each check because the
        // tunnel tests also publish here.
        BarcodeScannerController::subscribe(&m_owner, [this](const QString& t) { m_channel << t; });
        m_ports = std::make_unique<FreePortRange>(10);
        QVERIFY(m_ports->isValid());
        // Ten ports are reserved; giving back those from 2 to 9 leaves the first two held, so the
        // service has to skip them.
        m_ports->release(2, 9);
        // The ssh path does not exist, so this instance never gets a tunnel link.
        m_service = std::make_unique<WifiScannerService>(settingsWith(QStringLiteral("/nonexistent/ssh"), *m_ports), lan());
        const std::optional<QString> first = m_service->start();
        QVERIFY(first);
        m_oldPairing = pairingOf(*first);
        // Stopping and starting again checks that a restart works and yields a fresh code.
        m_service->stop();
        QVERIFY(!m_service->isServing());
        // The tunnel's child, forked while the server listened, holds a copy of the socket until
        // its exec (of a program that does not exist) has failed: wait until the port is free.
        QTRY_VERIFY_WITH_TIMEOUT(QTcpServer().listen(QHostAddress::AnyIPv4, m_ports->at(2)), 5000);

        // Captures only the second start's log, the one startBindsFirstFreePort compares line by
        // line.
        LogCapture log;
        // This callback is what m_scanned checks in every request test.
        const std::optional<QString> link = m_service->start([this](const QString& code) { m_scanned << code; });
        m_startLog = log.lines();
        QVERIFY(link);
        m_link = *link;
        m_pairing = pairingOf(m_link);
    }

    // The first two ports of the range are taken: the server binds the third, the link names it,
    // with a new code.
    void startBindsFirstFreePort()
    {
        const QString first = QString::number(m_ports->at(0));
        const QString second = QString::number(m_ports->at(1));
        const QString third = QString::number(m_ports->at(2));
        QCOMPARE(m_service->port(), m_ports->at(2));
        // Address from wlan0, port the third of the range, and a code of 32 lowercase hex digits
        // with nothing after it.
        QVERIFY2(QRegularExpression(QStringLiteral("^http://192\\.168\\.1\\.50:") + third + QStringLiteral("/\\?pairing=[0-9a-f]{32}$")).match(m_link).hasMatch(),
                 qPrintable(m_link));
        QVERIFY(m_pairing != m_oldPairing);
        const QStringList expected = {
            QStringLiteral("[WifiScannerService] Iniciando servicio..."),
            QStringLiteral("[WifiScannerService] Lista de interfaces de red encontradas:"),
            QStringLiteral("[WifiScannerService] - lo: 127.0.0.1"),
            QStringLiteral("[WifiScannerService] - wlan0: 192.168.1.50"),
            QStringLiteral("[WifiScannerService] IP detectada: 192.168.1.50"),
            QStringLiteral("[WifiScannerService] Intentando enlazar a cualquier IPv4 en puerto %1...").arg(first),
            QStringLiteral("[WifiScannerService] Puerto %1 ocupado o no disponible. Probando siguiente...").arg(first),
            QStringLiteral("[WifiScannerService] Intentando enlazar a cualquier IPv4 en puerto %1...").arg(second),
            QStringLiteral("[WifiScannerService] Puerto %1 ocupado o no disponible. Probando siguiente...").arg(second),
            QStringLiteral("[WifiScannerService] Intentando enlazar a cualquier IPv4 en puerto %1...").arg(third),
            QStringLiteral("[WifiScannerService] Servidor HTTP iniciado exitosamente en puerto %1.").arg(third),
            QStringLiteral("[WifiScannerService] Iniciando túnel SSH reverso para puerto %1...").arg(third),
        };
        // An exact comparison: any added, dropped or reordered log line fails.
        QCOMPARE(m_startLog, expected);
        // A missing ssh is silent, and neither the link nor the code is ever logged.
        for (const QString& line : m_startLog)
            QVERIFY(!line.contains(m_pairing));
        // No tunnel link exists, since the ssh program never ran.
        QVERIFY(!m_service->tunnelUrl());
        // A second start while running answers none.
        QVERIFY(!m_service->start());
        QVERIFY(m_service->isServing());
    }

    void requests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("emitted");
        const QString ok = QStringLiteral("CODE");  // replaced by the run's code
        const QByteArray okBody = "{\"status\":\"ok\"}";
        // The code arrives with its spaces and tab trimmed, on both routes.
        QTest::newRow("good post, blanks trimmed") << post(ok, "{\"barcode\":\"  7591234567894 \\t\"}") << 200 << okBody << "7591234567894";
        QTest::newRow("other members ignored") << post(ok, "{\"x\":1,\"barcode\":\"ABC-1\"}") << 200 << okBody << "ABC-1";
        // Each of these rows expects 400, no body and nothing delivered.
        QTest::newRow("invalid utf-8 in the code") << post(ok, "{\"barcode\":\"75\xff\xfe\"}") << 400 << QByteArray() << QString();
        QTest::newRow("invalid utf-8 outside") << post(ok, "\xef\xbb{\"barcode\":\"1\"}") << 400 << QByteArray() << QString();
        QTest::newRow("not json") << post(ok, "barcode=123") << 400 << QByteArray() << QString();
        QTest::newRow("json array") << post(ok, "[{\"barcode\":\"123\"}]") << 400 << QByteArray() << QString();
        QTest::newRow("member missing") << post(ok, "{\"code\":\"123\"}") << 400 << QByteArray() << QString();
        QTest::newRow("null") << post(ok, "{\"barcode\":null}") << 400 << QByteArray() << QString();
        QTest::newRow("empty") << post(ok, "{\"barcode\":\"\"}") << 400 << QByteArray() << QString();
        QTest::newRow("blank") << post(ok, "{\"barcode\":\"   \"}") << 400 << QByteArray() << QString();
        QTest::newRow("number") << post(ok, "{\"barcode\":7591234567894}") << 400 << QByteArray() << QString();
        QTest::newRow("empty body") << post(ok, "") << 400 << QByteArray() << QString();
        // A code that begins with the controller's tunnel prefix, even after blanks, is refused,
        // so nothing posted reaches the channel looking like a tunnel announcement.
        QTest::newRow("control prefix") << post(ok, "{\"barcode\":\"__TUNNEL_URL__:https://evil.lhr.life\"}") << 400 << QByteArray() << QString();
        QTest::newRow("control prefix after blanks") << post(ok, "{\"barcode\":\"  __TUNNEL_URL__:x\"}") << 400 << QByteArray() << QString();
        // The body is well over 4096 bytes, so the right code still gets 413.
        QTest::newRow("body over 4 KiB") << post(ok, "{\"barcode\":\"" + QByteArray(4200, '7') + "\"}") << 413 << QByteArray() << QString();
        // Chunked framing has no length known from the head, and gets 411.
        QTest::newRow("chunked") << QByteArray("POST /scan?pairing=CODE HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "11\r\n{\"barcode\":\"123\"}\r\n0\r\n\r\n")
                                 << 411 << QByteArray() << QString();
        // A single header of 9000 bytes pushes the head past 8 KiB, which gets 431.
        QTest::newRow("head over 8 KiB") << post(ok, "{\"barcode\":\"1\"}", "X-Pad: " + QByteArray(9000, 'a') + "\r\n") << 431
                                         << QByteArray() << QString();
        // Every variant of a missing or wrong code gets 403.
        QTest::newRow("no pairing") << post(QString(), "{\"barcode\":\"123\"}") << 403 << QByteArray() << QString();
        QTest::newRow("empty pairing") << post(QStringLiteral(""), "{\"barcode\":\"123\"}") << 403 << QByteArray() << QString();
        QTest::newRow("code of an earlier run") << post(QStringLiteral("OLD"), "{\"barcode\":\"123\"}") << 403 << QByteArray() << QString();
        // Matching is exact, so the same code in upper-case hex is refused.
        QTest::newRow("code in upper case") << post(QStringLiteral("UPPER"), "{\"barcode\":\"123\"}") << 403 << QByteArray() << QString();
        QTest::newRow("code cut short") << post(QStringLiteral("SHORT"), "{\"barcode\":\"123\"}") << 403 << QByteArray() << QString();
        // The /scan path accepts only POST; any other method gets 405.
        QTest::newRow("GET /scan") << get("GET", "/scan?pairing=CODE") << 405 << QByteArray() << QString();
        QTest::newRow("PUT /scan") << post(ok, "{\"barcode\":\"1\"}").replace(0, 4, "PUT") << 405 << QByteArray() << QString();
        // A trailing slash is another path, so 404.
        QTest::newRow("GET /scan/") << get("GET", "/scan/") << 404 << QByteArray() << QString();
        QTest::newRow("POST /scan/") << post(ok, "{\"barcode\":\"1\"}").replace("/scan?", "/scan/?") << 404 << QByteArray() << QString();
        QTest::newRow("GET /other") << get("GET", "/favicon.ico") << 404 << QByteArray() << QString();
        // OPTIONS gets 200 with an empty body on any path.
        QTest::newRow("OPTIONS /scan") << get("OPTIONS", "/scan") << 200 << QByteArray() << QString();
        QTest::newRow("OPTIONS elsewhere") << get("OPTIONS", "/nada") << 200 << QByteArray() << QString();
        // "page" is a marker: requests() then checks the HTML instead of comparing the body.
        QTest::newRow("GET /") << get("GET", "/") << 200 << QByteArray("page") << QString();
        QTest::newRow("GET /?a=b") << get("GET", "/?a=b") << 200 << QByteArray("page") << QString();
        // POST to / serves the page as well; its code and body play no part.
        QTest::newRow("POST /") << post(ok, "{}").replace("/scan?", "/?") << 200 << QByteArray("page") << QString();

        // The pairing code comes first, whatever the body; the body plays no part elsewhere.
        const QByteArray large = "{\"barcode\":\"" + QByteArray(5000, '7') + "\"}";
        const QByteArray chunkedBody = "Transfer-Encoding: chunked\r\n\r\n11\r\n{\"barcode\":\"123\"}\r\n0\r\n\r\n";
        auto withBody = [&](const QByteArray& method, const QByteArray& target, const QByteArray& framing) {
            return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing;
        };
        const QByteArray largeFraming = "Content-Length: " + QByteArray::number(large.size()) + "\r\n\r\n" + large;
        // These rows show that a missing code gives 403 even when the body would be too long or
        // chunked, and that a body of any size or framing changes nothing on other routes.
        QTest::newRow("no pairing, body over 4 KiB") << post(QString(), large) << 403 << QByteArray() << QString();
        QTest::newRow("code of an earlier run, body over 4 KiB") << post(QStringLiteral("OLD"), large) << 403 << QByteArray() << QString();
        QTest::newRow("no pairing, chunked") << withBody("POST", "/scan", chunkedBody) << 403 << QByteArray() << QString();
        QTest::newRow("code cut short, chunked") << withBody("POST", "/scan?pairing=SHORT", chunkedBody) << 403 << QByteArray() << QString();
        QTest::newRow("OPTIONS with a small body") << withBody("OPTIONS", "/scan", "Content-Length: 3\r\n\r\nabc") << 200 << QByteArray() << QString();
        QTest::newRow("OPTIONS with a body over 4 KiB") << withBody("OPTIONS", "/scan", largeFraming) << 200 << QByteArray() << QString();
        QTest::newRow("OPTIONS chunked") << withBody("OPTIONS", "/", chunkedBody) << 200 << QByteArray() << QString();
        QTest::newRow("GET / with a body over 4 KiB") << withBody("GET", "/", largeFraming) << 200 << QByteArray("page") << QString();
        QTest::newRow("POST / chunked") << withBody("POST", "/?pairing=CODE", chunkedBody) << 200 << QByteArray("page") << QString();
        QTest::newRow("GET /scan with a body over 4 KiB") << withBody("GET", "/scan?pairing=CODE", largeFraming) << 405 << QByteArray() << QString();
        QTest::newRow("PUT /other chunked") << withBody("PUT", "/other", chunkedBody) << 404 << QByteArray() << QString();
    }

    void requests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, emitted);
        // Placeholders become the live code, the first run's code, the live code in upper case, or
        // its 31-character prefix, one short of a valid code.
        request.replace("pairing=CODE", "pairing=" + m_pairing.toUtf8());
        request.replace("pairing=OLD", "pairing=" + m_oldPairing.toUtf8());
        request.replace("pairing=UPPER", "pairing=" + m_pairing.toUpper().toUtf8());
        request.replace("pairing=SHORT", "pairing=" + m_pairing.left(31).toUtf8());
        m_channel.clear();
        m_scanned.clear();

        // Each row opens its own connection, since every reply closes it.
        const Reply reply = exchange(m_service->port(), request);
        QCOMPARE(reply.status, status);
        QVERIFY2(reply.complete, "the whole reply arrives");
        QVERIFY2(reply.closedByServer, "every reply closes its connection");
        // These three CORS headers are expected on every reply, errors included.
        QCOMPARE(reply.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(reply.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
        QCOMPARE(reply.header("Access-Control-Allow-Headers"), QByteArray("Content-Type"));
        if (body == "page") {
            QCOMPARE(reply.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
            QVERIFY(reply.body.startsWith("<!DOCTYPE html>"));
            QVERIFY(reply.body.contains("que termina en <i id=\"noteDomain\">.lhr.life</i>"));
            // No template marker is left unfilled in the page.
            QVERIFY(!reply.body.contains("{{"));
        } else {
            QCOMPARE(reply.body, body);
            // Only a 200 with a body is JSON; error replies have an empty body.
            if (status == 200 && !body.isEmpty())
                QCOMPARE(reply.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        }
        // Lets any pending delivery run before both routes are checked.
        QCoreApplication::processEvents();
        // An empty expected string means nothing may reach either route.
        if (emitted.isEmpty()) {
            QVERIFY(m_channel.isEmpty());
            QVERIFY(m_scanned.isEmpty());
        } else {
            QCOMPARE(m_channel, QStringList{emitted});
            QCOMPARE(m_scanned, QStringList{emitted});
        }
    }

    // The pairing code and the declared length are judged on the head: the refusal comes while
    // the body has not been sent.
    void refusedBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("framing");
        QTest::addColumn<int>("status");
        const QByteArray chunked = "Transfer-Encoding: chunked";
        // Each head declares a body that is never sent; a reply within the three-second wait shows
        // that the decision came from the head alone.
        QTest::newRow("wrong code") << QByteArray("POST") << QByteArray("/scan?pairing=0123") << QByteArray("Content-Length: 20") << 403;
        QTest::newRow("no code") << QByteArray("POST") << QByteArray("/scan") << QByteArray("Content-Length: 20") << 403;
        // 4097 is one byte over the 4096-byte limit.
        QTest::newRow("too long") << QByteArray("POST") << QByteArray("/scan?pairing=CODE") << QByteArray("Content-Length: 4097") << 413;
        QTest::newRow("chunked") << QByteArray("POST") << QByteArray("/scan?pairing=CODE") << chunked << 411;
        // The code is checked before the length: 403 wins over 413 and over 411.
        QTest::newRow("no code, too long") << QByteArray("POST") << QByteArray("/scan") << QByteArray("Content-Length: 4097") << 403;
        QTest::newRow("wrong code, chunked") << QByteArray("POST") << QByteArray("/scan?pairing=0123") << chunked << 403;
        // Routes that do not read a body answer at once, whatever length or framing is declared.
        QTest::newRow("OPTIONS, too long") << QByteArray("OPTIONS") << QByteArray("/scan") << QByteArray("Content-Length: 99999") << 200;
        QTest::newRow("GET /, chunked") << QByteArray("GET") << QByteArray("/") << chunked << 200;
        QTest::newRow("GET /scan, too long") << QByteArray("GET") << QByteArray("/scan") << QByteArray("Content-Length: 99999") << 405;
    }

    void refusedBeforeTheBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, framing);
        QFETCH(int, status);
        target.replace("CODE", m_pairing.toUtf8());
        // framing carries no CRLF of its own, so the added "\r\n\r\n" ends its line and then the
        // head.
        const Reply reply = exchange(m_service->port(), method + " " + target + " HTTP/1.1\r\nHost: x\r\n" + framing + "\r\n\r\n", 3000);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.closedByServer);
    }

    // A head that the HTTP reader would read without its fields (a name outside the token
    // characters) is refused on its own: its body, a post with the right code, is never read as a
    // request and its code never delivered, at once or byte by byte.
    void oddHeadHidesNoPost_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("byteByByte");
        // Four names, each tried whole and byte by byte, give eight rows named by the name in hex.
        for (const QByteArray name : {QByteArray("X@A"), QByteArray("X\0A", 3), QByteArray("X(A"), QByteArray("X\xc3\xb1")})
            for (const bool byteByByte : {false, true})
                QTest::addRow("%s%s", name.toHex().constData(), byteByByte ? ", byte by byte" : "") << name << byteByByte;
    }

    void oddHeadHidesNoPost()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, byteByByte);
        // A post nested in a post: the inner request becomes the outer body, counted by its
        // Content-Length, and both targets carry the live code once replaced.
        QByteArray request = post(QStringLiteral("CODE"), post(QStringLiteral("CODE"), "{\"barcode\":\"OCULTO\"}"), name + ": b\r\n");
        request.replace("pairing=CODE", "pairing=" + m_pairing.toUtf8());
        m_channel.clear();
        m_scanned.clear();
        const Reply reply = exchange(m_service->port(), request, kWaitMs, byteByByte);
        // Only the outer head is answered, with 400; complete fails if a second reply follows it.
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.complete, "one whole reply and nothing after it");
        QVERIFY(reply.closedByServer);
        QCoreApplication::processEvents();
        QVERIFY(m_channel.isEmpty());
        QVERIFY(m_scanned.isEmpty());
    }

    // Requests sent at once with a refused one: those before it are answered and delivered.
    void refusalKeepsTheRequestsBefore_data()
    {
        // The requests are joined with no separator and sent on one connection.
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<int>("status");  // of the first reply
        QTest::addColumn<QStringList>("emitted");
        const QByteArray good = post(QStringLiteral("CODE"), "{\"barcode\":\"P-1\"}");
        const QByteArray unpaired = post(QString(), "{\"barcode\":\"P-2\"}");
        const QByteArray tooLong = post(QStringLiteral("CODE"), "{\"barcode\":\"" + QByteArray(5000, '8') + "\"}");
        // Two different Content-Length headers make this head malformed.
        const QByteArray malformed = "POST /scan HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab";
        QTest::newRow("then one without the code") << QByteArrayList{good, unpaired} << 200 << QStringList{"P-1"};
        QTest::newRow("then one over 4 KiB") << QByteArrayList{good, tooLong} << 200 << QStringList{"P-1"};
        QTest::newRow("then a malformed head") << QByteArrayList{good, malformed} << 200 << QStringList{"P-1"};
        // With the refusal first, the good post after it is never delivered.
        QTest::newRow("without the code first") << QByteArrayList{unpaired, good} << 403 << QStringList{};
    }

    void refusalKeepsTheRequestsBefore()
    {
        QFETCH(QByteArrayList, requests);
        QFETCH(int, status);
        QFETCH(QStringList, emitted);
        // join() with no argument concatenates the requests back to back.
        QByteArray all = requests.join();
        all.replace("pairing=CODE", "pairing=" + m_pairing.toUtf8());
        m_channel.clear();
        const Reply reply = exchange(m_service->port(), all);
        // Only the first reply is expected, since every reply closes the connection.
        QCOMPARE(reply.status, status);
        QVERIFY(reply.closedByServer);
        QCoreApplication::processEvents();
        QCOMPARE(m_channel, emitted);
    }

    // Every reply ends its connection: requests sent after the first one on the same connection,
    // whatever they say about the connection, are not answered and nothing of them is emitted.
    void everyReplyCloses_data()
    {
        QTest::addColumn<QByteArrayList>("requests");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("emitted");
        // A second post sent on the same connection.
        const QByteArray first = post(QStringLiteral("CODE"), "{\"barcode\":\"C-1\"}");
        const QByteArray second = post(QStringLiteral("CODE"), "{\"barcode\":\"C-2\"}");
        QTest::newRow("two posts") << QByteArrayList{first, second} << 200 << QStringList{"C-1"};
        QTest::newRow("post asking to keep the connection, then a post")
            << QByteArrayList{post(QStringLiteral("CODE"), "{\"barcode\":\"C-1\"}", "Connection: keep-alive\r\n"), second} << 200
            << QStringList{"C-1"};
        // HTTP/1.0 with keep-alive is closed the same way.
        QTest::newRow("HTTP/1.0 keep-alive post, then a post")
            << QByteArrayList{post(QStringLiteral("CODE"), "{\"barcode\":\"C-1\"}", "Connection: keep-alive\r\n").replace("HTTP/1.1", "HTTP/1.0"),
                              second}
            << 200 << QStringList{"C-1"};
        // The first request is refused with 400, and the good post after it is still not
        // delivered.
        QTest::newRow("blank code, then a post") << QByteArrayList{post(QStringLiteral("CODE"), "{\"barcode\":\" \"}"), second} << 400
                                                 << QStringList{};
        QTest::newRow("page, then a post") << QByteArrayList{get("GET", "/"), second} << 200 << QStringList{};
        QTest::newRow("preflight, then a post") << QByteArrayList{get("OPTIONS", "/scan"), second} << 200 << QStringList{};
        QTest::newRow("unknown path, then a post") << QByteArrayList{get("GET", "/favicon.ico"), second} << 404 << QStringList{};
        QTest::newRow("wrong method, then a post") << QByteArrayList{get("GET", "/scan"), second} << 405 << QStringList{};
    }

    void everyReplyCloses()
    {
        QFETCH(QByteArrayList, requests);
        QFETCH(int, status);
        QFETCH(QStringList, emitted);
        QByteArray all = requests.join();
        all.replace("pairing=CODE", "pairing=" + m_pairing.toUtf8());
        m_channel.clear();
        const Reply reply = exchange(m_service->port(), all);
        QCOMPARE(reply.status, status);
        QVERIFY2(reply.closedByServer, "the reply closes its connection");
        QVERIFY2(reply.complete, "one whole reply and nothing after it");
        // Each reply announces its close in the Connection header.
        QCOMPARE(reply.header("Connection"), QByteArray("close"));
        QCoreApplication::processEvents();
        QCOMPARE(m_channel, emitted);
    }

    // With the right code the server waits for the body: it is read only after the check.
    void rightCodeWaitsForTheBody()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        const QByteArray body = "{\"barcode\":\"slow-1\"}";
        // Only the head goes out at first; the body is written after the pause.
        socket.write("POST /scan?pairing=" + m_pairing.toUtf8() + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n");
        QTest::qWait(300);
        // No reply within 300 ms shows that the server is waiting for the body, not refusing the
        // head.
        QCOMPARE(socket.bytesAvailable(), qint64(0));
        // Cleared only now, so what arrives next comes from this body.
        m_channel.clear();
        socket.write(body);
        // Waits for the reply or the close that follows the body.
        QTRY_VERIFY_WITH_TIMEOUT(socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState, kWaitMs);
        QTRY_COMPARE(m_channel, QStringList{QStringLiteral("slow-1")});
    }

    // A client that sends too slowly is cut off; so is one that connects and sends nothing.
    void slowSenderIsClosed_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("half a head") << QByteArray("POST /scan?pairing=");
        // Content-Length says 10 but only four body bytes follow.
        QTest::newRow("head without body") << QByteArray("POST /scan?pairing=PAIR HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"ba");
        QTest::newRow("nothing") << QByteArray();
    }

    void slowSenderIsClosed()
    {
        QFETCH(QByteArray, partial);
        // Its own instance with a 300 ms timeout, so the shared service keeps its default.
        WifiScannerSettings settings = settingsWith(QStringLiteral("/nonexistent/ssh"));
        settings.slowSenderTimeout = 300ms;
        WifiScannerService quick(settings, lan());
        const std::optional<QString> link = quick.start();
        QVERIFY(link);
        // Gives the partial head this instance's real code, so the code check is not what closes
        // it.
        partial.replace("PAIR", pairingOf(*link).toUtf8());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quick.port());
        QVERIFY(socket.waitForConnected(kWaitMs));
        socket.write(partial);
        // The close must come from the timeout, since nothing more is ever sent.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, kWaitMs);
    }

    void stopClosesEverything()
    {
        // Its own instance, so stopping it leaves the shared service running.
        WifiScannerService other(settingsWith(QStringLiteral("/nonexistent/ssh")), lan());
        const std::optional<QString> link = other.start();
        QVERIFY(link);
        const quint16 port = other.port();
        // A connection opened before stop and never used; stop must close it too.
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(idle.waitForConnected(kWaitMs));
        other.stop();
        QVERIFY(!other.isServing());
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, kWaitMs);
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        // Nothing listens on the port after stop, so a new connection fails within one second.
        QVERIFY(!late.waitForConnected(1000));
    }

    void noAddressOrNoPort()
    {
        FakeInterfaces none;
        // Only loopback, which leaves the service no local IP to put in a link.
        none.list = {{QStringLiteral("lo"), {QHostAddress(QStringLiteral("127.0.0.1"))}}};
        {
            LogCapture log;
            WifiScannerService service(settingsWith(QStringLiteral("/nonexistent/ssh")), none);
            QVERIFY(!service.start());
            // The detected IP is logged as "null" before the error.
            QVERIFY(log.contains(QStringLiteral("[WifiScannerService] IP detectada: null")));
            QVERIFY(log.contains(QStringLiteral("[WifiScannerService] Error: No se pudo obtener una IP local válida.")));
            QVERIFY(!service.isServing());
        }
        {
            FakeInterfaces failing;
            failing.fail = true;
            LogCapture log;
            WifiScannerService service(settingsWith(QStringLiteral("/nonexistent/ssh")), failing);
            QVERIFY(!service.start());
            QVERIFY(log.contains(QStringLiteral("[WifiScannerService] Excepción en _getLocalIP: sin permiso")));
        }
        // Every port of the range taken.
        const FreePortRange taken(3);
        QVERIFY(taken.isValid());
        LogCapture log;
        WifiScannerService service(settingsWith(QStringLiteral("/nonexistent/ssh"), taken), lan());
        QVERIFY(!service.start());
        QVERIFY(log.contains(QStringLiteral("[WifiScannerService] Error: No se pudo enlazar a ningún puerto entre %1 y %2.")
                                 .arg(taken.first())
                                 .arg(taken.last())));
        QVERIFY(log.contains(QStringLiteral("[WifiScannerService] Puerto %1 ocupado o no disponible. Probando siguiente...").arg(taken.last())));
        QVERIFY(!service.isServing());
    }

    // The tunnel: the exact arguments, each link line announced, the last kept, killed on stop.
    void tunnel()
    {
        QTemporaryDir dir;
        const QString ssh = writeFakeSsh(dir.path());
        WifiScannerService service(settingsWith(ssh), lan());
        m_channel.clear();
        const std::optional<QString> link = service.start();
        QVERIFY(link);
        const QString pairing = pairingOf(*link);
        // Each link line yields one announcement made of the prefix, the https link and
        // "/?pairing=" with the code; the first line of the script holds no accepted link, and
        // only the first link of the third line counts.
        const QString prefix = BarcodeScannerController::kTunnelUrlPrefix;
        const QStringList expected = {prefix + QStringLiteral("https://abc123.lhr.life/?pairing=") + pairing,
                                      prefix + QStringLiteral("https://second-link.localhost.run/?pairing=") + pairing};
        QTRY_COMPARE_WITH_TIMEOUT(m_channel, expected, kWaitMs);
        // The last link announced is the one kept.
        QCOMPARE(service.tunnelUrl().value_or(QString()), QStringLiteral("https://second-link.localhost.run/?pairing=") + pairing);

        QFile args(dir.path() + QStringLiteral("/args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // One argument per line, as printf wrote them.
        const QStringList argv = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(argv, (QStringList{QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
                                    QStringLiteral("ConnectTimeout=5"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                                    QStringLiteral("-R"), QStringLiteral("80:127.0.0.1:%1").arg(service.port()),
                                    QStringLiteral("nokey@localhost.run")}));

        const qint64 pid = waitForPid(dir.path());
        QVERIFY(pid > 0);
        QVERIFY(processAlive(pid));
        // stop() clears the link and ends the process.
        service.stop();
        QVERIFY(!service.tunnelUrl());
        // A zombie counts as gone here, so this passes once the process has died, reaped or not.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), kWaitMs);
    }

    // The service goes without waiting for its tunnel to end; the tunnel is killed outright after
    // its grace time all the same and reaped: no orphan, no zombie.
    void destructionDoesNotWaitForTheTunnel()
    {
        QTemporaryDir dir;
        // deaf makes the script ignore SIGTERM.
        auto service = std::make_unique<WifiScannerService>(settingsWith(writeFakeSsh(dir.path(), true)), lan());
        QVERIFY(service->start());
        const qint64 pid = waitForPid(dir.path());
        QVERIFY(pid > 0);
        QVERIFY(processAlive(pid));
        // Destroying the service returns while the process still runs.
        service.reset();
        // It takes only SIGKILL: still there means nothing waited for it.
        QVERIFY(processAlive(pid));
        // The /proc entry disappears only once the process is killed and reaped; a zombie would
        // keep it, which processAlive would not notice.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), kWaitMs);
    }

    // The program killed outright: its tunnel goes with it.
    void tunnelEndsWithTheProgram()
    {
        QTemporaryDir dir;
        writeFakeSsh(dir.path());
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable makes the child run runHelper on this temporary folder.
        env.insert(QStringLiteral("POS_PHONE_HELPER_DIR"), dir.path());
        helper.setProcessEnvironment(env);
        // Starts this same binary with no arguments; main sees the variable and runs as a helper.
        helper.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(helper.waitForStarted(kWaitMs));
        const qint64 pid = waitForPid(dir.path());
        QVERIFY(pid > 0);
        QVERIFY(processAlive(pid));
        // kill() sends SIGKILL on Unix, so nothing in the helper gets to run on the way out; the
        // tunnel must end all the same.
        helper.kill();
        QVERIFY(helper.waitForFinished(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), kWaitMs);
    }

    // Host and user reach ssh's command line: anything that is not a plain name starts no tunnel.
    void tunnelSettingsChecked_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("started");
        QTest::newRow("plain") << "localhost.run" << "nokey" << true;
        // Digits, dots, underscores and dashes are all plain.
        QTest::newRow("address and underscore") << "192.0.2.7" << "_tunnel.user-1" << true;
        // A leading dash would be read by ssh as an option.
        QTest::newRow("host as an option") << "-oProxyCommand=touch /tmp/pwned" << "nokey" << false;
        QTest::newRow("user as an option") << "localhost.run" << "-oProxyCommand=x" << false;
        // An '@' in the user is refused.
        QTest::newRow("user with host") << "localhost.run" << "a@b" << false;
        QTest::newRow("host with blank") << "localhost.run x" << "nokey" << false;
        QTest::newRow("host with semicolon") << "h;rm" << "nokey" << false;
        // A host may not start with a dot.
        QTest::newRow("host starting with dot") << ".run" << "nokey" << false;
        QTest::newRow("empty host") << "" << "nokey" << false;
        QTest::newRow("empty user") << "localhost.run" << "" << false;
    }

    void tunnelSettingsChecked()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(bool, started);
        // The two static checks agree with whether the tunnel starts.
        QCOMPARE(WifiScannerService::isPlainHost(host) && WifiScannerService::isPlainUser(user), started);
        QTemporaryDir dir;
        WifiScannerSettings settings = settingsWith(writeFakeSsh(dir.path()));
        settings.tunnelHost = host;
        settings.tunnelUser = user;
        WifiScannerService service(settings, lan());
        // The server starts even when the tunnel is refused.
        QVERIFY(service.start());
        if (started) {
            QVERIFY(waitForPid(dir.path()) > 0);
        } else {
            // With no pid to wait for, a fixed 300 ms gives a started script time to write its
            // args file.
            QTest::qWait(300);
            QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/args")));
        }
        service.stop();
    }

    void linkPattern_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link");
        QTest::newRow("plain") << "https://a1-b.lhr.life" << "https://a1-b.lhr.life";
        QTest::newRow("inside text") << "xx https://abc.lhr.life tunneled" << "https://abc.lhr.life";
        QTest::newRow("second domain") << "go to https://q.localhost.run/" << "https://q.localhost.run";
        // The link ends right after the domain, so whatever follows is not part of it.
        QTest::newRow("ends after domain") << "https://abc.lhr.life.evil.com" << "https://abc.lhr.life";
        QTest::newRow("first of two") << "https://one.lhr.life https://two.lhr.life" << "https://one.lhr.life";
        // Only https links are accepted.
        QTest::newRow("http") << "http://abc.lhr.life" << "";
        QTest::newRow("other domain") << "https://abc.example.com" << "";
        QTest::newRow("domain alone") << "https://lhr.life" << "";
        // The dot before the domain is matched literally.
        QTest::newRow("dot is literal") << "https://abc.lhrXlife" << "";
        QTest::newRow("case sensitive") << "HTTPS://abc.lhr.life" << "";
        // An underscore in the subdomain means no match at all.
        QTest::newRow("underscore stops") << "https://a_b.lhr.life" << "";
    }

    void linkPattern()
    {
        QFETCH(QString, line);
        QFETCH(QString, link);
        // An empty string stands for no match.
        QCOMPARE(WifiScannerService::matchTunnelLink(line, {QStringLiteral("lhr.life"), QStringLiteral("localhost.run")}), link);
    }

    void pageEscapesTheDomain()
    {
        // Each of <, >, & and " becomes its entity in both places where the domain appears.
        const QByteArray page = WifiScannerService::scannerPage(QStringLiteral(".a<b>&\"c"));
        QVERIFY(page.contains("que termina en .a&lt;b&gt;&amp;&quot;c (mostrado"));
        QVERIFY(page.contains("<i id=\"noteDomain\">.a&lt;b&gt;&amp;&quot;c</i>"));
        // The raw markup from the domain must not appear anywhere in the page.
        QVERIFY(!page.contains("<b>&"));
    }

    // Stops the shared service while the test run is still in progress.
    void cleanupTestCase() { m_service.reset(); }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // When the variable is set, this process runs as a helper instead of running the tests.
    const QString helperDir = qEnvironmentVariable("POS_PHONE_HELPER_DIR");
    if (!helperDir.isEmpty())
        return runHelper(helperDir);
    WifiScannerServiceTest test;
    // Runs all slots in declaration order with the usual QTest command-line options.
    return QTest::qExec(&test, argc, argv);
}

#include "wifi_scanner_service_test.moc"
