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
    qsizetype cut = max;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QByteArray errorBody(const QString& message)
{
    nlohmann::ordered_json o;
    o["error"] = message.toStdString();
    return QByteArray::fromStdString(wire::dump(o, nlohmann::json::error_handler_t::replace));
}

QHttpServerResponse jsonReply(QByteArray body, Status status)
{
    return QHttpServerResponse(kJsonType, std::move(body), status);
}

QHttpServerResponse errorReply(Status status, const QString& message) { return jsonReply(errorBody(message), status); }

namespace {

QByteArray head(const QByteArray& statusLine, const QByteArray& contentType, qsizetype length, bool close,
               const QByteArray& allowHeaders = kHeadersValue)
{
    QByteArray out = QByteArrayLiteral("HTTP/1.1 ") + statusLine + QByteArrayLiteral("\r\n");
    if (!contentType.isEmpty())
        out += QByteArrayLiteral("Content-Type: ") + contentType + QByteArrayLiteral("\r\n");
    out += QByteArrayLiteral("Content-Length: ") + QByteArray::number(length) + QByteArrayLiteral("\r\n");
    for (const auto& [name, value] : corsHeaders())
        out += name + QByteArrayLiteral(": ") + (name == kHeadersName ? allowHeaders : value) + QByteArrayLiteral("\r\n");
    if (close)
        out += QByteArrayLiteral("Connection: close\r\n");
    return out + QByteArrayLiteral("\r\n");
}

}  // namespace

QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close)
{
    return head(statusLine, contentType, body.size(), close) + body;
}

QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close,
               const QByteArray& allowHeaders)
{
    return head(statusLine, contentType, body.size(), close, allowHeaders) + body;
}

void writeShared(QHttpServerResponder& responder, const QByteArray& statusLine, const QByteArray& contentType,
                 const QByteArray& body)
{
    QTcpSocket* socket = responder.socket();
    socket->write(head(statusLine, contentType, body.size(), false));
    // The QByteArray overload lets the socket keep a reference instead of a copy.
    socket->write(body);
}

void writePlainText(QHttpServerResponder& responder, Status status, const QByteArray& text)
{
    const auto& cors = corsHeaders();
    responder.write(text,
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")}, cors[0], cors[1], cors[2]},
                    status);
}

}  // namespace http_reply
