/*
 * Sends bytes directly through the system call when the socket has nothing queued and is
 * connected. Whatever the call does not take goes to the socket's own buffer, which is then
 * flushed.
 */
#include "services/http/socket_send.h"

#include <QTcpSocket>

#include <algorithm>
#include <climits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

void sendAfterPending(QTcpSocket* socket, const QByteArray& bytes)
{
    qint64 sent = 0;
    const qintptr descriptor = socket->socketDescriptor();
    // Bytes already queued must go out first, so the direct send is tried only when the queue is
    // empty.
    if (socket->bytesToWrite() == 0 && descriptor >= 0 && socket->state() == QAbstractSocket::ConnectedState) {
#ifdef Q_OS_WIN
        const int n = ::send(SOCKET(descriptor), bytes.constData(), int(std::min<qint64>(bytes.size(), INT_MAX)), 0);
#else
        const ssize_t n = ::send(int(descriptor), bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
#endif
        if (n > 0)
            sent = n;
    }
    if (sent < bytes.size()) {
        socket->write(bytes.constData() + sent, bytes.size() - sent);
        socket->flush();
    }
}
