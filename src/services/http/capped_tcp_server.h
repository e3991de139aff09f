#pragma once

#include <QByteArray>
#include <QTcpServer>

class QAbstractHttpServer;

// Limits on what one client connection may send.
struct ConnectionLimits {
    // Largest request body accepted; a longer one gets 413 before it is buffered whole.
    qint64 maxBodyBytes = 1 << 20;
    // Room for the request line and headers on top of the body.
    qint64 headRoomBytes = 64 << 10;
};

// A listening socket for QHttpServer that makes each connection's socket itself, so that its
// own checks see every arrival before the HTTP reader does (the reader would otherwise buffer
// a body of any size). Bytes received since the connection was last answered are counted; past
// maxBodyBytes + headRoomBytes the connection is taken from the reader, answered 413 with
// tooLargeBody (JSON) and closed once the client has had time to read it.
//
//   auto* tcp = new CappedTcpServer(limits, http_reply::errorBody(...), http);
//   tcp->listen(QHostAddress::AnyIPv4, port);  // errorString() says why not
//   tcp->serve(http);
class CappedTcpServer final : public QTcpServer {
public:
    CappedTcpServer(ConnectionLimits limits, QByteArray tooLargeBody, QObject* parent = nullptr);

    // Hands the connections to the HTTP server (QAbstractHttpServer::bind).
    void serve(QAbstractHttpServer* http);
    // Stops listening and drops every open connection at once.
    void closeAll();

    const ConnectionLimits& limits() const { return m_limits; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionLimits m_limits;
    QByteArray m_tooLargeBody;
};
