#pragma once

#include "core/errors.h"
#include "services/http/capped_tcp_server.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

class QHttpServer;

// The LAN server could not start (a port out of range, a port that is taken).
class LanServerError : public PosError {
public:
    using PosError::PosError;
};

// The HTTP server of the main register: product lookup, the catalogue and received sales for
// the other registers of the shop. Runs on the UI thread; handlers never throw.
class LocalServerService {
public:
    static LocalServerService& instance();

    // Reads the port and the shared key and listens on all IPv4 interfaces. Does nothing (but
    // log) when already running. Throws LanServerError, leaving the service stopped, when the
    // port is outside 1-65535 or cannot be listened on (the system's reason in the text).
    void start();
    // Closes the listening socket and drops every open connection at once.
    void stop();
    bool isRunning() const { return m_server != nullptr; }

    // The bound address ("0.0.0.0") and port while running; "unknown" and 0 when stopped.
    QString serverIp() const;
    quint16 port() const;

    // Largest request body accepted; longer ones get 413 before they are buffered whole.
    static constexpr qint64 kMaxBodyBytes = 1 << 20;
    // Room for the request line and headers on top of the body.
    static constexpr qint64 kHeadRoomBytes = 64 << 10;

    // Limits used from the next start on (time-outs shortened in tests); nullopt restores the
    // defaults: 30 s for an incomplete request or a stalled reply, 120 s idle, 4 MiB unsent.
    static void setConnectionLimitsForTest(std::optional<ConnectionLimits> limits);

    ~LocalServerService();

private:
    LocalServerService();
    struct Running;
    std::unique_ptr<Running> m_server;
};
