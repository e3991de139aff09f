#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

// What a request's head says, for a check made before any of its body is taken.
struct RequestHead {
    QByteArray method;
    QByteArray target;          // as sent: the path and the query
    qint64 contentLength = -1;  // -1: none given
    bool chunked = false;
    // The connection ends after this request's reply: "Connection: close", or HTTP/1.0 without
    // "Connection: keep-alive", or a framer that closes after every request.
    bool closes = false;
    bool http11 = false;   // the request line ends in exactly "HTTP/1.1"
    bool upgrade = false;  // an Upgrade header was sent
    // The value of the header named by RequestFramer::keepHeads (blanks before it dropped), and how
    // often it came.
    QByteArray kept;
    int keptCount = 0;
};

// A request that has arrived whole: where it lies in the stream, and its head.
struct CompleteRequest {
    qint64 start = 0;
    qint64 end = 0;
    bool hasBody = false;
    RequestHead head;
};

// Follows the request stream of one connection byte by byte as it arrives: where each request
// ends (Content-Length or chunked body), and whether its head is one the server accepts.
// Only what QHttpServer's reader reads the same way is taken; refused: a request line other than
// "METHOD target HTTP/d.d" with single spaces, a folded header line, a header name outside the
// token characters, more than 100 header fields, a lone CR inside a line, a Content-Length that
// is not plain digits (a negative one) or that comes twice, Transfer-Encoding twice, with
// Content-Length or without chunked last, a bad chunk size, a chunk line not ended by CRLF, a
// trailer. Bare LF ends head lines like CRLF.
// A body over maxBodyBytes is refused on the head (Content-Length) or at the chunk that takes
// it over; a chunked request whose framing takes it past maxHeadBytes + maxBodyBytes likewise.
// A request after which the connection closes (RequestHead::closes) ends the stream: what comes
// after it is not followed.
class RequestFramer {
public:
    // Refused: the head check turned the request down. Closes: a request after which the
    // connection closes has ended; requestStart() is where it ends.
    enum class Verdict { Ok, Malformed, HeadTooLarge, BodyTooLarge, Refused, Closes };

    explicit RequestFramer(qint64 maxHeadBytes, qint64 maxBodyBytes = qint64(1) << 40)
        : m_maxHeadBytes(maxHeadBytes), m_maxBodyBytes(maxBodyBytes)
    {
    }

    // Called once per request as soon as its head is complete; false refuses the request.
    void setHeadCheck(std::function<bool(const RequestHead&)> check) { m_headCheck = std::move(check); }
    // Every request closes the connection, whatever its head says.
    void setCloseAfterEachRequest(bool close) { m_closeAlways = close; }
    // Keeps each complete request's head for takeComplete(), with the value of the header named.
    void keepHeads(QByteArray headerName)
    {
        m_keepHeads = true;
        m_keptName = std::move(headerName);
    }
    // The requests completed since the last call, in stream order.
    std::vector<CompleteRequest> takeComplete() { return std::exchange(m_complete, {}); }

    // Takes the next bytes of the stream. After anything but Ok the stream cannot be followed.
    Verdict feed(const char* data, qsizetype size);
    // Some bytes of a request have arrived but not all of it.
    bool midRequest() const { return (m_state != State::Start && m_state != State::Closed) || !m_line.isEmpty(); }
    // Requests complete so far.
    qint64 completed() const { return m_completed; }
    // Bytes of the stream before the current request: after anything but Ok, where the refused
    // request begins (what comes before it is whole requests).
    qint64 requestStart() const { return m_requestStart; }
    // The stream so far ends in the CR of a chunked body's last line end.
    bool awaitingFinalLf() const { return m_state == State::Trailers && m_line == "\r"; }
    // The current request's head, accepted, asked for "Expect: 100-continue" on HTTP/1.1 and none
    // of its body has come yet: the client waits for the interim answer before sending it.
    bool continueWanted() const
    {
        return m_continueOwed && m_fed == m_bodyStart && (m_state == State::Body || m_state == State::ChunkSize);
    }
    // The interim answer of the current request has gone out.
    void continueAnswered() { m_continueOwed = false; }

    // Most header fields the HTTP reader takes in one head.
    static constexpr int kMaxFields = 100;

private:
    enum class State { Start, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Closed };
    Verdict takeLine(QByteArrayView line);
    Verdict headerLine(QByteArrayView line);
    void finishRequest();

    qint64 m_maxHeadBytes;
    qint64 m_maxBodyBytes;
    qint64 m_fed = 0;           // bytes of the stream taken so far
    qint64 m_requestStart = 0;
    qint64 m_bodyBytes = 0;     // of the current chunked body
    State m_state = State::Start;
    QByteArray m_line;
    qint64 m_headBytes = 0;
    qint64 m_remaining = 0;
    qint64 m_contentLength = -1;
    int m_fields = 0;
    bool m_chunked = false;
    bool m_transferEncoding = false;
    bool m_http10 = false;         // the request line's version is below 1.1
    bool m_closeToken = false;     // "close" in a Connection header
    bool m_keepAliveToken = false; // "keep-alive" in a Connection header
    bool m_expectContinue = false; // "Expect: 100-continue"
    bool m_continueOwed = false;   // the current request waits for its interim answer
    qint64 m_bodyStart = 0;        // where the current request's body begins in the stream
    bool m_closeAlways = false;
    bool m_closes = false;         // the current request ends the stream
    qint64 m_completed = 0;
    std::function<bool(const RequestHead&)> m_headCheck;
    QByteArray m_method;
    QByteArray m_target;
    bool m_keepHeads = false;
    QByteArray m_keptName;
    QByteArray m_kept;
    int m_keptCount = 0;
    bool m_http11 = false;
    bool m_upgrade = false;
    RequestHead m_head;  // of the current request, once its head is complete
    std::vector<CompleteRequest> m_complete;
};
