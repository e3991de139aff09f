#pragma once

#include <QByteArray>

class QTcpSocket;

// Writes the bytes after what the socket still holds. With nothing held they go straight to the
// system, which takes a small reply whole: the socket's write notifier is then never armed (arming
// and disarming it costs the event loop two wake-ups a reply). Whatever the system does not take,
// or an error it reports, is left to the socket, which sends the rest or reports the error.
void sendAfterPending(QTcpSocket* socket, const QByteArray& bytes);
