#include "services/wifi_scanner_service.h"

#include "core/barcode_scanner_controller.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "services/http/capped_tcp_server.h"
#include "services/http/http_reply.h"
#include "services/http/key_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include <array>
#include <exception>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

const QString kPrefix = QStringLiteral("[WifiScannerService] ");
const QByteArray kAllowHeaders = QByteArrayLiteral("Content-Type");
const QByteArray kHtmlType = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
const QString kDomainPlaceholder = QStringLiteral("{{TUNNEL_DOMAIN}}");
// Time a killed tunnel gets to end before it is killed outright.
constexpr int kTunnelGraceMs = 2000;
// A line of the tunnel's output longer than this is thrown away unread.
constexpr qsizetype kMaxTunnelLine = 16 << 10;

void log(const QString& text) { logLine(kPrefix + text); }

// Writes a whole reply; the socket server closes the connection once it is out (every
// connection ends after its first reply).
void reply(QHttpServerResponder& responder, const QByteArray& statusLine, const QByteArray& contentType = {},
           const QByteArray& body = {})
{
    responder.socket()->write(http_reply::raw(statusLine, contentType, body, true, kAllowHeaders));
}

QString newPairingCode()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

// The code of a posted body, or none for anything the rules refuse.
std::optional<QString> postedCode(const QByteArray& body)
{
    try {
        // The parser refuses bytes that are not UTF-8 inside and outside strings.
        const nlohmann::json decoded = nlohmann::json::parse(body.cbegin(), body.cend());
        if (!decoded.is_object())
            return std::nullopt;
        const auto member = decoded.find("barcode");
        if (member == decoded.end() || !member->is_string())
            return std::nullopt;
        const QString code = QString::fromStdString(member->get<std::string>()).trimmed();
        // The control message is the program's own; a phone may not send it.
        if (code.isEmpty() || BarcodeScannerController::isControlMessage(code))
            return std::nullopt;
        return code;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

WifiScannerSettings WifiScannerSettings::fromInstall()
{
    const InstallSettings& install = InstallSettings::current();
    WifiScannerSettings s;
    s.tunnelHost = install.tunnelHost;
    s.tunnelUser = install.tunnelUser;
    s.tunnelDomains = install.tunnelDomains;
    return s;
}

WifiScannerService::WifiScannerService(WifiScannerSettings settings, NetworkInterfaceProvider& interfaces, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_interfaces(interfaces), m_port(m_settings.firstPort)
{
}

// A tunnel still ending is left to end on its own (see killTunnel): nothing waits for it here.
WifiScannerService::~WifiScannerService() { stop(); }

QString WifiScannerService::phoneLink(const QString& base, const QString& pairingCode)
{
    return base + QStringLiteral("/?pairing=") + pairingCode;
}

QString WifiScannerService::matchTunnelLink(const QString& line, const QStringList& domains)
{
    QStringList alternatives;
    for (const QString& domain : domains)
        if (!domain.isEmpty())
            alternatives << QRegularExpression::escape(domain);
    if (alternatives.isEmpty())
        return {};
    const QRegularExpression pattern(QStringLiteral("https://[A-Za-z0-9.\\-]+\\.(?:") + alternatives.join(QLatin1Char('|')) +
                                     QLatin1Char(')'));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() ? match.captured(0) : QString();
}

bool WifiScannerService::isPlainHost(const QString& host)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.\\-]{0,251}[A-Za-z0-9])?$"));
    return pattern.match(host).hasMatch();
}

bool WifiScannerService::isPlainUser(const QString& user)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._\\-]{0,63}$"));
    return pattern.match(user).hasMatch();
}

QByteArray WifiScannerService::scannerPage(const QString& domain)
{
    QFile file(QStringLiteral(":/phone/scanner_page.html"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString page = QString::fromUtf8(file.readAll());
    page.replace(kDomainPlaceholder, domain.toHtmlEscaped());
    return page.toUtf8();
}

std::optional<QString> WifiScannerService::start(std::function<void(const QString&)> onScan)
{
    log(QStringLiteral("Iniciando servicio..."));
    if (m_http) {
        log(QStringLiteral("El servidor ya estaba iniciado."));
        return std::nullopt;
    }
    m_onScan = std::move(onScan);

    std::optional<QString> address;
    try {
        const QList<NetworkInterfaceEntry> list = m_interfaces.interfaces();
        log(QStringLiteral("Lista de interfaces de red encontradas:"));
        for (const NetworkInterfaceEntry& iface : list) {
            QStringList texts;
            for (const QHostAddress& a : iface.addresses)
                texts << a.toString();
            log(QStringLiteral("- ") + iface.name + QStringLiteral(": ") + texts.join(QStringLiteral(", ")));
        }
        address = chooseLocalAddress(list);
    } catch (const std::exception& e) {
        log(QStringLiteral("Excepción en _getLocalIP: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("Excepción en _getLocalIP: error desconocido"));
    }
    log(QStringLiteral("IP detectada: ") + address.value_or(QStringLiteral("null")));
    if (!address) {
        log(QStringLiteral("Error: No se pudo obtener una IP local válida."));
        return std::nullopt;
    }

    ConnectionLimits limits;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.headRoomBytes = kMaxHeadBytes;
    limits.requestTimeout = m_settings.slowSenderTimeout;
    limits.idleTimeout = m_settings.slowSenderTimeout;
    limits.stallTimeout = m_settings.slowSenderTimeout;
    limits.maxUnsentBytes = 1 << 20;
    limits.sendBufferBytes = 0;
    // A refused client has sent its few KiB by then.
    limits.refusalLinger = std::chrono::milliseconds(500);
    limits.closeAfterEachReply = true;
    RefusalBodies bodies;
    bodies.contentType.clear();
    bodies.allowHeaders = kAllowHeaders;
    auto http = std::make_unique<QHttpServer>();
    auto* tcp = new CappedTcpServer(limits, bodies, http.get());
    // Room for many phones connecting at once; past the queue the system drops connection
    // requests and the phones try again only a second later.
    tcp->setListenBacklogSize(128);
    bool bound = false;
    for (int port = m_settings.firstPort; port <= m_settings.lastPort; ++port) {
        log(QStringLiteral("Intentando enlazar a cualquier IPv4 en puerto %1...").arg(port));
        if (tcp->listen(QHostAddress::AnyIPv4, quint16(port))) {
            m_port = quint16(port);
            bound = true;
            break;
        }
        log(QStringLiteral("Puerto %1 ocupado o no disponible. Probando siguiente...").arg(port));
    }
    if (!bound) {
        log(QStringLiteral("Error: No se pudo enlazar a ningún puerto entre %1 y %2.").arg(m_settings.firstPort).arg(m_settings.lastPort));
        return std::nullopt;
    }
    m_http = http.release();
    m_tcp = tcp;
    m_pairingCode = newPairingCode();

    try {
        m_page = scannerPage(m_settings.tunnelDomains.isEmpty() ? QString() : QLatin1Char('.') + m_settings.tunnelDomains.first());
        tcp->setHeadCheck([this](const RequestHead& head) { return checkHead(head); });
        m_http->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            try {
                handleRequest(request, responder);
            } catch (...) {
                try {
                    responder.socket()->abort();
                } catch (...) {
                }
            }
        });
        tcp->serve(m_http);
        log(QStringLiteral("Servidor HTTP iniciado exitosamente en puerto %1.").arg(m_port));
        startSshTunnel();
        return phoneLink(QStringLiteral("http://") + *address + QLatin1Char(':') + QString::number(m_port), m_pairingCode);
    } catch (const std::exception& e) {
        log(QStringLiteral("Excepción al iniciar el servidor HTTP: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void WifiScannerService::stop()
{
    killTunnel();
    m_tunnelUrl.reset();
    if (m_tcp)
        m_tcp->closeAll();
    if (m_http)
        m_http->deleteLater();
    m_http = nullptr;
    m_tcp = nullptr;
    m_onScan = nullptr;
    m_pairingCode.clear();
    m_page.clear();
}

bool WifiScannerService::pairingAccepted(const QUrl& url) const
{
    const QUrlQuery query(url);
    if (m_pairingCode.isEmpty() || !query.hasQueryItem(QStringLiteral("pairing")))
        return false;
    return keyMatches(m_pairingCode.toUtf8(), query.queryItemValue(QStringLiteral("pairing"), QUrl::FullyDecoded).toUtf8());
}

WifiScannerService::Route WifiScannerService::routeOf(bool options, bool post, const QString& path)
{
    if (options)
        return Route::Preflight;
    if (path == QLatin1String("/"))
        return Route::Page;
    if (path == QLatin1String("/scan"))
        return post ? Route::Scan : Route::WrongMethod;
    return Route::NotFound;
}

HeadReply WifiScannerService::replyFor(Route route) const
{
    switch (route) {
    case Route::Preflight: return {QByteArrayLiteral("200 OK"), {}, {}};
    case Route::Page: return {QByteArrayLiteral("200 OK"), m_page, kHtmlType};
    case Route::WrongMethod: return {QByteArrayLiteral("405 Method Not Allowed"), {}, {}};
    case Route::Scan:
    case Route::NotFound: break;
    }
    return {QByteArrayLiteral("404 Not Found"), {}, {}};
}

// On the head, before any byte of the body: a post without the run's pairing code is refused
// first, whatever its body; then one whose body would not be taken. A request of another route
// is answered here when its body is one the reader would not take, since that body plays no part.
std::optional<HeadReply> WifiScannerService::checkHead(const RequestHead& head) const
{
    const QUrl url = QUrl::fromEncoded(head.target);
    const Route route = routeOf(head.method == "OPTIONS", head.method == "POST", url.path());
    const bool bodyRefused = head.chunked || head.contentLength > kMaxBodyBytes;
    if (route != Route::Scan)
        return bodyRefused ? std::optional(replyFor(route)) : std::nullopt;
    if (!pairingAccepted(url))
        return HeadReply{QByteArrayLiteral("403 Forbidden"), {}, {}};
    if (head.chunked)
        return HeadReply{QByteArrayLiteral("411 Length Required"), {}, {}};
    if (head.contentLength > kMaxBodyBytes)
        return HeadReply{QByteArrayLiteral("413 Payload Too Large"), {}, {}};
    return std::nullopt;
}

void WifiScannerService::handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    const Route route = routeOf(request.method() == QHttpServerRequest::Method::Options,
                                request.method() == QHttpServerRequest::Method::Post, request.url().path());
    if (route == Route::Scan)
        return handleScan(request, responder);
    const HeadReply answer = replyFor(route);
    reply(responder, answer.statusLine, answer.contentType, answer.body);
}

void WifiScannerService::handleScan(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    // Already refused on the head; checked again so that no other path gets here unpaired.
    if (!pairingAccepted(request.url()))
        return reply(responder, QByteArrayLiteral("403 Forbidden"));
    const std::optional<QString> code = postedCode(request.body());
    if (!code)
        return reply(responder, QByteArrayLiteral("400 Bad Request"));
    if (m_onScan) {
        try {
            m_onScan(*code);
        } catch (...) {
        }
    }
    BarcodeScannerController::emit(*code);
    reply(responder, QByteArrayLiteral("200 OK"), kJsonType, QByteArrayLiteral("{\"status\":\"ok\"}"));
}

void WifiScannerService::startSshTunnel()
{
    m_tunnelUrl.reset();
    log(QStringLiteral("Iniciando túnel SSH reverso para puerto %1...").arg(m_port));
    // Installation settings, but they reach a command line: nothing ssh could read as an option.
    if (!isPlainHost(m_settings.tunnelHost) || !isPlainUser(m_settings.tunnelUser)) {
        log(QStringLiteral("Túnel no iniciado: el host o el usuario del túnel no es un nombre válido."));
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(m_settings.sshProgram);
    process->setArguments({QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
                           QStringLiteral("ConnectTimeout=5"), QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                           QStringLiteral("-R"), QStringLiteral("80:127.0.0.1:%1").arg(m_port),
                           m_settings.tunnelUser + QLatin1Char('@') + m_settings.tunnelHost});
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setReadChannel(QProcess::StandardOutput);
#ifdef Q_OS_LINUX
    // The tunnel ends with the program, however the program ends.
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#endif
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process == m_tunnelProcess)
            readTunnelOutput();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // No ssh on the computer: silent; the local link still serves.
        if (error == QProcess::FailedToStart && process == m_tunnelProcess) {
            m_tunnelProcess = nullptr;
            process->deleteLater();
        }
    });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    m_tunnelProcess = process;
    process->start();
}

void WifiScannerService::readTunnelOutput()
{
    QProcess* process = m_tunnelProcess;
    while (process->canReadLine()) {
        const QByteArray raw = process->readLine(kMaxTunnelLine + 1);
        if (!raw.endsWith('\n'))
            continue;  // an overlong line: its rest comes as the next "line", also unmatched or not
        const QString link = matchTunnelLink(QString::fromUtf8(raw), m_settings.tunnelDomains);
        if (link.isEmpty())
            continue;
        m_tunnelUrl = phoneLink(link, m_pairingCode);
        BarcodeScannerController::emit(BarcodeScannerController::kTunnelUrlPrefix + *m_tunnelUrl);
    }
    if (!process->canReadLine() && process->bytesAvailable() > kMaxTunnelLine)
        process->readAll();
}

void WifiScannerService::killTunnel()
{
    QProcess* process = m_tunnelProcess;
    m_tunnelProcess = nullptr;
    if (!process)
        return;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The process object outlives this service, so that nothing waits for the tunnel to end: it
    // belongs to the application, is killed outright after the grace time and goes (reaped) once
    // the process has ended. A program that ends first takes it along (see startSshTunnel).
    if (QCoreApplication* app = QCoreApplication::instance())
        process->setParent(app);
    process->terminate();
    QTimer::singleShot(kTunnelGraceMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}
