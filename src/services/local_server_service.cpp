/*
 * Runs the LAN HTTP server. start() reads the port and shared key, listens on every IPv4 address
 * through a capped TCP server, and hands connections to a QHttpServer with four routes: health,
 * one product by barcode, the whole catalogue, and posting a sale. Every route but /health checks
 * the key header before touching the store. A plain barcode lookup may be answered from the
 * request head by quickLookup, with the body the route would give. Handlers turn exceptions into
 * 500 replies, and stop() closes the connections and releases the server objects.
 */
#include "services/local_server_service.h"

#include "core/lan_config.h"
#include "core/log.h"
#include "models/producto.h"
#include "models/store.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/http_client.h"
#include "services/http/capped_tcp_server.h"
#include "services/http/http_reply.h"
#include "services/http/key_check.h"
#include "services/producto_feed.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

using Status = QHttpServerResponder::StatusCode;
using ordered_json = nlohmann::ordered_json;

namespace {

const QString kPrefix = QStringLiteral("[LAN-Server] ");
// Carries the LAN secret on every route but /health. It is also the header whose value request
// heads keep for quickLookup.
const QByteArray kKeyHeader = QByteArrayLiteral("X-LAN-Key");

// Text of any exception, always valid UTF-8 (parser messages may quote the invalid bytes), cut
// short: a parser's message may quote a whole megabyte of the body.
QString errorText(const std::exception& e) { return http_reply::clipped(QString::fromUtf8(e.what())); }

using http_reply::errorReply;
using http_reply::jsonReply;

// The 403 shared by every keyed route, the same for a missing key and a wrong one.
QHttpServerResponse forbidden() { return errorReply(Status::Forbidden, QStringLiteral("Clave LAN incorrecta.")); }

// Answered without a key, with the address taken when the server started listening.
QHttpServerResponse health(const QString& serverIp)
{
    ordered_json o;
    o["status"] = "online";
    o["server_ip"] = serverIp.toStdString();
    return jsonReply(QByteArray::fromStdString(wire::dump(o)));
}

// The product with the code (200), or 404 when none has it; throws when the store fails. The
// lookups answered in one turn of the event loop read one snapshot.
std::pair<Status, QByteArray> productoReply(const QString& codigo)
{
    DatabaseService& db = DatabaseService::instance();
    db.store().shareReadsThisTurn();
    const auto producto = db.getProductoByCodigoBarras(codigo);
    if (!producto)
        return {Status::NotFound, http_reply::errorBody(QStringLiteral("Producto no encontrado."))};
    return {Status::Ok, productoJson(*producto)};
}

QHttpServerResponse productoByCodigo(const QHttpServerRequest& request, const QByteArray& key)
{
    // The key is checked before the query is read, so a wrong key gets 403 even when codigo is
    // missing.
    if (!keyMatches(key, request.value(kKeyHeader)))
        return forbidden();
    try {
        // Fully decoded, so "75%2001" is looked up as "75 01".
        const QString codigo = request.query().queryItemValue(QStringLiteral("codigo"), QUrl::FullyDecoded);
        if (codigo.isEmpty())
            return errorReply(Status::BadRequest, QStringLiteral("Parámetro codigo requerido."));
        auto [status, body] = productoReply(codigo);
        return jsonReply(std::move(body), status);
    } catch (const std::exception& e) {
        // The log gets the clipped exception text; the client only gets a generic 500.
        logLine(kPrefix + QStringLiteral("Error buscando producto: ") + errorText(e));
        return errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor."));
    }
}

bool isUnreserved(char c)
{
    // The characters a URL never needs to escape. A code made only of these reads the same raw as
    // decoded.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// The lookup of a plain "GET /api/productos?codigo=<code>" with the right key, answered on its
// head: the same reply as the route's, without the HTTP reader's work. Anything else (another
// spelling of the path or query, escapes in the code, a wrong or repeated key, a failing store)
// is left to the route, which answers or logs it.
std::optional<QByteArray> quickLookup(const RequestHead& head, const QByteArray& key)
{
    static constexpr QByteArrayView kTarget = "/api/productos?codigo=";
    // Only an HTTP/1.1 GET with the key header sent once and this exact path and parameter
    // spelling qualifies. "/api/productos?codigo=7501" gives codigo "7501"; "?codigo=7501&x=1" or
    // "?codigo=75%2001" fails the character check below and is left to the route.
    if (head.method != "GET" || !head.http11 || head.keptCount != 1 || !head.target.startsWith(kTarget))
        return std::nullopt;
    const QByteArray codigo = head.target.sliced(kTarget.size());
    if (codigo.isEmpty() || !std::all_of(codigo.begin(), codigo.end(), isUnreserved) || !keyMatches(key, head.kept))
        return std::nullopt;
    try {
        // Every byte is unreserved ASCII here, so Latin-1 decoding gives the same code the route
        // would decode.
        const auto [status, body] = productoReply(QString::fromLatin1(codigo));
        // productoReply yields only Ok or NotFound, so these two status lines cover it.
        const QByteArray statusLine = status == Status::Ok ? QByteArrayLiteral("200 OK") : QByteArrayLiteral("404 Not Found");
        return http_reply::raw(statusLine, http_reply::kJsonType, body, false);
    } catch (...) {
        return std::nullopt;
    }
}

// The encoded catalogue of one version of the product collection.
struct CatalogueCache {
    // The version the kept body was built from; -1 until the first build.
    qint64 version = -1;
    QByteArray body;
};

// Answered through the responder: the kept catalogue (megabytes) is handed to the socket
// without a copy, which a QHttpServerResponse would make.
void catalogo(const QHttpServerRequest& request, QHttpServerResponder&& responder, const QByteArray& key,
              CatalogueCache& cache)
{
    // Every reply other than the shared catalogue goes out here, with CORS headers added before it
    // is written.
    auto send = [&responder](QHttpServerResponse response) {
        http_reply::addCorsHeaders(response);
        response.write(std::move(responder));
    };
    if (!keyMatches(key, request.value(kKeyHeader)))
        return send(forbidden());
    try {
        Store& store = DatabaseService::instance().store();
        const qint64 version = store.productos().version();
        // Inside a transaction the rows may still be rolled back under the same version.
        const bool settled = !store.inTransaction();
        // A body built inside a transaction is sent once but never kept. Outside one, it is
        // rebuilt only when the version has moved.
        if (!settled || version != cache.version) {
            QByteArray body = productosJsonArray(DatabaseService::instance().getAllProductos());
            if (!settled)
                return send(jsonReply(std::move(body)));
            cache.version = version;
            cache.body = std::move(body);
        }
        // With the version unchanged and no transaction open, the kept body is sent again without
        // rebuilding.
        http_reply::writeShared(responder, QByteArrayLiteral("200 OK"), http_reply::kJsonType, cache.body);
    } catch (const std::exception& e) {
        // Logging or building the error reply may throw as well; such failures are swallowed so
        // nothing leaves the handler.
        try {
            logLine(kPrefix + QStringLiteral("Error obteniendo catálogo: ") + errorText(e));
            send(errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor.")));
        } catch (...) {
        }
    } catch (...) {
    }
}

QHttpServerResponse recibirVenta(const QHttpServerRequest& request, const QByteArray& key)
{
    if (!keyMatches(key, request.value(kKeyHeader)))
        return forbidden();
    try {
        const QByteArray body = request.body();
        // Invalid JSON throws here and is answered below as a 500 that quotes the clipped parser
        // message.
        const nlohmann::json decoded = nlohmann::json::parse(body.cbegin(), body.cend());
        if (!decoded.is_object())
            throw FormatError(QStringLiteral("el cuerpo no es un objeto JSON"));
        Venta venta = Venta::fromJson(decoded);
        // The notifier below is raised only after saveVenta returns, so a failed save is never
        // counted.
        DatabaseService::instance().saveVenta(venta);
        ValueNotifier<int>& notifier = DatabaseService::salesUpdateNotifier();
        // A counter that goes up by one for each received sale.
        notifier.setValue(notifier.value() + 1);
        logLine(kPrefix + QStringLiteral("📦 Venta recibida de Caja cliente: ") + http_reply::clipped(venta.id));
        ordered_json reply;
        reply["success"] = true;
        reply["id"] = venta.id.toStdString();
        return jsonReply(QByteArray::fromStdString(wire::dump(reply)));
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        logLine(kPrefix + QStringLiteral("Error procesando venta: ") + text);
        return errorReply(Status::InternalServerError, QStringLiteral("No se pudo guardar la venta: ") + text);
    }
}

// The last line of defence: whatever a handler lets through becomes a bare 500.
template <typename Handler>
auto guarded(Handler handler)
{
    // Only handlers that return a response are wrapped this way; the responder-style catalogue
    // route handles its own exceptions.
    return [handler = std::move(handler)](const QHttpServerRequest& request) -> QHttpServerResponse {
        try {
            return handler(request);
        } catch (...) {
            // If logging or building the 500 with a body throws too, a 500 with no body is
            // returned.
            try {
                logLine(kPrefix + QStringLiteral("Error inesperado en una ruta."));
                return errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor."));
            } catch (...) {
                return QHttpServerResponse(Status::InternalServerError);
            }
        }
    };
}

void missingRoute(const QHttpServerRequest&, QHttpServerResponder&& responder)
{
    try {
        // Plain-text 404 for any path or method no route takes; a failure to write it is
        // swallowed.
        http_reply::writePlainText(responder, Status::NotFound, QByteArrayLiteral("Route not found"));
    } catch (...) {
    }
}

}  // namespace

namespace {

// Set through setConnectionLimitsForTest; while it holds a value, that value replaces the built-in
// limits entirely.
std::optional<ConnectionLimits>& limitsForTest()
{
    static std::optional<ConnectionLimits> limits;
    return limits;
}

ConnectionLimits connectionLimits()
{
    if (limitsForTest())
        return *limitsForTest();
    ConnectionLimits limits;
    limits.maxBodyBytes = LocalServerService::kMaxBodyBytes;
    limits.headRoomBytes = LocalServerService::kHeadRoomBytes;
    return limits;
}

}  // namespace

void LocalServerService::setConnectionLimitsForTest(std::optional<ConnectionLimits> limits) { limitsForTest() = limits; }

// Held through QPointer because the objects may be deleted with the application object before
// stop() runs.
struct LocalServerService::Running {
    QPointer<QHttpServer> http;
    QPointer<CappedTcpServer> tcp;
    QString address;
    quint16 port = 0;
};

LocalServerService::LocalServerService() = default;

// The server objects belong to the application object and go with it.
LocalServerService::~LocalServerService() = default;

LocalServerService& LocalServerService::instance()
{
    static LocalServerService service;
    return service;
}

// Returns "unknown" and 0 while no server is running.
QString LocalServerService::serverIp() const { return m_server ? m_server->address : QStringLiteral("unknown"); }

quint16 LocalServerService::port() const { return m_server ? m_server->port : 0; }

void LocalServerService::start()
{
    // A second start while running only logs where the server already listens.
    if (m_server) {
        logLine(kPrefix + QStringLiteral("Ya está en ejecución en ") + m_server->address + QLatin1Char(':') +
                QString::number(m_server->port));
        return;
    }

    const qint64 port = LanConfig::getServerPort();
    // The port is checked before anything is built, so a bad port throws with no socket opened.
    if (port < 1 || port > 65535)
        throw LanServerError(QStringLiteral("Puerto LAN no válido: %1 (debe estar entre 1 y 65535).").arg(port));
    // The secret is captured by value in every route and in the quick answer, so a new secret
    // takes effect only on the next start.
    const QByteArray key = LanConfig::getLanSecret().toUtf8();

    // http stays owned by the unique_ptr until the release below, so a failed listen throws with
    // http already freed.
    std::unique_ptr<QHttpServer> http = std::make_unique<QHttpServer>();
    auto* tcp = new CappedTcpServer(
        connectionLimits(),
        RefusalBodies{.tooLarge = http_reply::errorBody(QStringLiteral("Solicitud demasiado grande: el cuerpo supera 1 MiB.")),
                      .badRequest = http_reply::errorBody(QStringLiteral("Solicitud HTTP no válida."))},
        http.get());
    tcp->setQuickAnswer([key](const RequestHead& head) { return quickLookup(head, key); }, kKeyHeader);
    // On failure, the error carries Qt's English text for the log and a Spanish reason from
    // socketReason.
    if (!tcp->listen(QHostAddress::AnyIPv4, quint16(port)))
        throw LanServerError(QStringLiteral("No se pudo iniciar el servidor LAN en el puerto %1: %2").arg(port).arg(tcp->errorString()),
                             QStringLiteral("No se pudo iniciar el servidor LAN en el puerto %1: %2").arg(port).arg(HttpClient::socketReason(tcp->serverError())));
    const QString address = tcp->serverAddress().toString();

    http->route(QStringLiteral("/health"), QHttpServerRequest::Method::Get,
                guarded([address](const QHttpServerRequest&) { return health(address); }));
    http->route(QStringLiteral("/api/productos"), QHttpServerRequest::Method::Get,
                guarded([key](const QHttpServerRequest& request) { return productoByCodigo(request, key); }));
    // One cache per started server, shared by the copies of the route lambda; a restart begins
    // with an empty cache.
    auto cache = std::make_shared<CatalogueCache>();
    http->route(QStringLiteral("/api/productos/all"), QHttpServerRequest::Method::Get,
                [key, cache](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                    catalogo(request, std::move(responder), key, *cache);
                });
    http->route(QStringLiteral("/api/ventas"), QHttpServerRequest::Method::Post,
                guarded([key](const QHttpServerRequest& request) { return recibirVenta(request, key); }));
    // Adds CORS headers to replies made as QHttpServerResponse; the catalogue route adds its own
    // through send.
    http->afterRequest([](QHttpServerResponse&& response) {
        http_reply::addCorsHeaders(response);
        return std::move(response);
    });
    http->setMissingHandler(missingRoute);
    // All routes are registered before the TCP server hands connections to http.
    tcp->serve(http.get());

    auto running = std::make_unique<Running>();
    running->tcp = tcp;
    running->address = address;
    running->port = quint16(port);
    if (QCoreApplication* app = QCoreApplication::instance())
        http->setParent(app);
    running->http = http.release();
    // m_server is set last, so a throw anywhere above leaves the service stopped and start() can
    // be called again.
    m_server = std::move(running);
    logLine(kPrefix + QStringLiteral("✅ Servidor levantado en 0.0.0.0:") + QString::number(port));
}

void LocalServerService::stop()
{
    // Moving m_server out means a second stop finds nothing to close; the message is logged either
    // way.
    if (std::unique_ptr<Running> running = std::move(m_server)) {
        if (running->tcp)
            running->tcp->closeAll();
        // Open connections are closed first, then the QHttpServer is deleted through the event
        // loop.
        if (running->http)
            running->http->deleteLater();
    }
    logLine(kPrefix + QStringLiteral("🔴 Servidor detenido."));
}
