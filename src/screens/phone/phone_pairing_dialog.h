#pragma once

#include "core/barcode_scanner_controller.h"
#include "screens/phone/pairing_link_state.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QrCodeView;
class QStackedWidget;
class Spinner;
class TwoLineLinkLabel;
class WifiScannerService;

// "Lector en Vivo Móvil": the link to open on the phone as a QR code. It waits for the tunnel's
// secure link (from the service or the scanner channel); after the wait it shows the local link,
// which a later secure link replaces. A click outside does not close it; closing it leaves the
// service running.
class PhonePairingDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFallbackMs = 6000;
    static constexpr int kQrSize = 232;

    PhonePairingDialog(QWidget* parent, WifiScannerService& service, QString localLink, int fallbackMs = kFallbackMs);

    const PairingLinkState& state() const { return m_state; }
    QrCodeView* qrView() const { return m_qr; }
    QString bannerText() const;
    QString shownLinkText() const;
    // Whether it still listens on the channel (until it is closed).
    bool listening() const { return m_subscription != nullptr; }

protected:
    void done(int result) override;

private:
    void refresh();

    WifiScannerService& m_service;
    PairingLinkState m_state;
    QPointer<BarcodeChannelSubscription> m_subscription;
    QFrame* m_banner = nullptr;
    QLabel* m_bannerIcon = nullptr;
    Spinner* m_bannerSpinner = nullptr;
    QLabel* m_bannerText = nullptr;
    QStackedWidget* m_qrStack = nullptr;
    QrCodeView* m_qr = nullptr;
    TwoLineLinkLabel* m_link = nullptr;
};

namespace PhonePairing {
// The Wi-Fi button: a running service is stopped; otherwise it is started and the pairing
// dialog opens (a failed start shows `toastError`'s message). `refresh` redraws the button.
QCoro::Task<void> triggerWifiScanner(QPointer<QWidget> page, WifiScannerService& service, std::function<void()> refresh,
                                     std::function<void(const QString&)> toastError, int fallbackMs = PhonePairingDialog::kFallbackMs);
inline const QString kStartFailed = QStringLiteral("No se pudo iniciar el servidor. ¿Estás conectado a Wi-Fi?");
}  // namespace PhonePairing
