#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>

// Keys sent to a window as they arrive from a keyboard-wedge scanner or from a person. The
// program tells them apart by their timing only: each key carries the time it was typed, as a
// window system stamps it, so that a loaded test machine handling them late changes nothing.
namespace Typing {

inline constexpr int kScannerGapMs = 4;   // a wedge scanner types a key every 4 to 10 ms
inline constexpr int kPersonGapMs = 120;  // a person at an ordinary pace

// The stamp of the last key sent here, in milliseconds (never 0, which means "no stamp").
inline quint64& lastStamp()
{
    static quint64 stamp = 0;
    return stamp;
}

// The stamp of the first key of a sequence: gapMs after the key before, and not before the
// real time elapsed.
inline quint64 firstStamp(int gapMs)
{
    static QElapsedTimer real;
    if (!real.isValid())
        real.start();
    lastStamp() = std::max<quint64>(lastStamp() + quint64(gapMs), quint64(real.elapsed()) + 1);
    return lastStamp();
}
inline quint64 nextStamp(int gapMs) { return lastStamp() += quint64(gapMs); }

// Whether a modal window keeps key presses from window, as the window system's delivery does.
inline bool blockedByModal(QWindow* window)
{
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == window)
        return false;
    for (QWindow* w = window; w; w = w->transientParent())
        if (w == modal)
            return false;
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (QWindow* w = modal->transientParent(); w; w = w->transientParent())
        if (w == window)
            return true;
    return false;
}

// One key pressed and released on window, stamped stamp: the shortcut override first, then the
// press unless a shortcut took it, then the release, as the window system delivers them.
inline void send(QWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers, quint64 stamp)
{
    if (!window || blockedByModal(window))
        return;
    if (qt_sendShortcutOverrideEvent(window, ulong(stamp), key, modifiers, text))
        return;
    QPointer<QWindow> alive(window);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    press.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&press);
    qApp->notify(window, &press);
    if (!alive)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    release.setTimestamp(stamp);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(window, &release);
}

// The key of a character, '\n' being Enter.
inline void sendCharacter(QWindow* window, QChar c, quint64 stamp)
{
    if (c == u'\n')
        send(window, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, stamp);
    else
        send(window, QTest::asciiToKey(c.toLatin1()), QString(c), Qt::NoModifier, stamp);
}

// Keys stamped gapMs apart (the first past the idle time of a burst before them), handled back
// to back with timers held, as an event loop handles keys that queued up while it was busy; a
// stall of stallMs (nothing runs) before the key at stallBefore stands for a loop that got to
// the rest even later. '\n' is Enter.
inline void sendInOneGo(QWindow* window, const QString& keys, int gapMs, int stallBefore = -1, int stallMs = 0)
{
    QTest::qWait(120);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i == stallBefore)
            std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
        sendCharacter(window, keys.at(i), i == 0 ? firstStamp(120) : nextStamp(gapMs));
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::processEvents();
}

// A wedge scanner: the code at gapMs a key, then Enter, handled as sendInOneGo does. Pending
// events (a window's first paint) are handled first.
inline void scan(QWindow* window, const QString& code, int gapMs = kScannerGapMs, int stallBefore = -1, int stallMs = 0)
{
    sendInOneGo(window, code + u'\n', gapMs, stallBefore, stallMs);
}

// A person: gapMs between keys (and as long a wait for real), and a pause before the first, so
// no key joins a burst. '\n' is Enter.
inline void type(QWindow* window, const QString& text, int gapMs = kPersonGapMs)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QTest::qWait(gapMs);
        sendCharacter(window, text.at(i), i == 0 ? firstStamp(std::max(gapMs, 120)) : nextStamp(gapMs));
        QCoreApplication::processEvents();
    }
}

// A person's keys gapMs apart that the event loop handles in one bunch, late: it was busy while
// they were typed.
inline void typeInOneBunch(QWindow* window, const QString& text, int gapMs) { sendInOneGo(window, text, gapMs); }

// A person's key, with the pause that keeps it apart from any burst before it.
inline void press(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::qWait(250);
    const char ascii = QTest::keyToAscii(key);
    QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        text.clear();
    send(window, key, text, modifiers, firstStamp(250));
    QCoreApplication::processEvents();
}

// Answers a question dialog: clicks its "confirmYes" or "confirmNo", or sends keys to its window:
// "enter" (a person's Enter) or "scan" (a scanner's code and Enter; the question must then still
// be open, and is cancelled with a click). False when the scan closed the question.
inline bool answerQuestion(QDialog* dialog, const QString& how)
{
    if (how == QLatin1String("enter") || how == QLatin1String("scan")) {
        QPointer<QDialog> asked(dialog);
        if (!QTest::qWaitForWindowExposed(dialog))
            return false;
        if (how == QLatin1String("enter"))
            press(dialog->windowHandle(), Qt::Key_Return);
        else
            scan(dialog->windowHandle(), QStringLiteral("7591001234567"));
        QTest::qWait(100);
        if (how == QLatin1String("enter"))
            return true;
        if (!asked || !asked->isVisible())
            return false;
    }
    dialog->findChild<QPushButton*>(how == QLatin1String("confirmYes") ? QStringLiteral("confirmYes") : QStringLiteral("confirmNo"))->click();
    return true;
}

}  // namespace Typing
