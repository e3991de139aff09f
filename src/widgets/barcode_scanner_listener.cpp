#include "widgets/barcode_scanner_listener.h"

#include "core/barcode_scanner_controller.h"
#include "widgets/key_router.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {
qint64 monotonicMicros()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1000;
}
}  // namespace

BarcodeScannerListener::BarcodeScannerListener(QWidget* page, std::function<void(const QString&)> onBarcodeScanned,
                                               std::function<bool()> enabled, BarcodeBurstDetector::MonotonicClock clock)
    : QObject(page),
      m_onBarcodeScanned(std::move(onBarcodeScanned)),
      m_enabled(std::move(enabled)),
      m_clock(clock ? std::move(clock) : BarcodeBurstDetector::MonotonicClock(monotonicMicros)),
      m_page(page)
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(BarcodeBurstDetector::kIdleMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &BarcodeScannerListener::onIdleTimeout);
    // The router calls observers once per key press, where the receiver is the window.
    // The page decides whether a press is covered; the listener removes the observer when it goes.
    m_observer = KeyRouter::observe(page, [this](const QKeyEvent& event, bool covered) { onKeyPress(event, covered); });
    page->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (isCovered())
            reset();
    });
    BarcodeScannerController::subscribe(this, [this](const QString& text) {
        if ((!m_enabled || m_enabled()) && !BarcodeScannerController::isControlMessage(text))
            deliver(text);
    });
}

BarcodeScannerListener::~BarcodeScannerListener()
{
    m_idleTimer.stop();
    delete m_observer.data();
}

bool BarcodeScannerListener::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Hide)
        reset();
    return false;
}

bool BarcodeScannerListener::isCovered() const
{
    if (m_enabled && !m_enabled())
        return true;
    const QWidget* own = m_page->window();
    const QWidget* modal = QApplication::activeModalWidget();
    const QWidget* popup = QApplication::activePopupWidget();
    const QWindow* focus = QGuiApplication::focusWindow();
    return (modal && modal != own) || (popup && popup != own) || (focus && focus != own->windowHandle());
}

void BarcodeScannerListener::reset()
{
    m_detector.reset();
    m_idleTimer.stop();
}

void BarcodeScannerListener::onKeyPress(const QKeyEvent& event, bool covered)
{
    m_scanEnter = false;
    // Every key goes on the time line, covered or not, so that the gap before the next is right.
    const qint64 at = event.isAutoRepeat() ? 0 : m_timeline.place(event.timestamp(), m_clock());
    if (covered || (m_enabled && !m_enabled())) {
        m_detector.reset();
        syncTimer();
        return;
    }
    if (event.isAutoRepeat())
        return;
    // A key typed 80 ms or more after the burst's last character finds the burst idle, whether or
    // not the timer got to run first.
    if (m_detector.idleTimerPending() && at - m_lastAcceptedAt >= qint64(BarcodeBurstDetector::kIdleMs) * 1000) {
        m_idleTimer.stop();
        if (const std::optional<QString> idle = m_detector.idleTimeout(idleTime()))
            deliver(*idle);
    }
    const std::optional<QString> code =
        m_detector.keyDown(at, event.key(), event.modifiers().testFlag(Qt::KeypadModifier), event.text());
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        m_scanEnter = m_detector.lastEnterEndedScan();
    if (m_detector.lastKeyAccepted()) {
        m_lastAcceptedAt = at;
        m_idleTimer.start();
    } else
        syncTimer();
    if (code)
        deliver(*code);
}

void BarcodeScannerListener::onIdleTimeout()
{
    if (isCovered() || !m_page->isVisible()) {
        reset();
        return;
    }
    // The burst went idle 80 ms after its last character was typed, however late the timer ran.
    const std::optional<QString> code = m_detector.idleTimeout(idleTime());
    if (code)
        deliver(*code);
}

qint64 BarcodeScannerListener::idleTime() const
{
    return m_lastAcceptedAt + qint64(BarcodeBurstDetector::kIdleMs) * 1000;
}

void BarcodeScannerListener::syncTimer()
{
    // Whatever ended the burst stops the timer; an ignored key leaves it running.
    if (!m_detector.idleTimerPending())
        m_idleTimer.stop();
}

void BarcodeScannerListener::deliver(const QString& code)
{
    if (m_onBarcodeScanned)
        m_onBarcodeScanned(code);
}
