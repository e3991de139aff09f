#include "services/http/capped_tcp_server.h"

#include "services/http/http_reply.h"

#include <QAbstractHttpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// How long a refused connection keeps swallowing what the client still sends, so that the
// client reads the refusal instead of a reset.
constexpr int kLingerMs = 2000;

// What one connection has sent since the server last answered it.
struct ConnectionBudget {
    qint64 received = 0;
    bool refused = false;
};

void discardInput(QTcpSocket* socket)
{
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->skip(socket->bytesAvailable());
}

// Takes the connection away from the HTTP reader, answers with the given reply and closes once
// the client has had time to read it.
void refuse(QTcpSocket* socket, ConnectionBudget& budget, const QByteArray& reply)
{
    budget.refused = true;
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { discardInput(socket); });
    discardInput(socket);
    socket->write(reply);
    QTimer::singleShot(kLingerMs, socket, [socket] { socket->abort(); });
}

}  // namespace

CappedTcpServer::CappedTcpServer(ConnectionLimits limits, QByteArray tooLargeBody, QObject* parent)
    : QTcpServer(parent), m_limits(limits), m_tooLargeBody(std::move(tooLargeBody))
{
}

void CappedTcpServer::serve(QAbstractHttpServer* http) { http->bind(this); }

void CappedTcpServer::closeAll()
{
    close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>())
        socket->abort();
}

void CappedTcpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto budget = std::make_shared<ConnectionBudget>();
    const qint64 cap = m_limits.maxBodyBytes + m_limits.headRoomBytes;
    const QByteArray tooLarge =
        http_reply::raw(QByteArrayLiteral("413 Payload Too Large"), http_reply::kJsonType, m_tooLargeBody, true);
    // Connected before the HTTP reader's handler, so it runs first on every arrival.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, budget, cap, tooLarge] {
        try {
            if (budget->refused)
                return;
            // The HTTP reader takes everything on each arrival, so what is left is new.
            budget->received += socket->bytesAvailable();
            if (budget->received > cap)
                refuse(socket, *budget, tooLarge);
        } catch (...) {
            socket->abort();
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [budget] {
        if (!budget->refused)
            budget->received = 0;
    });
    addPendingConnection(socket);
}
