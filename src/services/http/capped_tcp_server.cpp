#include "services/http/capped_tcp_server.h"

#include "services/http/http_reply.h"
#include "services/http/request_framer.h"

#include <QAbstractHttpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

void discardInput(QTcpSocket* socket)
{
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->skip(socket->bytesAvailable());
}

}  // namespace

// The checks of one connection; a child of its socket.
class ConnectionGuard final : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, const CappedTcpServer& server)
        : QObject(socket), m_socket(socket), m_server(server),
          m_framer(server.limits().headRoomBytes)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_socket->abort(); });
        startTimer(Wait::Idle);
        // Connected before the HTTP reader's handler, so it runs first on every arrival.
        connect(socket, &QTcpSocket::readyRead, this, [this] { guarded([this] { beforeReader(); }); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { guarded([this] { written(); }); });
    }

    // Connected after the HTTP reader's handler: runs once it has answered what arrived.
    void watchReplies()
    {
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { guarded([this] { afterReader(); }); });
    }

private:
    enum class Wait { None, Idle, Request, Stall };

    template <typename F>
    void guarded(F f)
    {
        try {
            if (!m_refused)
                f();
        } catch (...) {
            m_socket->abort();
        }
    }

    void beforeReader()
    {
        // The HTTP reader takes everything on each arrival, so what is left is new.
        const qint64 arrived = m_socket->bytesAvailable();
        m_received += arrived;
        const ConnectionLimits& limits = m_server.limits();
        if (m_received > limits.maxBodyBytes + limits.headRoomBytes) {
            refuse(QByteArrayLiteral("413 Payload Too Large"), m_server.bodies().tooLarge);
            return;
        }
        const bool wasMidRequest = m_framer.midRequest();
        const QByteArray bytes = m_socket->peek(arrived);
        switch (m_framer.feed(bytes.constData(), bytes.size())) {
        case RequestFramer::Verdict::Ok:
            break;
        case RequestFramer::Verdict::Malformed:
            refuse(QByteArrayLiteral("400 Bad Request"), m_server.bodies().badRequest);
            return;
        case RequestFramer::Verdict::HeadTooLarge:
            refuse(QByteArrayLiteral("431 Request Header Fields Too Large"), m_server.bodies().badRequest);
            return;
        }
        if (!wasMidRequest && m_framer.midRequest())
            startTimer(Wait::Request);
    }

    void afterReader()
    {
        if (m_socket->bytesToWrite() > 0)
            m_socket->flush();
        settle();
    }

    void written()
    {
        m_received = 0;
        settle();
    }

    // Pauses reading while a reply waits, resumes once it is all out, and keeps the right timer.
    void settle()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 unsent = m_socket->bytesToWrite();
        if (unsent > 0) {
            if (!m_paused)
                pause();
            // Progress restarts the stall limit unless the backlog stays over its bound.
            const bool over = unsent > m_server.limits().maxUnsentBytes;
            if (!over || !m_over || m_wait != Wait::Stall)
                startTimer(Wait::Stall);
            m_over = over;
            return;
        }
        m_over = false;
        if (m_paused)
            resume();
        if (m_framer.midRequest()) {
            if (m_wait != Wait::Request)
                startTimer(Wait::Request);
        } else {
            startTimer(Wait::Idle);
        }
    }

    // The socket stops reading from the system once its buffer holds readBufferSize bytes. When
    // the buffer is empty a placeholder byte fills it; no reader sees it, since readyRead only
    // follows new data. An incomplete request held by the reader fills it as well.
    void pause()
    {
        m_paused = true;
        m_socket->setReadBufferSize(1);
        if (m_socket->bytesAvailable() == 0 && !m_socket->isTransactionStarted()) {
            m_socket->ungetChar('\0');
            m_placeholder = true;
        }
    }

    void resume()
    {
        m_paused = false;
        if (m_placeholder) {
            char c;
            m_socket->getChar(&c);
            m_placeholder = false;
        }
        m_socket->setReadBufferSize(0);
    }

    void startTimer(Wait wait)
    {
        const ConnectionLimits& limits = m_server.limits();
        m_wait = wait;
        switch (wait) {
        case Wait::Idle: m_timer.start(limits.idleTimeout); break;
        case Wait::Request: m_timer.start(limits.requestTimeout); break;
        case Wait::Stall: m_timer.start(limits.stallTimeout); break;
        case Wait::None: m_timer.stop(); break;
        }
    }

    // Takes the connection from the HTTP reader, answers and closes once the client has had time
    // to read the answer.
    void refuse(const QByteArray& statusLine, const QByteArray& body)
    {
        m_refused = true;
        startTimer(Wait::None);
        if (m_paused)
            resume();
        QTcpSocket* socket = m_socket;
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { discardInput(socket); });
        discardInput(socket);
        socket->write(http_reply::raw(statusLine, http_reply::kJsonType, body, true));
        socket->flush();
        QTimer::singleShot(m_server.limits().refusalLinger, socket, [socket] { socket->abort(); });
    }

    QTcpSocket* m_socket;
    const CappedTcpServer& m_server;
    RequestFramer m_framer;
    QTimer m_timer;
    Wait m_wait = Wait::None;
    qint64 m_received = 0;  // since the connection was last answered
    bool m_refused = false;
    bool m_paused = false;
    bool m_placeholder = false;
    bool m_over = false;
};

CappedTcpServer::CappedTcpServer(ConnectionLimits limits, RefusalBodies bodies, QObject* parent)
    : QTcpServer(parent), m_limits(limits), m_bodies(std::move(bodies))
{
}

CappedTcpServer::~CappedTcpServer() = default;

void CappedTcpServer::serve(QAbstractHttpServer* http)
{
    http->bind(this);
    // After bind: the HTTP server connects each new socket's reader first, then this runs.
    connect(this, &QTcpServer::newConnection, this, &CappedTcpServer::watchReplies);
}

void CappedTcpServer::watchReplies()
{
    for (const QPointer<ConnectionGuard>& guard : std::exchange(m_unwatched, {}))
        if (guard)
            guard->watchReplies();
}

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
    m_unwatched.append(new ConnectionGuard(socket, *this));
    addPendingConnection(socket);
}
