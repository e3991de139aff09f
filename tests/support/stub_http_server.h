#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QTcpSocket;

using StubHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the stub received it.
struct StubRequest {
    QByteArray method;      // "GET", "POST", ...
    QByteArray target;      // as sent: path and query, still percent-encoded
    QString path;           // the target up to "?", still percent-encoded
    QString query;          // the target after "?" (empty when none), still percent-encoded
    StubHeaders headers;    // in order, names as sent
    QByteArray body;        // raw bytes (Content-Length or de-chunked)
    int connection = 0;     // 1 for the first TCP connection the server accepted, 2 for the next, ...

    // First header of that name (case-insensitive).
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Query items fully decoded ("%2B" is "+"; a literal "+" stays "+").
    QList<QPair<QString, QString>> queryItems() const;
    std::optional<QString> queryValue(const QString& key) const;
};

// One scripted answer.
struct StubReply {
    int status = 200;
    StubHeaders headers;  // Content-Length is added unless given here
    QByteArray body;
    std::chrono::milliseconds delay{0};  // wait this long before answering
    bool stall = false;                  // never answer; the connection stays open until the client gives up
    // Send the head at once, then the body one byte per interval (a slow but live reply).
    std::chrono::milliseconds trickleInterval{0};
    bool closeAfter = false;  // close the connection after answering (also done when the request asks)

    static StubReply json(const QByteArray& body, int status = 200);
    static StubReply text(const QByteArray& body, int status = 200);
    // 302 (or the status given) with Location set to the address.
    static StubReply redirect(const QUrl& location, int status = 302);
    static StubReply stalled();
    StubReply delayed(std::chrono::milliseconds wait) const;
};

// An HTTP/1.1 server on 127.0.0.1 at a free port, for tests. It records every request and
// answers from a script: first the queued replies in order, then the handler if one is set,
// otherwise the default reply (200 with an empty body). Keep-alive, Content-Length and chunked
// request bodies are understood; requests on one connection are answered in order.
// Lives on the thread that made it; the tests' event loop (QCoro::waitFor, QTRY_*) drives it.
//
//   StubHttpServer stub;                      // check stub.isListening()
//   settings.workerBaseUrl = stub.baseUrl();  // then InstallSettings::setForTest(settings)
//   stub.enqueue(StubReply::json(R"({"ok":true})"));
//   stub.enqueue(StubReply::redirect(other.url("/x")));  // other: a second stub, another origin
//   stub.enqueue(StubReply::stalled());
//   ... run the code ...
//   stub.requests().at(0).header("Authorization"), .queryValue("tenant_id"), .body
class StubHttpServer : public QObject {
    Q_OBJECT
public:
    explicit StubHttpServer(QObject* parent = nullptr);
    ~StubHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    void enqueue(const StubReply& reply);
    void setDefaultReply(const StubReply& reply);
    // Answers every request the queue does not; replaces the default reply.
    void setHandler(std::function<StubReply(const StubRequest&)> handler);

    QList<StubRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    int connectionCount() const { return m_connections; }
    void clearRequests() { m_requests.clear(); }

    // Stops listening and drops every open connection.
    void close();

    // A loopback port with nothing listening on it (connections are refused).
    static quint16 unusedPort();

Q_SIGNALS:
    // Emitted when a request has been read, before it is answered.
    void requestReceived(const StubRequest& request);

private:
    struct Connection;
    void accept();
    void readFrom(QTcpSocket* socket);
    void process(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const StubRequest& request, const StubReply& reply);
    void finish(QTcpSocket* socket, bool close);
    StubReply nextReply(const StubRequest& request);

    QTcpServer m_server;
    QHash<QTcpSocket*, Connection*> m_state;
    std::deque<StubReply> m_queue;
    StubReply m_default;
    std::function<StubReply(const StubRequest&)> m_handler;
    QList<StubRequest> m_requests;
    int m_connections = 0;
};
