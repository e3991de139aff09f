#include "services/http/capped_tcp_server.h"

#include "services/http/http_reply.h"
#include "services/http/request_framer.h"
#include "services/http/socket_send.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Sends the end of the stream after what the system still has to send; the socket stays open
// for reading.
void shutdownSending(QTcpSocket* socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return;
#ifdef Q_OS_WIN
    ::shutdown(SOCKET(descriptor), SD_SEND);
#else
    ::shutdown(int(descriptor), SHUT_WR);
#endif
}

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
          m_framer(server.limits().headRoomBytes, server.limits().maxBodyBytes)
    {
        m_framer.setCloseAfterEachRequest(server.limits().closeAfterEachReply);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { timedOut(); }); });
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { guarded([this] { poll(); }); });
        startTimer(Wait::Idle);
        if (server.quickAnswer())
            m_framer.keepHeads(server.quickHeader());
        if (server.headCheck())
            m_framer.setHeadCheck([this](const RequestHead& head) {
                m_headReply = m_server.headCheck()(head);
                return !m_headReply;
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
        m_inArrival = true;
        // The placeholder is no request: the reader must not see it (it only runs here on its
        // own next round, since the socket reads nothing while the placeholder is in).
        dropPlaceholder();
        // The HTTP reader answers one request per arrival and leaves the rest in the buffer for
        // its next round; only what came after its last round is new.
        const qint64 available = m_socket->bytesAvailable();
        const qint64 arrived = available - m_leftover;
        // The reader has taken the CR of a chunked body's last line end on its own and reads the
        // next two bytes blindly as that line end: the LF and the first byte of the next request.
        const bool readerAwaitsLf = !m_pending && m_framer.awaitingFinalLf() && m_leftover == 0;
        m_leftover = available;
        if (arrived > 0) {
            m_streamBytes += arrived;
            if (!m_pending)
                follow(available, arrived);
            char first = 0;
            if (readerAwaitsLf && m_socket->peek(&first, 1) == 1 && first == '\n') {
                // It then reads the CR again with the LF, and the next request stays whole. (Its
                // transaction only holds bytes it has parsed already; none can be put back in one.)
                if (m_socket->isTransactionStarted())
                    m_socket->commitTransaction();
                m_socket->ungetChar('\r');
                m_leftover = m_socket->bytesAvailable();
            }
        }
        if (m_pending)
            refuseOnceReached();
    }

    // Feeds what arrived to the framer. A request it refuses is answered once the reader has
    // taken the whole requests before it; after a request that closes the connection, once the
    // reader has taken (and answered) that request.
    void follow(qint64 available, qint64 arrived)
    {
        const bool wasMidRequest = m_framer.midRequest();
        const QByteArray bytes = m_socket->peek(available);
        const RefusalBodies& bodies = m_server.bodies();
        const RequestFramer::Verdict verdict = m_framer.feed(bytes.constData() + (bytes.size() - arrived), arrived);
        const std::vector<CompleteRequest> complete = m_framer.takeComplete();
        switch (verdict) {
        case RequestFramer::Verdict::Ok:
            // The reader has taken everything before this arrival: what it starts with may be
            // answered here.
            if (!wasMidRequest && available == arrived && m_server.quickAnswer())
                answerQuickly(complete, m_streamBytes - arrived);
            if (!wasMidRequest && m_framer.midRequest())
                startTimer(Wait::Request);
            return;
        case RequestFramer::Verdict::Malformed:
            m_pending = HeadReply{QByteArrayLiteral("400 Bad Request"), bodies.badRequest, {}};
            break;
        case RequestFramer::Verdict::HeadTooLarge:
            m_pending = HeadReply{QByteArrayLiteral("431 Request Header Fields Too Large"), bodies.badRequest, {}};
            break;
        case RequestFramer::Verdict::BodyTooLarge:
            m_pending = HeadReply{QByteArrayLiteral("413 Payload Too Large"), bodies.tooLarge, {}};
            break;
        case RequestFramer::Verdict::Refused:
            m_pending = m_headReply.value_or(HeadReply{QByteArrayLiteral("400 Bad Request"), bodies.badRequest, {}});
            break;
        case RequestFramer::Verdict::Closes:
            m_pending = HeadReply{};  // no reply of its own: the reader answers the request
            break;
        }
        m_refusalAt = m_framer.requestStart();
    }

    // Answers the leading requests of the buffer that the quick answer takes, in one write, and
    // takes them from the buffer; the reader gets the rest from the first one it does not take.
    void answerQuickly(const std::vector<CompleteRequest>& complete, qint64 bufferStart)
    {
        QByteArray replies;
        qint64 end = bufferStart;
        for (const CompleteRequest& request : complete) {
            if (request.start != end || request.hasBody || request.head.closes || request.head.upgrade)
                break;
            std::optional<QByteArray> reply = m_server.quickAnswer()(request.head);
            if (!reply)
                break;
            replies += *reply;
            end = request.end;
        }
        if (end == bufferStart)
            return;
        // A round of the reader that found nothing may have left a transaction open on nothing.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->skip(end - bufferStart);
        m_leftover = m_socket->bytesAvailable();
        sendAfterPending(m_socket, replies);
    }

    // Bytes of the stream the reader has taken (the placeholder is none of them).
    qint64 takenByReader() const { return m_streamBytes - m_socket->bytesAvailable() + (m_placeholder ? 1 : 0); }

    // The reader has taken every byte before the refused request (or up to the end of the one
    // that closes): nothing it answers is lost.
    void refuseOnceReached()
    {
        if (takenByReader() < m_refusalAt)
            return;
        const HeadReply reply = *std::exchange(m_pending, std::nullopt);
        if (reply.statusLine.isEmpty())
            refuse({}, {}, {});
        else
            refuse(reply.statusLine, reply.contentType.isEmpty() ? m_server.bodies().contentType : reply.contentType, reply.body);
    }

    void afterReader()
    {
        m_inArrival = false;
        m_leftover = m_socket->bytesAvailable();
        if (m_pending) {
            refuseOnceReached();
            if (m_refused)
                return;
        }
        answerContinue();
        settle();
    }

    // A client that asked to be told before it sends the body gets "100 Continue" once the head
    // has passed every check, after the replies to the requests before it (the reader has
    // answered them once it has taken everything before this one). A refusal on the head goes
    // out in its place; one decided later comes after the body, as usual.
    void answerContinue()
    {
        if (m_pending || !m_framer.continueWanted() || takenByReader() < m_framer.requestStart())
            return;
        m_framer.continueAnswered();
        sendAfterPending(m_socket, QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    }

    void written() { settle(); }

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
        // Requests sent ahead of their answers stay in the system's buffers beyond one whole
        // request's worth: the reader takes them one by one from what is held here.
        const ConnectionLimits& limits = m_server.limits();
        if (m_socket->bytesAvailable() > limits.maxBodyBytes + limits.headRoomBytes)
            holdReading();
        else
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
        // Not while an arrival is being handed round (a reply sent from it may report its bytes
        // written at once): the reader would take the placeholder as the start of a request. The
        // step after the reader's puts it in.
        if (!m_inArrival && !m_placeholder && m_socket->bytesAvailable() == 0 && !m_socket->isTransactionStarted()) {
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
        // A client that goes on taking gets all of it, however slowly.
        if (m_progress.elapsed() > limits.stallTimeout.count()) {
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

    // Takes the connection from the HTTP reader and answers after the replies already waiting
    // (an empty statusLine: no answer of its own); once all of it is out shuts the sending side
    // and closes when the client has had time to read it, or when the client takes nothing of
    // it for the stall limit.
    void refuse(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body)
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
        // A reply of the reader may have closed the connection already.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        const ConnectionLimits& limits = m_server.limits();
        if (!statusLine.isEmpty())
            socket->write(http_reply::raw(statusLine, contentType, body, true, m_server.bodies().allowHeaders));
        socket->flush();
        const std::chrono::milliseconds linger = limits.refusalLinger;
        // Runs again while the client takes what is left: a large reply may take longer than
        // the stall limit, a client that takes nothing may not.
        auto* stall = new QTimer(socket);
        stall->setSingleShot(true);
        QObject::connect(stall, &QTimer::timeout, socket, [socket] { socket->abort(); });
        stall->start(limits.stallTimeout);
        auto lingerOnceOut = [socket, stall, linger, started = std::make_shared<bool>(false)] {
            if (*started)
                return;
            if (socket->bytesToWrite() > 0) {
                stall->start();
                return;
            }
            *started = true;
            stall->stop();
            shutdownSending(socket);
            QTimer::singleShot(linger, socket, [socket] { socket->abort(); });
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, lingerOnceOut);
        lingerOnceOut();
    }

    QTcpSocket* m_socket;
    const CappedTcpServer& m_server;
    RequestFramer m_framer;
    std::optional<HeadReply> m_headReply;
    // A refusal waiting for the reader to reach its request, at m_refusalAt bytes of the stream.
    std::optional<HeadReply> m_pending;
    qint64 m_refusalAt = 0;
    qint64 m_streamBytes = 0;  // received on this connection
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::steady_clock::time_point m_timerDue;
    QTimer m_poll;
    QElapsedTimer m_progress;  // since the waiting reply last moved
    qint64 m_lastUnsent = 0;
    Wait m_wait = Wait::None;
    qint64 m_leftover = 0;  // bytes the reader left in the buffer, already seen here
    bool m_refused = false;
    bool m_holding = false;
    bool m_blocked = false;
    bool m_placeholder = false;
    bool m_inArrival = false;  // between the steps before and after the reader's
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
