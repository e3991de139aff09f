#pragma once

#include "widgets/barcode_burst_detector.h"
#include "widgets/key_pace.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class KeyObserver;
class QKeyEvent;
class QWidget;

// Watches every key press of the application for a keyboard-wedge scanner's bursts and hands
// each accepted code to the callback; also relays the codes of the scanner channel. Consumes no
// key; the key router keeps keys typed at a scanner's pace out of fields where a code does not
// belong. Keys are timed by the key events' own stamps (see KeyTimeline); `clock` stands in for
// keys without one. A child of its page: while the page's window is covered by a dialog, or
// `enabled` answers false, keys only reset the burst, and so does the page being hidden or
// another window taking the focus while a burst waits for its idle timer; a burst whose timer
// fires while the page is covered or disabled is dropped. Relayed codes arrive while enabled, dialog or not.
class BarcodeScannerListener : public QObject {
    Q_OBJECT
public:
    BarcodeScannerListener(QWidget* page, std::function<void(const QString&)> onBarcodeScanned,
                           std::function<bool()> enabled, BarcodeBurstDetector::MonotonicClock clock = {});
    ~BarcodeScannerListener() override;

    // Whether the Enter being handled now ended a scanned burst. The page's Enter binding asks,
    // so that a scan does not also add the selected search result.
    bool isScanEnter() const { return m_scanEnter; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onKeyPress(const QKeyEvent& event, bool covered);
    bool isCovered() const;
    void reset();
    void onIdleTimeout();
    void deliver(const QString& code);
    void syncTimer();
    // When the burst under way goes idle: 80 ms after its last character was typed.
    qint64 idleTime() const;

    std::function<void(const QString&)> m_onBarcodeScanned;
    std::function<bool()> m_enabled;
    BarcodeBurstDetector::MonotonicClock m_clock;
    KeyTimeline m_timeline;
    BarcodeBurstDetector m_detector;
    qint64 m_lastAcceptedAt = 0;
    QTimer m_idleTimer;
    QWidget* m_page;
    QPointer<KeyObserver> m_observer;
    bool m_scanEnter = false;
};
