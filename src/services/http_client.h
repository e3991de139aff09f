#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One outbound request. Every service that talks to the outside builds one of these.
struct HttpRequest {
    QUrl url;
    HttpHeaders headers;
    QByteArray body;  // sent by post()
    // Set when the request carries a token or a tenant: redirects are then never followed and a
    // 3xx comes back as the status. A request with an Authorization or Cookie header counts as
    // carrying credentials whatever this says.
    bool carriesCredentials = false;
    // Without credentials, redirects are followed (at most 5 hops) only to addresses that
    // isUrlAllowed() accepts and never from https to http.
    bool followRedirects = true;
    // Asks the server to close the connection after the reply instead of keeping it for reuse.
    bool closeConnection = false;
    // Limit on the connection: from the start until the request has been sent (name lookup,
    // TCP and TLS set-up, the request written). Waiting for the answer is not part of it.
    std::chrono::milliseconds connectTimeout{5000};
    // Limit on the whole exchange, from the start to the last byte of the body.
    std::chrono::milliseconds totalTimeout{15000};
    // A longer body is aborted as a failure.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

struct HttpResult {
    enum class Failure {
        None,
        UrlRefused,      // not sent: the address is not https (or plain http to this computer)
        ConnectTimeout,  // the request was not sent within connectTimeout
        TotalTimeout,    // the reply did not complete within totalTimeout
        BodyTooLarge,
        Network,         // connection refused, TLS failure, reset, ...
    };

    Failure failure = Failure::None;
    // Text of the transport failure, for the log; empty when the server answered (whatever the status).
    QString error;
    // The same failure as a short Spanish reason a screen may show.
    QString reason;
    int status = 0;  // the HTTP status; 0 when there was no answer
    QByteArray body;
    HttpHeaders headers;  // as received, in order

    bool answered() const { return failure == Failure::None; }
    // First header of that name (case-insensitive), if any.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The one HTTP layer: a process-wide QNetworkAccessManager on the UI thread, TLS with the
// default verification, our own limits on connection and total time.
class HttpClient {
public:
    static QCoro::Task<HttpResult> get(HttpRequest request);
    static QCoro::Task<HttpResult> post(HttpRequest request);

    // https to any host, or plain http to this computer (127.0.0.1, ::1, localhost) only.
    static bool isUrlAllowed(const QUrl& url);

    // A short Spanish reason for a transport error of Qt's (its own errorString() is English).
    static QString networkReason(QNetworkReply::NetworkError error);
    // The same for a listening socket of ours.
    static QString socketReason(QAbstractSocket::SocketError error);

    // The shared manager; made on first use, owned by the application object.
    static QNetworkAccessManager* manager();

private:
    static QCoro::Task<HttpResult> send(QByteArray verb, HttpRequest request);
};
