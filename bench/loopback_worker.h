/*
 * Answers HTTP/1.1 requests on a loopback port the system picks, replying 200 with a two-byte "{}"
 * body and keeping each connection open. Each socket gets its own heap buffer. Reads pile up in it
 * until a full header and its Content-Length body are present, several pipelined requests may be
 * taken from one read, and the buffer is freed when the socket disconnects.
 */
#pragma once

// A cloud worker on 127.0.0.1 for the benchmarks that push.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

// Answers every request with 200 and "{}" (keep-alive), counting body bytes.
class LoopbackWorker : public QTcpServer {
public:
    // Sum of the Content-Length values of every complete request, across all connections.
    qint64 bodyBytes = 0;
    LoopbackWorker()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    buffer->append(s->readAll());
                    for (;;) {
                        const qsizetype head = buffer->indexOf("\r\n\r\n");
                        if (head < 0)
                            return;
                        qint64 length = 0;
                        // Header names match in any case; mid(15) skips "content-length:" and
                        // trimmed drops the '\r' left by splitting on '\n'.
                        for (const QByteArray& line : buffer->left(head).split('\n'))
                            if (line.toLower().startsWith("content-length:"))
                                length = line.mid(15).trimmed().toLongLong();
                        // Without a Content-Length header the length stays 0, so the request ends
                        // at the blank line.
                        if (buffer->size() < head + 4 + length)
                            return;
                        bodyBytes += length;
                        buffer->remove(0, head + 4 + length);
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
                    }
                });
            }
        });
    }
};
