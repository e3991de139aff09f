/*
 * Builds the replies of the HTTP servers: JSON error bodies, QHttpServerResponse objects carrying
 * the access-control headers, and complete replies as bytes for writing straight to a socket.
 * corsHeaders holds the three header pairs once, and every other function here takes them from it.
 * appendHead writes a whole reply head, and head and whole build on it for a bodiless head or a
 * complete reply. raw is the public form of whole, and writeShared sends a head and a separate
 * body on the responder's socket.
 */
#include "services/http/http_reply.h"

#include "models/wire_json.h"

#include <QTcpSocket>
#include <nlohmann/json.hpp>

namespace http_reply {

namespace {

const QByteArray kOriginName = QByteArrayLiteral("Access-Control-Allow-Origin");
const QByteArray kOriginValue = QByteArrayLiteral("*");
const QByteArray kMethodsName = QByteArrayLiteral("Access-Control-Allow-Methods");
const QByteArray kMethodsValue = QByteArrayLiteral("GET, POST, OPTIONS");
const QByteArray kHeadersName = QByteArrayLiteral("Access-Control-Allow-Headers");
const QByteArray kHeadersValue = QByteArrayLiteral("Content-Type, X-LAN-Key");

}  // namespace

const std::array<std::pair<QByteArray, QByteArray>, 3>& corsHeaders()
{
    // A function-local static, built on the first call, so every caller gets a reference to the
    // same array.
    static const std::array<std::pair<QByteArray, QByteArray>, 3> headers{std::pair{kOriginName, kOriginValue},
                                                                         std::pair{kMethodsName, kMethodsValue},
                                                                         std::pair{kHeadersName, kHeadersValue}};
    return headers;
}

void addCorsHeaders(QHttpServerResponse& response)
{
    for (const auto& [name, value] : corsHeaders())
        response.setHeader(name, value);
}

QString clipped(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    // Example: with max 5 and a high surrogate at index 4, cut drops to 4 so the pair is not
    // split; with max 0 the result is the ellipsis alone.
    qsizetype cut = max;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QByteArray errorBody(const QString& message)
{
    nlohmann::ordered_json o;
    o["error"] = message.toStdString();
    // The replace handler turns bytes that are not valid UTF-8 into replacement characters rather
    // than failing the dump.
    return QByteArray::fromStdString(wire::dump(o, nlohmann::json::error_handler_t::replace));
}

QHttpServerResponse jsonReply(QByteArray body, Status status)
{
    return QHttpServerResponse(kJsonType, std::move(body), status);
}

QHttpServerResponse errorReply(Status status, const QString& message) { return jsonReply(errorBody(message), status); }

namespace {

// The head of a reply, written into out (which may be given room for the body too), its lines
// in the order a route's QHttpServerResponse writes them: the headers by name, then the length.
void appendHead(QByteArray& out, const QByteArray& statusLine, const QByteArray& contentType, qsizetype length, bool close,
                const QByteArray& allowHeaders = kHeadersValue)
{
    out.append("HTTP/1.1 ").append(statusLine).append("\r\n");
    // The lines for the default Access-Control-Allow-Headers value, built once and reused. They
    // are walked in reverse of corsHeaders to match the order the comment above gives.
    static const QByteArray kCorsLines = [] {
        QByteArray lines;
        for (auto it = corsHeaders().crbegin(); it != corsHeaders().crend(); ++it)
            lines.append(it->first).append(": ").append(it->second).append("\r\n");
        return lines;
    }();
    // Comparing by value means a caller passing the default text still gets the cached lines. Any
    // other value rebuilds the three lines and swaps it in for the allow-headers one.
    if (allowHeaders == kHeadersValue) {
        out.append(kCorsLines);
    } else {
        for (auto it = corsHeaders().crbegin(); it != corsHeaders().crend(); ++it)
            out.append(it->first).append(": ").append(it->first == kHeadersName ? allowHeaders : it->second).append("\r\n");
    }
    if (!contentType.isEmpty())
        out.append("Content-Type: ").append(contentType).append("\r\n");
    // Content-Length is always sent, even 0, so the client knows where the reply ends.
    out.append("Content-Length: ").append(QByteArray::number(length)).append("\r\n");
    if (close)
        out.append("Connection: close\r\n");
    out.append("\r\n");
}

// Only an initial reservation for the head; append grows the array if the lines are longer.
constexpr qsizetype kHeadRoom = 256;

QByteArray head(const QByteArray& statusLine, const QByteArray& contentType, qsizetype length, bool close)
{
    QByteArray out;
    out.reserve(kHeadRoom);
    appendHead(out, statusLine, contentType, length, close);
    return out;
}

QByteArray whole(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close,
                 const QByteArray& allowHeaders)
{
    QByteArray out;
    out.reserve(kHeadRoom + body.size());
    appendHead(out, statusLine, contentType, body.size(), close, allowHeaders);
    return out.append(body);
}

}  // namespace

QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close)
{
    return whole(statusLine, contentType, body, close, kHeadersValue);
}

QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close,
               const QByteArray& allowHeaders)
{
    return whole(statusLine, contentType, body, close, allowHeaders);
}

void writeShared(QHttpServerResponder& responder, const QByteArray& statusLine, const QByteArray& contentType,
                 const QByteArray& body)
{
    QTcpSocket* socket = responder.socket();
    // The head never asks to close, and its length is the body's size.
    socket->write(head(statusLine, contentType, body.size(), false));
    // The QByteArray overload lets the socket keep a reference instead of a copy.
    socket->write(body);
}

void writePlainText(QHttpServerResponder& responder, Status status, const QByteArray& text)
{
    const auto& cors = corsHeaders();
    // Content-Type goes first, then the three access-control pairs in corsHeaders order.
    responder.write(text,
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")}, cors[0], cors[1], cors[2]},
                    status);
}

}  // namespace http_reply
