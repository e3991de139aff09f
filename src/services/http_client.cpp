/*
 * Makes outbound HTTP requests as coroutines over one shared QNetworkAccessManager. send() refuses
 * addresses that isUrlAllowed rejects, turns off cookies and caching, and decides whether
 * redirects may be followed. It then starts a connection timer and a whole-exchange timer and
 * waits for the reply to finish. The timers, the body-size watch and a refused redirect all abort
 * through one helper that keeps the first reason, and that reason decides the result. Otherwise a
 * reply with a status becomes an answer, and anything else becomes a network failure with a
 * Spanish reason.
 */
#include "services/http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <memory>

namespace {

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// Case-insensitive, so a header named "authorization" still counts as credentials.
bool hasHeader(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The reply answered with a status: a 4xx or 5xx is an answer, not a transport failure.
bool isHttpLevel(QNetworkReply::NetworkError e)
{
    // Leans on how QNetworkReply::NetworkError is numbered. HTTP 4xx statuses fall in the content
    // range, 400 maps to ProtocolInvalidOperationError, and 5xx falls in the server range.
    // Connection, proxy, TLS and other protocol errors fall outside.
    return e == QNetworkReply::NoError || (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

QString seconds(std::chrono::milliseconds ms)
{
    // Shortest form of the seconds: 5000 ms gives "5 s" and 1500 ms gives "1.5 s".
    return QString::number(ms.count() / 1000.0, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" s");
}

struct DeleteLater {
    // Deleter for the reply: when its holder leaves scope, the reply is freed through the event
    // loop rather than at once.
    void operator()(QObject* o) const { o->deleteLater(); }
};

}  // namespace

std::optional<QByteArray> HttpResult::header(const QByteArray& name) const
{
    // Scans in received order, so with a repeated header the first value wins.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

bool HttpClient::isUrlAllowed(const QUrl& url)
{
    // An invalid URL, or one without a host such as a relative path, is refused before the scheme
    // is checked. The scheme is lower-cased, so "HTTPS" passes.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QNetworkAccessManager* HttpClient::manager()
{
    // Held in a QPointer: if the application object deletes the manager, the next call builds a
    // new one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        // The manager is parented to the application object, so that object must exist and this
        // must be its thread.
        Q_ASSERT(QCoreApplication::instance());
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        // Replies outlive their finish; send() owns each one and frees it through DeleteLater.
        shared->setAutoDeleteReplies(false);
    }
    return shared;
}

QCoro::Task<HttpResult> HttpClient::get(HttpRequest request) { return send(QByteArrayLiteral("GET"), std::move(request)); }

QCoro::Task<HttpResult> HttpClient::post(HttpRequest request) { return send(QByteArrayLiteral("POST"), std::move(request)); }

QCoro::Task<HttpResult> HttpClient::send(QByteArray verb, HttpRequest request)
{
    HttpResult result;
    // A refused address returns at once with no traffic. The URL in the message drops user info
    // and query.
    if (!isUrlAllowed(request.url)) {
        result.failure = HttpResult::Failure::UrlRefused;
        result.error = QStringLiteral("Dirección no permitida: ") + request.url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        result.reason = result.error;
        co_return result;
    }

    QNetworkRequest req(request.url);
    for (const auto& h : request.headers)
        req.setRawHeader(h.first, h.second);
    // Set after the caller's headers, so it replaces any Connection header the caller gave.
    if (request.closeConnection)
        req.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    // No cookie jar, no cache: every request carries exactly what the caller set.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    const bool credentials = request.carriesCredentials || hasHeader(request.headers, "Authorization") ||
                             hasHeader(request.headers, "Cookie");
    const bool follow = request.followRedirects && !credentials;
    // Under UserVerifiedRedirectPolicy, each hop waits until the redirected handler below checks
    // the target and emits redirectAllowed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     follow ? QNetworkRequest::UserVerifiedRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);

    // GET goes without a body even if the caller filled one. The reply is declared before guard
    // and the timers, so it is destroyed after them.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        manager()->sendCustomRequest(req, verb, verb == "GET" ? QByteArray() : request.body));
    QNetworkReply* r = reply.get();
    // Context of every connection below: they go away with this frame, before the reply does.
    QObject guard;

    enum class Stop { None, Connect, Total, TooLarge, Redirect };
    Stop stop = Stop::None;
    // Only the first reason is kept, so a later timer or check does not overwrite why the reply
    // was aborted.
    auto abortWith = [r, &stop](Stop why) {
        if (stop == Stop::None)
            stop = why;
        r->abort();
    };

    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, &guard, [&] { abortWith(Stop::Connect); });
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    QObject::connect(&totalTimer, &QTimer::timeout, &guard, [&] { abortWith(Stop::Total); });

    // The connection limit ends once the request is out. Qt 6.4 does not report that for HTTP/1
    // (requestSent never comes), so: over TLS once the handshake is done (the request follows at
    // once); over plain http, which only ever goes to this computer, once the socket starts
    // connecting (a loopback connection is made or refused at once); in any case on an answer.
    auto connected = [&connectTimer] { connectTimer.stop(); };
    QObject::connect(r, &QNetworkReply::requestSent, &guard, connected);
    QObject::connect(r, &QNetworkReply::encrypted, &guard, connected);
    if (request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        QObject::connect(r, &QNetworkReply::socketStartedConnecting, &guard, connected);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &guard, connected);
    QObject::connect(r, &QNetworkReply::readyRead, &guard, connected);
    // Aborts once more than maxBodyBytes have arrived: with the 16 MiB default, 16777216 bytes
    // pass and 16777217 abort.
    QObject::connect(r, &QNetworkReply::downloadProgress, &guard, [&](qint64 received, qint64) {
        if (received > request.maxBodyBytes)
            abortWith(Stop::TooLarge);
    });
    QUrl refusedRedirect;
    QObject::connect(r, &QNetworkReply::redirected, &guard, [&, r](const QUrl& target) {
        // The downgrade test compares the reply's current URL with the target, so a move from
        // https to http is refused even for a loopback target that isUrlAllowed accepts.
        const bool downgrade = r->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                               target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (isUrlAllowed(target) && !downgrade) {
            Q_EMIT r->redirectAllowed();
        } else {
            refusedRedirect = target;
            abortWith(Stop::Redirect);
        }
    });

    connectTimer.start(request.connectTimeout);
    totalTimer.start(request.totalTimeout);

    // The reply may already be finished, for example on an immediate error; awaiting a signal that
    // has already come would never resume.
    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    connectTimer.stop();
    totalTimer.stop();

    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A stop reason set by a timer or a check wins over the reply's own error, which after abort()
    // is only the cancellation.
    switch (stop) {
    case Stop::Connect:
        result.failure = HttpResult::Failure::ConnectTimeout;
        result.error = QStringLiteral("Sin conexión con el servidor en ") + seconds(request.connectTimeout);
        result.reason = result.error;
        co_return result;
    case Stop::Total:
        result.failure = HttpResult::Failure::TotalTimeout;
        result.error = QStringLiteral("La respuesta no se completó en ") + seconds(request.totalTimeout);
        result.reason = result.error;
        co_return result;
    case Stop::TooLarge:
        result.failure = HttpResult::Failure::BodyTooLarge;
        result.error = QStringLiteral("Respuesta demasiado grande (más de ") + QString::number(request.maxBodyBytes) +
                       QStringLiteral(" bytes)");
        result.reason = result.error;
        co_return result;
    // Failure stays None and error stays empty; the caller gets the 3xx status and its headers,
    // but no body.
    case Stop::Redirect:
        // Not followed: the redirect itself is the answer.
        result.status = statusAttr.toInt();
        result.headers = r->rawHeaderPairs();
        co_return result;
    case Stop::None:
        break;
    }

    // No status means the server never answered; an error outside isHttpLevel means the transport
    // failed even though a status came. Both cases count as network failures.
    if (!statusAttr.isValid() || !isHttpLevel(r->error())) {
        result.failure = HttpResult::Failure::Network;
        result.error = r->errorString();
        result.reason = HttpClient::networkReason(r->error());
        co_return result;
    }
    // Any status, 4xx and 5xx included, is an answer, with failure None.
    result.status = statusAttr.toInt();
    result.headers = r->rawHeaderPairs();
    result.body = r->readAll();
    co_return result;
}

QString HttpClient::networkReason(QNetworkReply::NetworkError error)
{
    // Groups Qt's errors into a few reasons: NoError gives an empty string, and any error not
    // listed gives the generic text.
    switch (error) {
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("el servidor rechazó la conexión");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("el servidor cerró la conexión");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("no se encontró el servidor (revise la conexión a internet)");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("el servidor no respondió a tiempo");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("la conexión se canceló");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("no se pudo establecer una conexión segura con el servidor");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("sin conexión a la red");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("el proxy de la red no permitió la conexión");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("el servidor redirigió la conexión a una dirección no permitida");
    default:
        return QStringLiteral("error de comunicación con el servidor");
    }
}

QString HttpClient::socketReason(QAbstractSocket::SocketError error)
{
    // Only listen errors with a clear cause get their own text; every other error gets the generic
    // one.
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("el puerto ya está en uso por otro programa");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("el sistema no permite usar ese puerto");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("la dirección de red no está disponible en este equipo");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("el sistema no tiene recursos para abrir el puerto");
    default:
        return QStringLiteral("error de red al abrir el puerto");
    }
}
