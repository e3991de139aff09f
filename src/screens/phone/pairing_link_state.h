#pragma once

#include <QString>
#include <optional>

// What the pairing dialog shows: the link, whether it is the tunnel's secure one, and whether the
// local link stands in for it after the wait. No widgets.
class PairingLinkState {
public:
    // The dialog opens with the service's tunnel link when it already has one.
    PairingLinkState(QString localLink, const std::optional<QString>& tunnelUrl);

    // Before every redraw: a tunnel link the service holds and the dialog has not shown yet.
    void syncTunnel(const std::optional<QString>& tunnelUrl);
    // The wait for the tunnel is over: with no secure link yet, the local one is shown.
    // Answers whether anything changed.
    bool fallbackDue();
    // A text from the scanner channel; the control message sets the secure link. Answers
    // whether anything changed.
    bool channelText(const QString& text);

    const QString& shownLink() const { return m_shown; }
    bool tunnelReady() const { return m_tunnelReady; }
    bool fallback() const { return m_fallback; }
    // A QR code once there is a link to encode; a placeholder before.
    bool showsQr() const { return m_tunnelReady || m_fallback; }

private:
    QString m_local;
    QString m_shown;
    bool m_tunnelReady = false;
    bool m_fallback = false;
};
