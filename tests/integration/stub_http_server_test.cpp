/*
 * Tests the shared stub HTTP server by writing raw HTTP/1.1 to it over a local TCP socket instead
 * of going through a client library. The exchange helper writes a request in pieces with short
 * pauses, then collects bytes until enough status lines have arrived or the server has closed.
 * Each test builds a fresh stub and scripts its replies with enqueue, setHandler or
 * setDefaultReply. It then checks both the raw reply bytes and what the stub recorded about each
 * request.
 */
#include "support/stub_http_server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// The stub is shared by every network test; these pin what the client tests do not reach:
// requests written by hand (chunked bodies, a head split across writes, pipelining).
class StubHttpServerTest : public QObject {
    Q_OBJECT

private:
    // Sends the bytes in pieces and returns everything the server wrote until it closed
    // the connection or `replies` status lines arrived.
    static QByteArray exchange(quint16 port, const QList<QByteArray>& pieces, int replies)
    {
        // Each call opens its own connection. A failed connect returns empty bytes, which makes
        // every later check in the caller fail.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return {};
        for (const QByteArray& piece : pieces) {
            socket.write(piece);
            socket.flush();
            // The pause gives the server a chance to handle each piece as a separate read, which
            // the split-head and chunked rows rely on.
            QTest::qWait(20);
        }
        QByteArray received;
        (void)QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                // The wait stops when the reply count is reached or the server has closed,
                // whichever comes first. Its result is ignored, and the checks run on whatever
                // arrived.
                return received.count("HTTP/1.1 ") >= replies || socket.state() != QAbstractSocket::ConnectedState;
            },
            5000);
        // A last short wait and read picks up body bytes that arrive after the final status line
        // was counted.
        QTest::qWait(20);
        received += socket.readAll();
        return received;
    }

private Q_SLOTS:
    // Every row carries the same five-byte body or none, so the test needs one reply script and
    // one path and query check.
    void readsRequestBodies_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("content-length")
            << QList<QByteArray>{"POST /a?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhola!"} << QByteArray("hola!");
        QTest::newRow("head and body split across writes")
            << QList<QByteArray>{"POST /a?x=1 HTTP/1.1\r\nHo", "st: h\r\nContent-Le", "ngth: 5\r\n\r\nho", "la!"}
            << QByteArray("hola!");
        // The second chunk carries a chunk extension that must be skipped, and the terminating
        // zero-size chunk arrives in the second write.
        QTest::newRow("chunked")
            << QList<QByteArray>{"POST /a?x=1 HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhola\r\n",
                                 "1;ext=1\r\n!\r\n0\r\n\r\n"}
            << QByteArray("hola!");
        // The trailer header after the zero chunk must be consumed and not appended to the body.
        QTest::newRow("chunked with a trailer")
            << QList<QByteArray>{"POST /a?x=1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhola!\r\n0\r\nX-T: 1\r\n\r\n"}
            << QByteArray("hola!");
        QTest::newRow("no body") << QList<QByteArray>{"GET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"} << QByteArray();
    }
    void readsRequestBodies()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, body);
        StubHttpServer stub;
        // 201 rather than 200 shows that the enqueued reply answered, not a default.
        stub.enqueue(StubReply::text("ok", 201));
        const QByteArray reply = exchange(stub.port(), pieces, 1);
        QVERIFY2(reply.startsWith("HTTP/1.1 201 "), reply.constData());
        // The body follows the blank line directly, so the reply uses no chunked framing.
        QVERIFY(reply.endsWith("\r\n\r\nok"));
        QCOMPARE(stub.requestCount(), 1);
        const StubRequest got = stub.requests().first();
        QCOMPARE(got.path, QStringLiteral("/a"));
        QCOMPARE(got.query, QStringLiteral("x=1"));
        QCOMPARE(got.body, body);
    }

    void answersPipelinedRequestsInOrder()
    {
        StubHttpServer stub;
        // The first reply is delayed 200 ms, so answering out of order would put "segundo" before
        // "primero".
        stub.enqueue(StubReply::text("primero").delayed(std::chrono::milliseconds(200)));
        stub.enqueue(StubReply::text("segundo"));
        const QByteArray reply =
            exchange(stub.port(), {"GET /1 HTTP/1.1\r\n\r\nGET /2 HTTP/1.1\r\nConnection: close\r\n\r\n"}, 2);
        const qsizetype first = reply.indexOf("primero");
        const qsizetype second = reply.indexOf("segundo");
        // first > 0 also rejects a missing first body, since indexOf returns -1.
        QVERIFY2(first > 0 && second > first, reply.constData());
        QVERIFY(reply.contains("Connection: close"));
        QCOMPARE(stub.requestCount(), 2);
        // Both requests went out in one write, so a single connection shows they were pipelined
        // rather than sent over a reconnect.
        QCOMPARE(stub.connectionCount(), 1);
        // The lookup uses a lowercase name while the request sent "Connection", so header lookup
        // must ignore case.
        QCOMPARE(stub.requests().at(1).header("connection"), std::optional<QByteArray>("close"));
    }

    void handlerAndDefaultReply()
    {
        StubHttpServer stub;
        QSignalSpy received(&stub, &StubHttpServer::requestReceived);
        stub.enqueue(StubReply::text("cola"));
        // The queue wins over the handler. The first request gets the queued "cola", and the
        // second falls through to the handler, which echoes the path.
        stub.setHandler([](const StubRequest& r) { return StubReply::text(r.path.toUtf8()); });
        QVERIFY(exchange(stub.port(), {"GET /x HTTP/1.1\r\n\r\n"}, 1).endsWith("cola"));
        QVERIFY(exchange(stub.port(), {"GET /eco HTTP/1.1\r\n\r\n"}, 1).endsWith("/eco"));
        // After setDefaultReply, the third request gets the default's 503 rather than the
        // handler's echo.
        stub.setDefaultReply(StubReply::text("defecto", 503));
        const QByteArray last = exchange(stub.port(), {"GET /y HTTP/1.1\r\n\r\n"}, 1);
        QVERIFY(last.startsWith("HTTP/1.1 503 "));
        QVERIFY(last.endsWith("defecto"));
        // requestReceived fires once per request, whichever source answered it.
        QCOMPARE(received.count(), 3);
    }
};

QTEST_GUILESS_MAIN(StubHttpServerTest)
#include "stub_http_server_test.moc"
