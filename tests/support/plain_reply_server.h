#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback server that answers every connection at once with a plain HTTP line and closes it,
// without waiting for a request: a TLS client then fails its handshake at once.
class PlainReplyServer : public QTcpServer {
public:
    PlainReplyServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return serverPort(); }
};
