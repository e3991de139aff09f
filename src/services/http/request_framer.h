#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Follows the request stream of one connection byte by byte as it arrives: where each request
// ends (Content-Length or chunked body), and whether its head is one the server accepts.
// Refused: a folded header line, a header line without a name, a Content-Length that is not
// plain digits (a negative one) or that comes twice, Transfer-Encoding with Content-Length or
// without chunked last, a bad chunk size. Bare LF line ends are taken like CRLF.
class RequestFramer {
public:
    enum class Verdict { Ok, Malformed, HeadTooLarge };

    explicit RequestFramer(qint64 maxHeadBytes) : m_maxHeadBytes(maxHeadBytes) {}

    // Takes the next bytes of the stream. After anything but Ok the stream cannot be followed.
    Verdict feed(const char* data, qsizetype size);
    // Some bytes of a request have arrived but not all of it.
    bool midRequest() const { return m_state != State::Start || !m_line.isEmpty(); }
    // Requests complete so far.
    qint64 completed() const { return m_completed; }

private:
    enum class State { Start, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers };
    Verdict takeLine(QByteArrayView line);
    Verdict headerLine(QByteArrayView line);
    void finishRequest();

    qint64 m_maxHeadBytes;
    State m_state = State::Start;
    QByteArray m_line;
    qint64 m_headBytes = 0;
    qint64 m_remaining = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_transferEncoding = false;
    qint64 m_completed = 0;
};
