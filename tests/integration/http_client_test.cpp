/*
 * Runs HttpClient::get and post against local stub servers and checks the HttpResult each call
 * returns. Any HTTP answer comes back with Failure::None and its status, headers and body,
 * whatever the status. A refusal, timeout, transport error or oversized body comes back with a
 * Failure kind, an error text, status 0 and an empty body. Each test fills an HttpRequest, waits
 * on the coroutine with QCoro::waitFor, then compares the result with what the stub recorded:
 * requests, request count and connection count. isUrlAllowed is checked on its own, with no
 * server.
 */
#include "services/http_client.h"
#include "support/plain_reply_server.h"
#include "support/stub_http_server.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <QTest>

using namespace std::chrono_literals;

// Lets HttpResult::Failure be a QTest column type, as limits_data and its QFETCH need; without it
// those columns do not compile.
Q_DECLARE_METATYPE(HttpResult::Failure)

class HttpClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The 500 and 404 rows pin the rule that an HTTP error status is an answer, not a failure. The
    // 401 row covers an empty body, and the binary row covers bytes that are not text.
    void answersWithStatusHeadersAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << 200 << QByteArray(R"({"ok":true})");
        QTest::newRow("500 is an answer, not a failure") << 500 << QByteArray("boom");
        QTest::newRow("404") << 404 << QByteArray("missing");
        QTest::newRow("401") << 401 << QByteArray();
        // The explicit length 4 keeps the embedded NUL; the C-string constructor would stop at it
        // and give just "a".
        QTest::newRow("binary body") << 200 << QByteArray("a\0b\xff", 4);
    }
    void answersWithStatusHeadersAndBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StubHttpServer stub;
        // Stops the row with the server's own error text when it could not listen, instead of
        // failing later on a connection error.
        QVERIFY2(stub.isListening(), qPrintable(stub.errorString()));
        StubReply reply = StubReply::text(body, status);
        // The header goes out as "X-Stub" and is read back below as "x-stub", so header lookup on
        // the result must ignore case.
        reply.headers.append(qMakePair(QByteArray("X-Stub"), QByteArray("uno")));
        stub.enqueue(reply);

        // The designated initializer sets only the URL; every other HttpRequest field keeps its
        // default. waitFor runs the event loop until the coroutine ends, which is what lets the
        // stub on this thread answer.
        const HttpResult result = QCoro::waitFor(HttpClient::get({.url = stub.url(QStringLiteral("/x"))}));
        QCOMPARE(result.failure, HttpResult::Failure::None);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        QCOMPARE(result.header("x-stub"), std::optional<QByteArray>("uno"));
        // Exactly one request reached the stub, so a 4xx or 5xx answer is not retried.
        QCOMPARE(stub.requestCount(), 1);
    }

    void postSendsMethodPathQueryHeadersAndBody()
    {
        StubHttpServer stub;
        // The JSON part holds a non-ASCII letter and the 70000 padding bytes push the body past 64
        // KiB. Comparing it byte for byte below shows that a large body arrives whole and
        // unchanged.
        const QByteArray body = QByteArray(R"({"b":1,"a":"ñ"})") + QByteArray(70000, 'x');
        HttpRequest request;
        // The query is already percent-encoded: %2B must reach the server as '+' and %20 as a
        // space. If the client re-encoded or decoded it, tenant_id would read "t 1" or "t%2B1" on
        // the stub.
        request.url = stub.url(QStringLiteral("/api/ventas?tenant_id=t%2B1&x=a%20b"));
        request.headers = {{"Content-Type", "application/json"}, {"X-Tenant-ID", "t+1"}};
        request.body = body;
        const HttpResult result = QCoro::waitFor(HttpClient::post(request));
        QCOMPARE(result.status, 200);

        QCOMPARE(stub.requestCount(), 1);
        const StubRequest got = stub.requests().first();
        QCOMPARE(got.method, QByteArray("POST"));
        // The stub splits the target, so path holds no query part.
        QCOMPARE(got.path, QStringLiteral("/api/ventas"));
        QCOMPARE(got.queryValue(QStringLiteral("tenant_id")), std::optional<QString>(QStringLiteral("t+1")));
        QCOMPARE(got.queryValue(QStringLiteral("x")), std::optional<QString>(QStringLiteral("a b")));
        QCOMPARE(got.header("x-tenant-id"), std::optional<QByteArray>("t+1"));
        QCOMPARE(got.header("content-type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(got.body, body);
    }

    void refusesAddressesWithoutSending_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://ve.example.test/v1" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/x" << true;
        QTest::newRow("http to localhost") << "http://localhost:8080/x" << true;
        QTest::newRow("http to another host") << "http://ve.example.test/v1" << false;
        QTest::newRow("http to a LAN address") << "http://192.0.2.10:8080/x" << false;
        QTest::newRow("http to a host named like loopback") << "http://127.0.0.1.example.test/x" << false;
        QTest::newRow("file") << "file:///etc/hostname" << false;
        QTest::newRow("data") << "data:text/plain,hola" << false;
        QTest::newRow("ftp") << "ftp://ve.example.test/x" << false;
        QTest::newRow("https without host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void refusesAddressesWithoutSending()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // The decision is made on the URL alone; no request is sent.
        QCOMPARE(HttpClient::isUrlAllowed(QUrl(url)), allowed);
    }

    // Schemes the manager would happily read on its own.
    void localSchemesAreNotRead_data()
    {
        QTest::addColumn<bool>("file");
        QTest::newRow("file") << true;
        QTest::newRow("data") << false;
    }
    // Each row uses a scheme that needs no server. A refusal must leave the body empty, so content
    // read from the file or the data: URL could not come back.
    void localSchemesAreNotRead()
    {
        QFETCH(bool, file);
        QTemporaryDir dir;
        QFile secret(dir.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("secreto");
        secret.close();
        const QUrl url = file ? QUrl::fromLocalFile(secret.fileName()) : QUrl(QStringLiteral("data:text/plain,secreto"));

        const HttpResult result = QCoro::waitFor(HttpClient::get({.url = url}));
        // UrlRefused rather than Network, so the refusal comes from the check itself, not from a
        // failed fetch.
        QCOMPARE(result.failure, HttpResult::Failure::UrlRefused);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.body.isEmpty());
        QCOMPARE(result.status, 0);
    }

    // Reading the rows: a redirect is followed only when no Authorization header is sent (in any
    // case), carriesCredentials is false and followRedirects is true.
    void redirects_data()
    {
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<bool>("carriesCredentials");
        QTest::addColumn<bool>("followRedirects");
        QTest::addColumn<bool>("followed");
        QTest::newRow("plain request follows") << HttpHeaders{} << false << true << true;
        QTest::newRow("bearer token: not followed") << HttpHeaders{{"Authorization", "Bearer s3cr3t"}} << false << true << false;
        QTest::newRow("lower-case authorization") << HttpHeaders{{"authorization", "Bearer s3cr3t"}} << false << true << false;
        QTest::newRow("tenant header marked as credentials") << HttpHeaders{{"X-Tenant-ID", "t1"}} << true << true << false;
        QTest::newRow("caller asks not to follow") << HttpHeaders{} << false << false << false;
    }
    void redirects()
    {
        QFETCH(HttpHeaders, headers);
        QFETCH(bool, carriesCredentials);
        QFETCH(bool, followRedirects);
        QFETCH(bool, followed);
        StubHttpServer first;
        StubHttpServer other;  // another port: another origin
        other.setDefaultReply(StubReply::text("otro"));
        // The first origin's only queued reply redirects to the other origin's /aqui. The other
        // origin answers "otro" to anything.
        first.enqueue(StubReply::redirect(other.url(QStringLiteral("/aqui"))));

        HttpRequest request;
        request.url = first.url(QStringLiteral("/api"));
        request.headers = headers;
        request.carriesCredentials = carriesCredentials;
        request.followRedirects = followRedirects;
        const HttpResult result = QCoro::waitFor(HttpClient::get(request));

        QCOMPARE(result.failure, HttpResult::Failure::None);
        // The network stack may send an idempotent GET again on a fresh keep-alive connection;
        // what counts is that the first origin saw only that request.
        QVERIFY(first.requestCount() >= 1);
        // Any repeated request the first origin saw still targets /api, so a redirect never loops
        // back to it.
        for (const StubRequest& seen : first.requests())
            QCOMPARE(seen.target, QByteArray("/api"));
        // When the redirect is not followed, the first origin sees exactly one request.
        if (!followed)
            QCOMPARE(first.requestCount(), 1);
        if (followed) {
            QCOMPARE(result.status, 200);
            QCOMPARE(result.body, QByteArray("otro"));
            QCOMPARE(other.requestCount(), 1);
            QCOMPARE(other.requests().first().path, QStringLiteral("/aqui"));
        } else {
            // When the redirect is not followed, the 302 itself is the answer, and its Location
            // still names the other origin.
            QCOMPARE(result.status, 302);
            QCOMPARE(result.header("Location"), std::optional<QByteArray>(other.url(QStringLiteral("/aqui")).toEncoded()));
            QCOMPARE(other.requestCount(), 0);
        }
    }

    // Each row pairs a stub behaviour with a connection limit and a total limit, and gives the
    // Failure it must produce.
    void limits_data()
    {
        QTest::addColumn<StubReply>("reply");
        QTest::addColumn<int>("connectMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<HttpResult::Failure>("failure");
        const StubReply ok = StubReply::text("abcdefghij");
        StubReply trickle = ok;
        trickle.trickleInterval = 150ms;  // 1.5 s for the body, a byte every 150 ms
        // The connection limit ends once the request is out; waiting for the answer is bounded by
        // the total limit only.
        QTest::newRow("stall after sending: ends at the total limit")
            << StubReply::stalled() << 300 << 1000 << HttpResult::Failure::TotalTimeout;
        // The 800 ms wait is past the 300 ms connection limit but well inside the 10000 ms total,
        // so the answer still arrives.
        QTest::newRow("slow first answer beyond the connection limit still arrives")
            << ok.delayed(800ms) << 300 << 10000 << HttpResult::Failure::None;
        // Bytes keep arriving, but the 1.5 s the body takes is past the 600 ms total limit, so the
        // request fails with TotalTimeout.
        QTest::newRow("live but slow body beyond the total limit")
            << trickle << 5000 << 600 << HttpResult::Failure::TotalTimeout;
        QTest::newRow("short delay within both limits") << ok.delayed(50ms) << 5000 << 10000 << HttpResult::Failure::None;
    }
    void limits()
    {
        QFETCH(StubReply, reply);
        QFETCH(int, connectMs);
        QFETCH(int, totalMs);
        QFETCH(HttpResult::Failure, failure);
        StubHttpServer stub;
        stub.enqueue(reply);
        HttpRequest request;
        request.url = stub.url(QStringLiteral("/lento"));
        request.connectTimeout = std::chrono::milliseconds(connectMs);
        request.totalTimeout = std::chrono::milliseconds(totalMs);
        const HttpResult result = QCoro::waitFor(HttpClient::get(request));
        QCOMPARE(result.failure, failure);
        // On success the whole ten-byte body arrives. On any timeout the partial body is dropped
        // and the status is 0.
        if (failure == HttpResult::Failure::None) {
            QCOMPARE(result.body, QByteArray("abcdefghij"));
        } else {
            QVERIFY(!result.error.isEmpty());
            QCOMPARE(result.status, 0);
            QVERIFY(result.body.isEmpty());
        }
    }

    // unusedPort returns a loopback port with no listener, or 0 when none is found. A refused
    // connection is a Network failure, not a timeout.
    void refusedConnectionIsATransportFailure()
    {
        const quint16 port = StubHttpServer::unusedPort();
        QVERIFY(port != 0);
        const HttpResult result = QCoro::waitFor(
            HttpClient::get({.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))}));
        QCOMPARE(result.failure, HttpResult::Failure::Network);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(result.status, 0);
    }

    // A transport failure keeps Qt's text for the log and gives a Spanish reason for the screen.
    void transportFailureReasons_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("listening");  // a server answering plain HTTP at once, or none
        QTest::addColumn<QString>("qtText");
        QTest::addColumn<QString>("reason");
        // qtText is matched as a case-insensitive substring of error, so small wording changes in
        // Qt's text still pass. The reason must match exactly.
        QTest::newRow("nobody listening") << "http" << false << "refused" << "el servidor rechazó la conexión";
        QTest::newRow("TLS to a plain server") << "https" << true << "SSL handshake failed"
                                               << "no se pudo establecer una conexión segura con el servidor";
    }
    void transportFailureReasons()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, listening);
        QFETCH(QString, qtText);
        QFETCH(QString, reason);
        // The server exists only in the listening row and must outlive the request, so it is held
        // until the function ends.
        std::unique_ptr<PlainReplyServer> server;
        quint16 port = 0;
        if (listening) {
            server = std::make_unique<PlainReplyServer>();
            QVERIFY(server->isListening());
            port = server->port();
        } else {
            port = StubHttpServer::unusedPort();
        }
        QVERIFY(port != 0);
        const HttpResult result = QCoro::waitFor(
            HttpClient::get({.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/x").arg(scheme).arg(port))}));
        QCOMPARE(result.failure, HttpResult::Failure::Network);
        QVERIFY2(result.error.contains(qtText, Qt::CaseInsensitive), qPrintable(result.error));
        QCOMPARE(result.reason, reason);
    }

    // A 5000-byte reply against a 1000-byte maxBodyBytes must fail as BodyTooLarge and keep none
    // of the body.
    void bodyLargerThanTheLimitFails()
    {
        StubHttpServer stub;
        stub.enqueue(StubReply::text(QByteArray(5000, 'x')));
        HttpRequest request;
        request.url = stub.url(QStringLiteral("/grande"));
        request.maxBodyBytes = 1000;
        const HttpResult result = QCoro::waitFor(HttpClient::get(request));
        QCOMPARE(result.failure, HttpResult::Failure::BodyTooLarge);
        QVERIFY(result.body.isEmpty());
    }

    // Three sequential GETs: a kept connection serves all three, while closeConnection makes a new
    // one each time.
    void closeConnectionOpensOneConnectionPerRequest_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("connections");
        QTest::newRow("kept for reuse") << false << 1;
        QTest::newRow("closed after each reply") << true << 3;
    }
    void closeConnectionOpensOneConnectionPerRequest()
    {
        QFETCH(bool, close);
        QFETCH(int, connections);
        StubHttpServer stub;
        for (int i = 0; i < 3; ++i) {
            HttpRequest request;
            request.url = stub.url(QStringLiteral("/n"));
            request.closeConnection = close;
            // Nothing is queued, so each GET gets the stub's default reply, which the test expects
            // to be 200.
            QCOMPARE(QCoro::waitFor(HttpClient::get(request)).status, 200);
        }
        QCOMPARE(stub.requestCount(), 3);
        QCOMPARE(stub.connectionCount(), connections);
    }
};

// A QCoreApplication without a GUI is enough here: it provides the event loop the coroutines and
// stubs run on.
QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
