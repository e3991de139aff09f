#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWindow>

// Keys sent to a window as they arrive from a keyboard-wedge scanner or from a person. The
// program tells them apart by their timing only.
namespace Typing {

// A wedge scanner: the code at 8 ms a key, then Enter. Pending events (a window's first paint)
// are handled first, so that they do not stretch the burst, and a person's key just before is
// past the burst's idle time (80 ms), so that it does not join the burst.
inline void scan(QWindow* window, const QString& code)
{
    QTest::qWait(120);
    for (QChar c : code) {
        QTest::keyClick(window, c.toLatin1());
        QTest::qWait(8);
    }
    QTest::keyClick(window, Qt::Key_Return);
}

// A person: 120 ms between keys, and a pause before the first, so no key joins a burst.
inline void type(QWindow* window, const QString& text)
{
    for (QChar c : text) {
        QTest::qWait(120);
        QTest::keyClick(window, c.toLatin1());
    }
}

// A person's key, with the pause that keeps it apart from any burst before it.
inline void press(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::qWait(250);
    QTest::keyClick(window, key, modifiers);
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
