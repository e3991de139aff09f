#pragma once

#include "services/http/capped_tcp_server.h"
#include "services/network_interfaces.h"

#include <QByteArray>
#include <QHttpServer>
#include <QProcess>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponder;
class QUrl;

// The tunnel, the ports and the limits of the phone scanner's server. fromInstall() takes the
// tunnel from the installation's settings.
struct WifiScannerSettings {
    // The ports tried in turn, from the first to the last.
    quint16 firstPort = 7331;
    quint16 lastPort = 7340;
    QString tunnelHost;
    QString tunnelUser;
    QStringList tunnelDomains;  // the first one is named on the phone page
    QString sshProgram = QStringLiteral("ssh");
    // A request (or a connection without one) that takes longer than this is cut.
    std::chrono::milliseconds slowSenderTimeout{10000};

    static WifiScannerSettings fromInstall();
};

// The phone as a second barcode scanner: a small HTTP server on the first free port of its range
// (7331 to 7340 in the program) of all IPv4 addresses that serves the scanner page at "/" and takes the codes the page
// posts to "/scan" (with the run's pairing code in the query), putting each on the scanner
// channel; and a reverse SSH tunnel that gives the server a public HTTPS link, announced on the
// channel as a control message. UI thread only.
class WifiScannerService : public QObject {
    Q_OBJECT
public:
    // What one request may send: the request line and headers, and the body.
    static constexpr qint64 kMaxHeadBytes = 8 << 10;
    static constexpr qint64 kMaxBodyBytes = 4 << 10;

    explicit WifiScannerService(WifiScannerSettings settings = WifiScannerSettings::fromInstall(),
                                NetworkInterfaceProvider& interfaces = NetworkInterfaceProvider::system(),
                                QObject* parent = nullptr);
    ~WifiScannerService() override;

    // Starts the server and the tunnel; answers the phone link on the local network
    // ("http://<address>:<port>/?pairing=<code>"), or none when there is no usable address or
    // no free port, or when the service already runs.
    std::optional<QString> start(std::function<void(const QString&)> onScan = {});
    // Kills the tunnel and closes the server, cutting open connections.
    void stop();

    bool isServing() const { return m_http != nullptr; }
    // The bound port after a successful start (the range's first before).
    quint16 port() const { return m_port; }
    // The phone link through the tunnel, once the tunnel has reported it.
    std::optional<QString> tunnelUrl() const { return m_tunnelUrl; }

    // base + "/?pairing=" + code.
    static QString phoneLink(const QString& base, const QString& pairingCode);
    // The first "https://<letters, digits, dots, hyphens>.<domain>" in a line of the tunnel's
    // output, ending right after the domain; empty when there is none.
    static QString matchTunnelLink(const QString& line, const QStringList& domains);
    // A host name or address that ssh cannot take for an option: letters, digits, dots and
    // hyphens, not starting with a hyphen or a dot.
    static bool isPlainHost(const QString& host);
    // An account name likewise: letters, digits, ".", "_", "-", not starting with "-".
    static bool isPlainUser(const QString& user);
    // The scanner page with the domain written into its notes (HTML-escaped).
    static QByteArray scannerPage(const QString& domain);

private:
    enum class Route { Preflight, Page, Scan, WrongMethod, NotFound };
    static Route routeOf(bool options, bool post, const QString& path);
    // The reply of every route but Scan, which needs the body.
    HeadReply replyFor(Route route) const;
    std::optional<HeadReply> checkHead(const RequestHead& head) const;
    void handleRequest(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void handleScan(const QHttpServerRequest& request, QHttpServerResponder& responder);
    bool pairingAccepted(const QUrl& url) const;
    void startSshTunnel();
    void readTunnelOutput();
    void killTunnel();

    WifiScannerSettings m_settings;
    NetworkInterfaceProvider& m_interfaces;
    QPointer<QHttpServer> m_http;
    QPointer<CappedTcpServer> m_tcp;
    QPointer<QProcess> m_tunnelProcess;
    std::optional<QString> m_tunnelUrl;
    std::function<void(const QString&)> m_onScan;
    quint16 m_port;
    QString m_pairingCode;
    QByteArray m_page;
};
