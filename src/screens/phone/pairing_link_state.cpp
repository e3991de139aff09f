/*
 * Tracks the pairing link to show: the tunnel's secure link once known, or the local link after
 * the wait.
 */
#include "screens/phone/pairing_link_state.h"

#include "core/barcode_scanner_controller.h"

PairingLinkState::PairingLinkState(QString localLink, const std::optional<QString>& tunnelUrl) : m_local(std::move(localLink))
{
    syncTunnel(tunnelUrl);
}

void PairingLinkState::syncTunnel(const std::optional<QString>& tunnelUrl)
{
    // syncTunnel never replaces a secure link already shown.
    if (tunnelUrl && !m_tunnelReady) {
        m_shown = *tunnelUrl;
        m_tunnelReady = true;
    }
}

bool PairingLinkState::fallbackDue()
{
    if (m_tunnelReady)
        return false;
    m_fallback = true;
    m_shown = m_local;
    return true;
}

bool PairingLinkState::channelText(const QString& text)
{
    if (!BarcodeScannerController::isControlMessage(text))
        return false;
    // The link is the message minus its prefix, replacing whatever was shown, local or secure.
    m_shown = text.mid(BarcodeScannerController::kTunnelUrlPrefix.size());
    m_tunnelReady = true;
    return true;
}
