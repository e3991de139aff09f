#include "services/local_server_service.h"

#include "core/lan_config.h"
#include "core/log.h"
#include "models/producto.h"
#include "models/venta.h"
#include "services/database_service.h"
#include "services/producto_feed.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

using Status = QHttpServerResponder::StatusCode;
using ordered_json = nlohmann::ordered_json;

namespace {

const QString kPrefix = QStringLiteral("[LAN-Server] ");
const QByteArray kKeyHeader = QByteArrayLiteral("X-LAN-Key");
const QByteArray kJsonType = QByteArrayLiteral("application/json");

// How long a refused connection keeps swallowing what the client still sends, so that the
// client reads the 413 instead of a reset.
constexpr int kLingerMs = 2000;

void addCorsHeaders(QHttpServerResponse& response)
{
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*"));
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("GET, POST, OPTIONS"));
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type, X-LAN-Key"));
}

// For replies written by hand (the missing route, the 413).
const QByteArray kCorsHeaderLines = QByteArrayLiteral(
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Content-Type, X-LAN-Key\r\n");

// Text of any exception, always valid UTF-8 (parser messages may quote the invalid bytes).
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QByteArray errorBody(const QString& message)
{
    ordered_json o;
    o["error"] = message.toStdString();
    return QByteArray::fromStdString(wire::dump(o, nlohmann::json::error_handler_t::replace));
}

QHttpServerResponse jsonReply(QByteArray body, Status status = Status::Ok)
{
    return QHttpServerResponse(kJsonType, std::move(body), status);
}

QHttpServerResponse errorReply(Status status, const QString& message) { return jsonReply(errorBody(message), status); }

// Compares in time that depends only on the length of what was sent. An empty configured key
// matches nothing.
bool keyMatches(const QByteArray& expected, const QByteArray& given)
{
    if (expected.isEmpty())
        return false;
    const auto n = std::size_t(expected.size());
    std::size_t diff = n ^ std::size_t(given.size());
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= std::size_t(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[qsizetype(std::size_t(i) % n)]));
    return diff == 0;
}

QHttpServerResponse forbidden() { return errorReply(Status::Forbidden, QStringLiteral("Clave LAN incorrecta.")); }

QHttpServerResponse health(const QString& serverIp)
{
    ordered_json o;
    o["status"] = "online";
    o["server_ip"] = serverIp.toStdString();
    return jsonReply(QByteArray::fromStdString(wire::dump(o)));
}

QHttpServerResponse productoByCodigo(const QHttpServerRequest& request, const QByteArray& key)
{
    if (!keyMatches(key, request.value(kKeyHeader)))
        return forbidden();
    try {
        const QString codigo = request.query().queryItemValue(QStringLiteral("codigo"), QUrl::FullyDecoded);
        if (codigo.isEmpty())
            return errorReply(Status::BadRequest, QStringLiteral("Parámetro codigo requerido."));
        const auto producto = DatabaseService::instance().getProductoByCodigoBarras(codigo);
        if (!producto)
            return errorReply(Status::NotFound, QStringLiteral("Producto no encontrado."));
        return jsonReply(productoJson(*producto));
    } catch (const std::exception& e) {
        logLine(kPrefix + QStringLiteral("Error buscando producto: ") + errorText(e));
        return errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor."));
    }
}

QHttpServerResponse catalogo(const QHttpServerRequest& request, const QByteArray& key)
{
    if (!keyMatches(key, request.value(kKeyHeader)))
        return forbidden();
    try {
        return jsonReply(productosJsonArray(DatabaseService::instance().getAllProductos()));
    } catch (const std::exception& e) {
        logLine(kPrefix + QStringLiteral("Error obteniendo catálogo: ") + errorText(e));
        return errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor."));
    }
}

QHttpServerResponse recibirVenta(const QHttpServerRequest& request, const QByteArray& key)
{
    if (!keyMatches(key, request.value(kKeyHeader)))
        return forbidden();
    try {
        const QByteArray body = request.body();
        const nlohmann::json decoded = nlohmann::json::parse(body.cbegin(), body.cend());
        if (!decoded.is_object())
            throw FormatError(QStringLiteral("el cuerpo no es un objeto JSON"));
        Venta venta = Venta::fromJson(decoded);
        DatabaseService::instance().saveVenta(venta);
        ValueNotifier<int>& notifier = DatabaseService::salesUpdateNotifier();
        notifier.setValue(notifier.value() + 1);
        logLine(kPrefix + QStringLiteral("📦 Venta recibida de Caja cliente: ") + venta.id);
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
    return [handler = std::move(handler)](const QHttpServerRequest& request) -> QHttpServerResponse {
        try {
            return handler(request);
        } catch (...) {
            try {
                logLine(kPrefix + QStringLiteral("Error inesperado en una ruta."));
                return errorReply(Status::InternalServerError, QStringLiteral("Error interno del servidor."));
            } catch (...) {
                return QHttpServerResponse(Status::InternalServerError);
            }
        }
    };
}

QByteArray handWrittenReply(const QByteArray& statusLine, const QByteArray& contentType, const QByteArray& body,
                            bool close)
{
    QByteArray out = QByteArrayLiteral("HTTP/1.1 ") + statusLine + QByteArrayLiteral("\r\nContent-Type: ") + contentType +
                     QByteArrayLiteral("\r\nContent-Length: ") + QByteArray::number(body.size()) +
                     QByteArrayLiteral("\r\n") + kCorsHeaderLines;
    if (close)
        out += QByteArrayLiteral("Connection: close\r\n");
    return out + QByteArrayLiteral("\r\n") + body;
}

void missingRoute(const QHttpServerRequest&, QHttpServerResponder&& responder)
{
    try {
        responder.write(QByteArrayLiteral("Route not found"),
                        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/plain")},
                         {QByteArrayLiteral("Access-Control-Allow-Origin"), QByteArrayLiteral("*")},
                         {QByteArrayLiteral("Access-Control-Allow-Methods"), QByteArrayLiteral("GET, POST, OPTIONS")},
                         {QByteArrayLiteral("Access-Control-Allow-Headers"), QByteArrayLiteral("Content-Type, X-LAN-Key")}},
                        Status::NotFound);
    } catch (...) {
    }
}

// What one connection has sent since the server last answered it.
struct ConnectionBudget {
    qint64 received = 0;
    bool refused = false;
};

void discardInput(QTcpSocket* socket)
{
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    socket->skip(socket->bytesAvailable());
}

// Takes the connection away from the HTTP reader, answers 413 and closes once the client has
// had time to read it.
void refuse(QTcpSocket* socket, ConnectionBudget& budget)
{
    budget.refused = true;
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { discardInput(socket); });
    discardInput(socket);
    socket->write(handWrittenReply(QByteArrayLiteral("413 Payload Too Large"), kJsonType,
                                   errorBody(QStringLiteral("Solicitud demasiado grande: el cuerpo supera 1 MiB.")), true));
    QTimer::singleShot(kLingerMs, socket, [socket] { socket->abort(); });
}

}  // namespace

// Makes the sockets itself so that a budget check runs on every arrival before the HTTP
// reader, which would otherwise buffer a body of any size.
class LanTcpServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto budget = std::make_shared<ConnectionBudget>();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, budget] {
            try {
                if (budget->refused)
                    return;
                // The HTTP reader takes everything on each arrival, so what is left is new.
                budget->received += socket->bytesAvailable();
                if (budget->received > LocalServerService::kMaxBodyBytes + LocalServerService::kHeadRoomBytes)
                    refuse(socket, *budget);
            } catch (...) {
                socket->abort();
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [budget] {
            if (!budget->refused)
                budget->received = 0;
        });
        addPendingConnection(socket);
    }
};

struct LocalServerService::Running {
    QPointer<QHttpServer> http;
    QPointer<LanTcpServer> tcp;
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

QString LocalServerService::serverIp() const { return m_server ? m_server->address : QStringLiteral("unknown"); }

quint16 LocalServerService::port() const { return m_server ? m_server->port : 0; }

void LocalServerService::start()
{
    if (m_server) {
        logLine(kPrefix + QStringLiteral("Ya está en ejecución en ") + m_server->address + QLatin1Char(':') +
                QString::number(m_server->port));
        return;
    }

    const qint64 port = LanConfig::getServerPort();
    if (port < 1 || port > 65535)
        throw LanServerError(QStringLiteral("Puerto LAN no válido: %1 (debe estar entre 1 y 65535).").arg(port));
    const QByteArray key = LanConfig::getLanSecret().toUtf8();

    std::unique_ptr<QHttpServer> http = std::make_unique<QHttpServer>();
    auto* tcp = new LanTcpServer(http.get());
    if (!tcp->listen(QHostAddress::AnyIPv4, quint16(port)))
        throw LanServerError(QStringLiteral("No se pudo iniciar el servidor LAN en el puerto %1: %2").arg(port).arg(tcp->errorString()));
    const QString address = tcp->serverAddress().toString();

    http->route(QStringLiteral("/health"), QHttpServerRequest::Method::Get,
                guarded([address](const QHttpServerRequest&) { return health(address); }));
    http->route(QStringLiteral("/api/productos"), QHttpServerRequest::Method::Get,
                guarded([key](const QHttpServerRequest& request) { return productoByCodigo(request, key); }));
    http->route(QStringLiteral("/api/productos/all"), QHttpServerRequest::Method::Get,
                guarded([key](const QHttpServerRequest& request) { return catalogo(request, key); }));
    http->route(QStringLiteral("/api/ventas"), QHttpServerRequest::Method::Post,
                guarded([key](const QHttpServerRequest& request) { return recibirVenta(request, key); }));
    http->afterRequest([](QHttpServerResponse&& response) {
        addCorsHeaders(response);
        return std::move(response);
    });
    http->setMissingHandler(missingRoute);
    http->bind(tcp);

    auto running = std::make_unique<Running>();
    running->tcp = tcp;
    running->address = address;
    running->port = quint16(port);
    if (QCoreApplication* app = QCoreApplication::instance())
        http->setParent(app);
    running->http = http.release();
    m_server = std::move(running);
    logLine(kPrefix + QStringLiteral("✅ Servidor levantado en 0.0.0.0:") + QString::number(port));
}

void LocalServerService::stop()
{
    if (std::unique_ptr<Running> running = std::move(m_server)) {
        if (running->tcp) {
            running->tcp->close();
            for (QTcpSocket* socket : running->tcp->findChildren<QTcpSocket*>())
                socket->abort();
        }
        if (running->http)
            running->http->deleteLater();
    }
    logLine(kPrefix + QStringLiteral("🔴 Servidor detenido."));
}
