#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <chrono>
#include <functional>
#include <optional>

#include "services/http/request_framer.h"

class QAbstractHttpServer;
class ConnectionGuard;

// Limits on what one client connection may send and leave unread.
struct ConnectionLimits {
    // Largest request body accepted; a longer one gets 413 before it is buffered whole (on the
    // head when its length is declared).
    qint64 maxBodyBytes = 1 << 20;
    // Room for the request line and headers; a longer head gets 431. A chunked request may take
    // as much again for its chunk lines and trailers.
    qint64 headRoomBytes = 64 << 10;
    // Reading stops while any reply is still waiting to go out; above this the HTTP reader is
    // held back as well (it would answer requests it has already buffered). A connection that
    // takes nothing of its unsent replies for stallTimeout is closed; one that keeps taking gets
    // them whole.
    qint64 maxUnsentBytes = 4 << 20;
    std::chrono::milliseconds stallTimeout{30000};
    // A request whose first bytes came this long ago and that is still incomplete.
    std::chrono::milliseconds requestTimeout{30000};
    // No request and nothing to send for this long.
    std::chrono::milliseconds idleTimeout{120000};
    // The system's send buffer per connection. Each write to the system copies up to this much on
    // the event loop's thread; a small one keeps a large reply from holding the loop for long.
    int sendBufferBytes = 256 << 10;
    // How long a refused or closing connection keeps swallowing what the client still sends, once
    // its last reply is out and its sending side shut, before it is closed: the client reads the
    // reply instead of a reset.
    std::chrono::milliseconds refusalLinger{2000};
    // Every connection ends after its first reply, whatever the request says (otherwise a request
    // with "Connection: close", or HTTP/1.0 without "Connection: keep-alive", ends it).
    bool closeAfterEachReply = false;
};

// Texts of the replies the socket server writes itself.
struct RefusalBodies {
    QByteArray tooLarge;    // 413: the body is over maxBodyBytes
    QByteArray badRequest;  // 400 and 431: a head the server does not accept
    QByteArray contentType{"application/json"};  // empty: none sent (empty bodies)
    QByteArray allowHeaders{"Content-Type, X-LAN-Key"};  // Access-Control-Allow-Headers
};

// The reply to a request answered on its head alone ("403 Forbidden" and the body); an empty
// contentType takes RefusalBodies::contentType.
struct HeadReply {
    QByteArray statusLine;
    QByteArray body;
    QByteArray contentType;
};
// Looks at each request's head before any of its body is taken. A reply given here is written
// in turn, after those of the requests before it; the request's body and whatever follows
// it are thrown away and the connection is closed.
using HeadCheck = std::function<std::optional<HeadReply>(const RequestHead&)>;
// Answers a whole request that has no body and keeps the connection open, without the HTTP
// reader: the complete reply, or nothing to leave the request to the reader. Only asked when
// the reader has answered every request before it, so replies stay in order.
using QuickAnswer = std::function<std::optional<QByteArray>(const RequestHead&)>;

// A listening socket for QHttpServer that makes each connection's socket itself, so that its
// own checks see every arrival before the HTTP reader does and every reply right after:
// - each request is followed (see RequestFramer): a body over maxBodyBytes gets 413, a head the
//   server does not take 400 (431 when too long), and the head check may answer it;
// - while any reply is still waiting to go out the connection is not read, so a client that
//   shuts its sending side after the request still gets the whole reply, and unsent replies
//   stay bounded per connection;
// - idle, slow and stalled connections are closed (ConnectionLimits);
// - a client that waits before sending a body ("Expect: 100-continue") is told to go on as soon
//   as the head has passed these checks, in turn after the replies before it (the HTTP reader
//   never says so itself).
// A refusal throws away only its own request: the requests that came before it, in the same
// arrival or not, are answered first and in order. Then the connection is taken from the HTTP
// reader, since the stream cannot be followed past a request that was not read (an unread
// body, a head that does not frame); the refusal goes out with "Connection: close".
// A request after which the connection closes (RequestHead::closes) is answered by the reader;
// then the connection is taken from it the same way and nothing sent after it is answered.
// Either way, once the last reply is out the sending side is shut (the client reads the end of
// the stream) and what the client still sends is swallowed until it has had time to read it.
//
//   auto* tcp = new CappedTcpServer(limits, bodies, http);
//   tcp->listen(QHostAddress::AnyIPv4, port);  // errorString() says why not
//   tcp->serve(http);
class CappedTcpServer final : public QTcpServer {
public:
    CappedTcpServer(ConnectionLimits limits, RefusalBodies bodies, QObject* parent = nullptr);
    ~CappedTcpServer() override;

    // Hands the connections to the HTTP server (QAbstractHttpServer::bind).
    void serve(QAbstractHttpServer* http);
    // Stops listening and drops every open connection at once.
    void closeAll();
    // Set before listening; applies to connections made from then on.
    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }
    const HeadCheck& headCheck() const { return m_headCheck; }
    // Set before listening; the heads it is given carry the value of the header named.
    void setQuickAnswer(QuickAnswer answer, QByteArray headerName)
    {
        m_quickAnswer = std::move(answer);
        m_quickHeader = std::move(headerName);
    }
    const QuickAnswer& quickAnswer() const { return m_quickAnswer; }
    const QByteArray& quickHeader() const { return m_quickHeader; }

    const ConnectionLimits& limits() const { return m_limits; }
    const RefusalBodies& bodies() const { return m_bodies; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void watchReplies();

    ConnectionLimits m_limits;
    RefusalBodies m_bodies;
    HeadCheck m_headCheck;
    QuickAnswer m_quickAnswer;
    QByteArray m_quickHeader;
    QList<QPointer<ConnectionGuard>> m_unwatched;
};
