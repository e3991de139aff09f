/*
 * Tests the per-window snack bar. Messages queue in the order they are shown, and each dismiss
 * brings up the next one. SnackBar::of gives every widget in a window the same bar. Text is shown
 * exactly as given, never as markup. The style decides whether the bar spans the window's full
 * width at its bottom edge. Most messages use a 60000 ms duration so they cannot expire mid-test;
 * only durationEndsTheMessage relies on a timer.
 */
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class SnackBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messagesQueueInOrder();
    void oneQueuePerWindow();
    void textIsPlain();
    void stylesPlaceTheBar_data();
    void stylesPlaceTheBar();
    void durationEndsTheMessage();
};

void SnackBarTest::messagesQueueInOrder()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    SnackBar& bar = SnackBar::of(&window);
    bar.show("uno", QColor(AppTheme::success), 60000);
    bar.show("dos", QColor(AppTheme::error), 60000);
    // With no colour or duration given, this message should get the defaults, and the bar should
    // use the snackDefault background checked below.
    bar.show("tres");
    QCOMPARE(bar.currentText(), QString("uno"));
    QCOMPARE(bar.currentBackground(), QColor(AppTheme::success));
    // The shown message does not count as pending, so only "dos" and "tres" remain queued.
    QCOMPARE(bar.pendingCount(), 2);
    bar.dismiss();
    QCOMPARE(bar.currentText(), QString("dos"));
    QCOMPARE(bar.currentBackground(), QColor(AppTheme::error));
    bar.dismiss();
    QCOMPARE(bar.currentText(), QString("tres"));
    QCOMPARE(bar.currentBackground(), AppTheme::color(AppTheme::snackDefault));
    bar.dismiss();
    // Dismissing the last message empties the bar, leaving no text and no message widget.
    QCOMPARE(bar.currentText(), QString());
    QCOMPARE(bar.currentWidget(), nullptr);
}

void SnackBarTest::oneQueuePerWindow()
{
    QWidget a;
    QWidget b;
    auto* childOfA = new QWidget(&a);
    // The bar is looked up through the top-level window, so a child and its window share one
    // queue.
    QCOMPARE(&SnackBar::of(childOfA), &SnackBar::of(&a));
    QVERIFY(&SnackBar::of(&a) != &SnackBar::of(&b));
    SnackBar::of(childOfA).show("en a", QColor(), 60000);
    // A message sent through a's child must not appear in b's separate bar.
    QCOMPARE(SnackBar::of(&b).currentText(), QString());
    QCOMPARE(SnackBar::of(&a).currentText(), QString("en a"));
}

void SnackBarTest::textIsPlain()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    SnackBar& bar = SnackBar::of(&window);
    // The tags and the ampersand must reach the "snackText" label unchanged, which needs
    // Qt::PlainText.
    bar.show("<b>Harina</b> & co", QColor(), 60000);
    auto* label = bar.currentWidget()->findChild<QLabel*>("snackText");
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QString("<b>Harina</b> & co"));
}

void SnackBarTest::stylesPlaceTheBar_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("fullWidth");
    // Floating leaves margins around the bar; Plain fills the width and touches the bottom edge.
    QTest::newRow("floating") << int(SnackMessage::Style::Floating) << false;
    QTest::newRow("plain") << int(SnackMessage::Style::Plain) << true;
}

void SnackBarTest::stylesPlaceTheBar()
{
    QFETCH(int, style);
    QFETCH(bool, fullWidth);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SnackMessage m;
    m.text = "Hola";
    m.durationMs = 60000;
    m.style = SnackMessage::Style(style);
    SnackBar& bar = SnackBar::of(&window);
    bar.show(m);
    const QRect g = bar.currentWidget()->geometry();
    QVERIFY(bar.currentWidget()->isVisible());
    QCOMPARE(g.width() == window.width(), fullWidth);
    // A rect reaching the bottom edge has bottom() equal to height minus 1, here 399 for a
    // 400-pixel window.
    QCOMPARE(g.bottom() == window.height() - 1, fullWidth);
    QVERIFY(g.left() >= 0 && g.right() < window.width());
    QVERIFY(g.top() > window.height() / 2);
    // It follows the window's size.
    window.resize(500, 300);
    // After the resize, the bar's geometry is checked again: a Plain bar must be 500 wide, and
    // both styles must stay in the lower half (top > 150).
    QCOMPARE(bar.currentWidget()->geometry().width() == 500, fullWidth);
    QVERIFY(bar.currentWidget()->geometry().top() > 150);
}

void SnackBarTest::durationEndsTheMessage()
{
    QWidget window;
    window.show();
    SnackBar& bar = SnackBar::of(&window);
    QSignalSpy shown(&bar, &SnackBar::messageShown);
    bar.show("corto", QColor(), 1);
    bar.show("siguiente", QColor(), 60000);
    // The 1 ms message is current and "siguiente" waits in the queue, so only one messageShown has
    // fired so far.
    QCOMPARE(shown.count(), 1);
    // QTRY spins the event loop until the 1 ms timer ends "corto" and the queued message takes its
    // place.
    QTRY_COMPARE(bar.currentText(), QString("siguiente"));
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.at(1).at(0).toString(), QString("siguiente"));
}

QTEST_MAIN(SnackBarTest)
#include "snack_bar_test.moc"
