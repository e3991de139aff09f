#include "services/http/capped_tcp_server.h"

#include "services/http/http_reply.h"
#include "services/http/request_framer.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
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
        connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { timedOut(); }); });
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { guarded([this] { poll(); }); });
        startTimer(Wait::Idle);
        if (server.headCheck())
            m_framer.setHeadCheck([this](const RequestHead& head) {
                m_headRefusal = m_server.headCheck()(head);
                return !m_headRefusal;
            });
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
        // The placeholder is no request: the reader must not see it (it only runs here on its
        // own next round, since the socket reads nothing while the placeholder is in).
        dropPlaceholder();
        // The HTTP reader answers one request per arrival and leaves the rest in the buffer for
        // its next round; only what came after its last round is new.
        const qint64 available = m_socket->bytesAvailable();
        const qint64 arrived = available - m_leftover;
        m_leftover = available;
        if (arrived <= 0)
            return;
        m_received += arrived;
        const ConnectionLimits& limits = m_server.limits();
        if (m_received > limits.maxBodyBytes + limits.headRoomBytes) {
            refuse(QByteArrayLiteral("413 Payload Too Large"), m_server.bodies().tooLarge);
            return;
        }
        const bool wasMidRequest = m_framer.midRequest();
        const QByteArray bytes = m_socket->peek(available);
        switch (m_framer.feed(bytes.constData() + (bytes.size() - arrived), arrived)) {
        case RequestFramer::Verdict::Ok:
            break;
        case RequestFramer::Verdict::Malformed:
            refuse(QByteArrayLiteral("400 Bad Request"), m_server.bodies().badRequest);
            return;
        case RequestFramer::Verdict::HeadTooLarge:
            refuse(QByteArrayLiteral("431 Request Header Fields Too Large"), m_server.bodies().badRequest);
            return;
        case RequestFramer::Verdict::Refused: {
            const HeadRefusal refusal = m_headRefusal.value_or(HeadRefusal{QByteArrayLiteral("400 Bad Request"), {}});
            refuse(refusal.statusLine, refusal.body);
            return;
        }
        }
        if (!wasMidRequest && m_framer.midRequest())
            startTimer(Wait::Request);
    }

    void afterReader()
    {
        m_leftover = m_socket->bytesAvailable();
        settle();
    }

    void written()
    {
        m_received = 0;
        settle();
    }

    // While a reply waits to go out the connection is not read: a client that shut its sending
    // side is then not taken as gone (the socket would drop the unsent reply on reading the end
    // of its stream), and what a client sends meanwhile stays in the system's buffers.
    void settle()
    {
        if (m_blocked || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const qint64 unsent = m_socket->bytesToWrite();
        if (unsent > 0) {
            holdReading();
            if (unsent > m_server.limits().maxUnsentBytes)
                block();
            else if (m_wait != Wait::Stall || unsent < m_lastUnsent)
                startTimer(Wait::Stall);  // moved on: the stall limit starts again
            m_lastUnsent = unsent;
            return;
        }
        releaseReading();
        if (m_framer.midRequest()) {
            if (m_wait != Wait::Request)
                startTimer(Wait::Request);
        } else {
            startTimer(Wait::Idle);
        }
    }

    // The socket stops reading from the system once its buffer holds readBufferSize bytes; an
    // empty buffer gets a placeholder byte, which no reader sees (readyRead only follows new
    // data, and the reader's own next round removes it first, in beforeReader).
    void holdReading()
    {
        if (!m_holding) {
            m_holding = true;
            m_socket->setReadBufferSize(1);
        }
        if (!m_placeholder && m_socket->bytesAvailable() == 0 && !m_socket->isTransactionStarted()) {
            m_socket->ungetChar('\0');
            m_placeholder = true;
        }
    }

    void dropPlaceholder()
    {
        if (m_placeholder) {
            char c;
            m_socket->getChar(&c);
            m_placeholder = false;
        }
    }

    void releaseReading()
    {
        if (!m_holding)
            return;
        dropPlaceholder();
        m_holding = false;
        m_socket->setReadBufferSize(0);
    }

    // More than maxUnsentBytes waiting: the socket's signals are held back as well, so that the
    // HTTP reader does not go on answering requests it has already buffered. A poll watches the
    // backlog shrink; one that stays over the bound, or does not move, for stallTimeout ends the
    // connection.
    void block()
    {
        m_blocked = true;
        m_socket->blockSignals(true);
        m_lastUnsent = m_socket->bytesToWrite();
        m_progress.start();
        m_overSince.start();
        startTimer(Wait::None);
        m_poll.start();
    }

    void poll()
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            // The disconnected signal was held back: let the socket go as the reader would.
            m_poll.stop();
            m_socket->blockSignals(false);
            m_socket->deleteLater();
            return;
        }
        const ConnectionLimits& limits = m_server.limits();
        const qint64 unsent = m_socket->bytesToWrite();
        if (unsent <= limits.maxUnsentBytes) {
            unblock();
            return;
        }
        if (unsent < m_lastUnsent)
            m_progress.restart();
        m_lastUnsent = unsent;
        const qint64 stallMs = limits.stallTimeout.count();
        if (m_progress.elapsed() > stallMs || m_overSince.elapsed() > stallMs) {
            m_poll.stop();
            m_socket->blockSignals(false);
            m_socket->abort();
        }
    }

    void unblock()
    {
        m_poll.stop();
        m_blocked = false;
        m_socket->blockSignals(false);
        settle();
        // Requests buffered meanwhile: the reader's own next round was held back.
        if (m_socket->bytesAvailable() > (m_placeholder ? 1 : 0))
            QMetaObject::invokeMethod(m_socket, &QTcpSocket::readyRead, Qt::QueuedConnection);
    }

    // Sets the deadline of the current wait. The timer is only moved when the deadline comes
    // sooner than it would fire; firing early re-arms it for the rest (most requests only push the
    // idle deadline on, which costs a clock reading, not a timer).
    void startTimer(Wait wait)
    {
        const ConnectionLimits& limits = m_server.limits();
        m_wait = wait;
        std::chrono::milliseconds timeout{0};
        switch (wait) {
        case Wait::Idle: timeout = limits.idleTimeout; break;
        case Wait::Request: timeout = limits.requestTimeout; break;
        case Wait::Stall: timeout = limits.stallTimeout; break;
        case Wait::None: return;
        }
        m_deadline = std::chrono::steady_clock::now() + timeout;
        if (!m_timer.isActive() || m_deadline < m_timerDue) {
            m_timer.start(timeout);
            m_timerDue = m_deadline;
        }
    }

    void timedOut()
    {
        if (m_wait == Wait::None)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_deadline) {
            m_socket->abort();
            return;
        }
        m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(m_deadline - now));
        m_timerDue = m_deadline;
    }

    // Takes the connection from the HTTP reader, answers and closes once the client has had time
    // to read the answer.
    void refuse(const QByteArray& statusLine, const QByteArray& body)
    {
        m_refused = true;
        startTimer(Wait::None);
        QTcpSocket* socket = m_socket;
        dropPlaceholder();
        if (std::exchange(m_holding, false))
            socket->setReadBufferSize(0);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { discardInput(socket); });
        discardInput(socket);
        const RefusalBodies& bodies = m_server.bodies();
        socket->write(http_reply::raw(statusLine, bodies.contentType, body, true, bodies.allowHeaders));
        socket->flush();
        QTimer::singleShot(m_server.limits().refusalLinger, socket, [socket] { socket->abort(); });
    }

    QTcpSocket* m_socket;
    const CappedTcpServer& m_server;
    RequestFramer m_framer;
    std::optional<HeadRefusal> m_headRefusal;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_timerDue;
    QTimer m_poll;
    QElapsedTimer m_progress;   // since the waiting reply last moved
    QElapsedTimer m_overSince;  // since it went over maxUnsentBytes
    qint64 m_lastUnsent = 0;
    Wait m_wait = Wait::None;
    qint64 m_received = 0;  // since the connection was last answered
    qint64 m_leftover = 0;  // bytes the reader left in the buffer, already seen here
    bool m_refused = false;
    bool m_holding = false;
    bool m_blocked = false;
    bool m_placeholder = false;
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
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
        // A connection held back past the unsent bound gets its signals again, so that the
        // HTTP server sees it go.
        socket->blockSignals(false);
        socket->abort();
    }
}

void CappedTcpServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_limits.sendBufferBytes > 0)
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, m_limits.sendBufferBytes);
    m_unwatched.append(new ConnectionGuard(socket, *this));
    addPendingConnection(socket);
}
