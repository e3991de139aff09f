#pragma once

#include <QObject>
#include <QString>
#include <functional>

class BarcodeChannelSubscription;

// The scanner channel: one process-wide broadcast of texts (codes, and the tunnel's control
// message). Delivery is asynchronous: emit() returns first, and each subscriber present at the
// time of the emit receives the text in a later turn of the event loop. Nothing is buffered or
// replayed. UI thread only.
class BarcodeScannerController {
public:
    BarcodeScannerController() = delete;

    // Carries the phone scanner's public link; every consumer of codes skips texts that begin with it.
    static inline const QString kTunnelUrlPrefix = QStringLiteral("__TUNNEL_URL__:");
    static bool isControlMessage(const QString& text) { return text.startsWith(kTunnelUrlPrefix); }

    // Trims the text; an empty result is dropped.
    static void emit(const QString& text);

    // Calls fn for every text emitted from now on while the returned subscription (a child of
    // owner) lives. An exception fn throws is caught and logged.
    static BarcodeChannelSubscription* subscribe(QObject* owner, std::function<void(const QString&)> fn);
};

// One subscriber of the scanner channel; deleting it cancels the subscription.
class BarcodeChannelSubscription : public QObject {
public:
    ~BarcodeChannelSubscription() override;

private:
    friend class BarcodeScannerController;
    BarcodeChannelSubscription(QObject* owner, std::function<void(const QString&)> fn);
    std::function<void(const QString&)> m_fn;
};
