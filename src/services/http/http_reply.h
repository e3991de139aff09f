#pragma once

#include <QByteArray>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QString>
#include <array>
#include <utility>

// Replies of the HTTP servers on this computer. Every reply carries the three access-control
// headers, whether it goes through QHttpServerResponse, the responder or is written by hand.
namespace http_reply {

using Status = QHttpServerResponder::StatusCode;

inline const QByteArray kJsonType = QByteArrayLiteral("application/json");

// The three access-control headers, in the order every reply sends them.
const std::array<std::pair<QByteArray, QByteArray>, 3>& corsHeaders();
void addCorsHeaders(QHttpServerResponse& response);

// Longest text taken from outside (an error's text, a received id) in a reply or a log line.
constexpr qsizetype kMaxQuotedChars = 300;
// The text cut to max characters, with "…" where it was cut; never splits a surrogate pair.
QString clipped(const QString& text, qsizetype max = kMaxQuotedChars);

// {"error":"<message>"}; invalid UTF-8 in the message is replaced, never refused.
QByteArray errorBody(const QString& message);
QHttpServerResponse jsonReply(QByteArray body, Status status = Status::Ok);
QHttpServerResponse errorReply(Status status, const QString& message);

// A complete reply for writing straight to a socket: status line ("413 Payload Too Large"),
// Content-Type, Content-Length, the access-control headers and, with close, "Connection: close".
QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close);
// The same with another Access-Control-Allow-Headers value; an empty contentType sends none.
QByteArray raw(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body, bool close,
               const QByteArray& allowHeaders);

// Writes a complete reply on the responder's socket with the body shared, not copied: for large
// bodies kept between replies (the socket keeps a reference until the bytes are out).
void writeShared(QHttpServerResponder& responder, const QByteArray& statusLine, const QByteArray& contentType,
                 const QByteArray& body);

// A plain-text reply through the responder (the missing handler gets no afterRequest step).
void writePlainText(QHttpServerResponder& responder, Status status, const QByteArray& text);

}  // namespace http_reply
