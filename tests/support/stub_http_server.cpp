/*
 * Serves canned HTTP/1.1 replies on a loopback port for tests. Incoming bytes pile up per socket
 * in a Connection, and takeRequest() cuts whole requests off the front of that buffer. Each
 * request is recorded and announced, then nextReply() picks its answer: the queue first, then the
 * handler, then the default reply. answer() writes the reply at once, after a delay, or one byte
 * per interval. finish() then either closes the socket or clears busy and resumes parsing, so
 * pipelined requests on one connection are answered in order, one at a time.
 */
#include "support/stub_http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

// Per-socket state, owned through m_state and deleted when the socket disconnects or close() runs.
struct StubHttpServer::Connection {
    // 1-based number of the connection in accept order; it is copied into each request so tests
    // can tell whether two requests shared a connection.
    int index = 0;
    QByteArray buffer;
    bool busy = false;  // answering (delayed, trickling or stalled): later requests wait
};

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Names compare case-insensitively; the first match wins.
std::optional<QByteArray> findHeader(const StubHeaders& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (sameName(h.first, name))
            return h.second;
    return std::nullopt;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any unlisted status still gets a reason phrase, so the status line stays well-formed.
    default: return "Status";
    }
}

// Incomplete means wait for more bytes; Bad means answer 400 and close.
enum class Parse { Incomplete, Done, Bad };

// Decodes a chunked body that starts at `from`; sets `end` to the first byte after it.
Parse dechunk(const QByteArray& data, qsizetype from, QByteArray& body, qsizetype& end)
{
    qsizetype pos = from;
    for (;;) {
        // Each chunk is a hex size line, optionally with extensions after ';', then that many
        // bytes and CRLF; "5\r\nhello\r\n0\r\n\r\n" appends "hello" and sets end just past the
        // final CRLF.
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return Parse::Incomplete;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        // Parsed in base 16; an empty size line fails to parse and yields Bad.
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return Parse::Bad;
        pos = lineEnd + 2;
        if (size == 0) {
            // Optional trailers, then an empty line.
            if (data.size() < pos + 2)
                return Parse::Incomplete;
            if (data.mid(pos, 2) == "\r\n") {
                end = pos + 2;
                return Parse::Done;
            }
            const qsizetype trailersEnd = data.indexOf("\r\n\r\n", pos);
            if (trailersEnd < 0)
                return Parse::Incomplete;
            end = trailersEnd + 4;
            return Parse::Done;
        }
        // Both the chunk's data and its closing two bytes must have arrived; those two bytes are
        // skipped without being checked.
        if (data.size() < pos + size + 2)
            return Parse::Incomplete;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

// Takes one complete request off the front of the buffer.
Parse takeRequest(QByteArray& buffer, StubRequest& request)
{
    // Nothing leaves the buffer until a whole request, body included, is present, so an Incomplete
    // result is retried on the next read against the same bytes.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return Parse::Incomplete;
    // Lines split on '\n' are trimmed later, which drops each line's '\r'.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return Parse::Bad;
    request.method = requestLine[0];
    request.target = requestLine[1];
    const qsizetype mark = request.target.indexOf('?');
    request.path = QString::fromLatin1(mark < 0 ? request.target : request.target.left(mark));
    request.query = mark < 0 ? QString() : QString::fromLatin1(request.target.mid(mark + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A header line with no colon, or nothing before it, makes the whole request Bad.
        if (colon <= 0)
            return Parse::Bad;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    const qsizetype bodyStart = headEnd + 4;
    const auto encoding = findHeader(request.headers, "Transfer-Encoding");
    // A chunked Transfer-Encoding takes precedence over any Content-Length.
    if (encoding && encoding->toLower().contains("chunked")) {
        qsizetype end = 0;
        const Parse p = dechunk(buffer, bodyStart, request.body, end);
        if (p != Parse::Done) {
            // The partial body is dropped, so the caller never sees half a request.
            request.body.clear();
            return p;
        }
        buffer.remove(0, end);
        return Parse::Done;
    }
    // Without Content-Length the body is empty.
    qint64 length = 0;
    if (const auto text = findHeader(request.headers, "Content-Length")) {
        bool ok = false;
        length = text->toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Bad;
    }
    // Example: head ending at 40 puts bodyStart at 44; Content-Length 10 needs at least 54
    // buffered bytes.
    if (buffer.size() < bodyStart + length)
        return Parse::Incomplete;
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return Parse::Done;
}

}  // namespace

std::optional<QByteArray> StubRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

QList<QPair<QString, QString>> StubRequest::queryItems() const
{
    return QUrlQuery(query).queryItems(QUrl::FullyDecoded);
}

std::optional<QString> StubRequest::queryValue(const QString& key) const
{
    const QUrlQuery q(query);
    if (!q.hasQueryItem(key))
        return std::nullopt;
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

namespace {
StubReply withBody(const QByteArray& contentType, const QByteArray& body, int status)
{
    StubReply r;
    r.status = status;
    r.headers = {{"Content-Type", contentType}};
    r.body = body;
    return r;
}
}  // namespace

StubReply StubReply::json(const QByteArray& body, int status)
{
    return withBody("application/json; charset=utf-8", body, status);
}

StubReply StubReply::text(const QByteArray& body, int status) { return withBody("text/plain; charset=utf-8", body, status); }

StubReply StubReply::redirect(const QUrl& location, int status)
{
    StubReply r;
    r.status = status;
    r.headers = {{"Location", location.toEncoded()}};
    return r;
}

StubReply StubReply::stalled()
{
    StubReply r;
    r.stall = true;
    return r;
}

StubReply StubReply::delayed(std::chrono::milliseconds wait) const
{
    // Returns a modified copy, so it chains onto the factories, as in
    // StubReply::json(...).delayed(...).
    StubReply r = *this;
    r.delay = wait;
    return r;
}

StubHttpServer::StubHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::accept);
    // Port 0 lets the system choose the port.
    m_server.listen(QHostAddress::LocalHost, 0);
}

StubHttpServer::~StubHttpServer() { close(); }

QString StubHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }

QUrl StubHttpServer::url(const QString& pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }

void StubHttpServer::enqueue(const StubReply& reply) { m_queue.push_back(reply); }

void StubHttpServer::setDefaultReply(const StubReply& reply)
{
    m_default = reply;
    // Clearing the handler makes the default reply apply again; queued replies still come first.
    m_handler = nullptr;
}

void StubHttpServer::setHandler(std::function<StubReply(const StubRequest&)> handler) { m_handler = std::move(handler); }

void StubHttpServer::close()
{
    m_server.close();
    // Keys are copied first because take() changes the map inside the loop; disconnecting this
    // object's slots stops the disconnected handler from deleting the state a second time.
    const auto sockets = m_state.keys();
    for (QTcpSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        delete m_state.take(socket);
        socket->abort();
        delete socket;
    }
}

quint16 StubHttpServer::unusedPort()
{
    // The port was free at the moment it was probed; nothing keeps it free afterwards.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void StubHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* state = new Connection;
        // Pre-increment makes the first connection number 1.
        state->index = ++m_connections;
        m_state.insert(socket, state);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_state.take(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // read.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void StubHttpServer::readFrom(QTcpSocket* socket)
{
    Connection* state = m_state.value(socket);
    // Data for a socket whose state is gone, after a disconnect or close(), is ignored.
    if (!state)
        return;
    state->buffer += socket->readAll();
    process(socket);
}

StubReply StubHttpServer::nextReply(const StubRequest& request)
{
    // Queued replies are used once each, in the order they were queued.
    if (!m_queue.empty()) {
        StubReply reply = m_queue.front();
        m_queue.pop_front();
        return reply;
    }
    return m_handler ? m_handler(request) : m_default;
}

void StubHttpServer::process(QTcpSocket* socket)
{
    for (;;) {
        Connection* state = m_state.value(socket);
        // While a connection is busy, its further bytes stay buffered until finish() resumes
        // parsing.
        if (!state || state->busy)
            return;
        StubRequest request;
        const Parse parsed = takeRequest(state->buffer, request);
        if (parsed == Parse::Incomplete)
            return;
        if (parsed == Parse::Bad) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        request.connection = state->index;
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        // A requestReceived listener may have closed the server and deleted state, so the map is
        // checked before state is used again.
        if (!m_state.contains(socket))  // a listener closed the server
            return;

        const StubReply reply = nextReply(request);
        // A stalled reply leaves busy set, so this connection gets no answer and later requests on
        // it are never processed.
        if (reply.stall) {
            state->busy = true;
            return;
        }
        // A trickled reply also goes through the timer, with a zero delay when none is set.
        if (reply.delay.count() > 0 || reply.trickleInterval.count() > 0) {
            state->busy = true;
            // The timer's context is the socket, so the callback is dropped if the socket is
            // deleted first.
            QTimer::singleShot(reply.delay, socket, [this, socket, request, reply] { answer(socket, request, reply); });
            return;
        }
        answer(socket, request, reply);
    }
}

void StubHttpServer::answer(QTcpSocket* socket, const StubRequest& request, const StubReply& reply)
{
    const auto asked = request.header("Connection");
    // The connection closes when the reply asks for it or the client sent Connection: close.
    const bool close = reply.closeAfter || (asked && asked->trimmed().toLower() == "close");

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& h : reply.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Added only when the reply sets none, so a test can send its own, even a wrong, length.
    if (!findHeader(reply.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close && !findHeader(reply.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";

    if (reply.trickleInterval.count() <= 0 || reply.body.isEmpty()) {
        socket->write(head + reply.body);
        finish(socket, close);
        return;
    }
    socket->write(head);
    auto* timer = new QTimer(socket);
    // The byte count is shared between timer ticks; the lambda keeps its own copy of the body.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body = reply.body, close] {
        // One byte per tick: a 3-byte body at a 10 ms interval takes three ticks before finish().
        socket->write(body.mid(*sent, 1));
        if (++*sent >= body.size()) {
            timer->deleteLater();
            finish(socket, close);
        }
    });
    timer->start(reply.trickleInterval);
}

void StubHttpServer::finish(QTcpSocket* socket, bool close)
{
    if (close) {
        // busy stays set, so nothing more is parsed on this socket; the disconnected handler frees
        // its state.
        socket->disconnectFromHost();
        return;
    }
    if (Connection* state = m_state.value(socket)) {
        state->busy = false;
        // Picks up any requests that were buffered while the connection was busy.
        process(socket);
    }
}
