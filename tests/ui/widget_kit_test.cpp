/*
 * Drives the shared widgets through real windows to check what a user sees and can do. It covers
 * avatar initials, labels that never render markup, an amount field that selects its text when it
 * gains focus, and the asynchronous confirmation question. Each slot has a matching _data table
 * whose columns are fetched by name. The two confirmation tests start the question as a coroutine
 * and find its dialog as a child of the parent by object name. They then answer it with buttons or
 * keys, wait on the task and compare the optional result, which stays empty until the task
 * finishes.
 */
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/dialogs.h"
#include "widgets/info_widgets.h"
#include "widgets/kit.h"

#include <QCoroTask>
#include <QDialog>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

class WidgetKitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // Letters come out in upper case whatever case the name uses, so this row gives MP.
        QTest::newRow("two words") << "maría pérez" << "MP";
        QTest::newRow("one word") << "Ana" << "A";
        // Only the first two words count, so the third name adds nothing.
        QTest::newRow("three words") << "José Luis Rodríguez" << "JL";
        // Leading, trailing and repeated spaces are ignored.
        QTest::newRow("spaces around") << "   ana   díaz  " << "AD";
        // Empty and blank names both fall back to a question mark.
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blank") << "   " << "?";
        // Punctuation at the start of a word is skipped and its first letter taken, so this row
        // gives H and Q.
        QTest::newRow("punctuation first") << "¡Hola! ¿qué?" << "HQ";
        QTest::newRow("only punctuation") << "-- ..." << "?";
        // The tags are read as ordinary characters, so the single word gives the first letter it
        // holds, b, upper-cased.
        QTest::newRow("markup is text") << "<b>x</b>" << "B";
        // A digit counts as an initial just as a letter does.
        QTest::newRow("digits") << "7 Hermanos" << "7H";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        // The static helper and the widget must agree on the initials.
        QCOMPARE(Avatar::initialsOf(name), initials);
        Avatar avatar(34, 12);
        avatar.setName(name);
        QCOMPARE(avatar.text(), initials);
        // The avatar must show the initials as plain text, so a name such as the markup row is
        // never rendered as HTML.
        QCOMPARE(avatar.textFormat(), Qt::PlainText);
    }

    // Texts from outside are never read as markup, whichever factory shows them.
    void plainText()
    {
        const QString data = QStringLiteral("<b>Pan</b> & <i>queso</i>");
        std::unique_ptr<QLabel> label(Kit::label(data, AppTheme::bodyLarge(), Tone::Title));
        std::unique_ptr<QLabel> elided(Kit::elidedLabel(data, AppTheme::bodyLarge(), Tone::Title));
        StatusBadge badge(data);
        // The badge is cast so that all three widgets share one loop, which relies on StatusBadge
        // being a QLabel.
        for (QLabel* l : {label.get(), elided.get(), static_cast<QLabel*>(&badge)})
            QCOMPARE(l->textFormat(), Qt::PlainText);
        // Only the plain label's text is compared; the elided label and the badge are checked for
        // their format only.
        QCOMPARE(label->text(), data);
    }

    // An amount field selects what it holds however it takes the focus, so what is typed
    // replaces it; the selection outlasts the first click only.
    void amountFieldSelectsOnFocus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("shown");  // after "7" is typed
        // Every way of gaining focus leaves 12.50 selected, so typing 7 replaces it; the prefix is
        // not part of text().
        QTest::newRow("a click") << "click" << "7";
        QTest::newRow("Tab") << "tab" << "7";
        QTest::newRow("Backtab") << "backtab" << "7";
        QTest::newRow("a shortcut") << "shortcut" << "7";
        // Focus given by the program still ends with everything selected after the first click.
        QTest::newRow("the program, then a click") << "program click" << "7";
        // The second click only places the caret at the end, so 7 is appended: 12.50 becomes
        // 12.507.
        QTest::newRow("a click, then a second click") << "click click" << "12.507";
        // End clears the selection the program gave and moves the caret to the end, and the later
        // click does not select again.
        QTest::newRow("the program, a key, then a click") << "program end click" << "12.507";
    }
    void amountFieldSelectsOnFocus()
    {
        QFETCH(QString, how);
        QFETCH(QString, shown);
        // The field sits between two others so that one Tab from before, or one Backtab from
        // after, lands on it.
        QWidget window;
        auto* col = new QVBoxLayout(&window);
        auto* before = new PrefixedLineEdit;
        before->setText(QStringLiteral("0.00"));
        auto* field = new PrefixedLineEdit;
        field->setPrefix(QStringLiteral("Bs. "));
        field->setText(QStringLiteral("12.50"));
        auto* after = new QLineEdit;
        col->addWidget(before);
        col->addWidget(field);
        col->addWidget(after);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Mouse and key events are sent to the window handle rather than to the widget.
        QWindow* w = window.windowHandle();
        (how == QLatin1String("backtab") ? after : before)->setFocus(Qt::OtherFocusReason);
        for (const QString& step : how.split(u' ')) {
            if (step == QLatin1String("click")) {
                // At the end of the text, where a click puts the caret.
                QTest::mouseClick(w, Qt::LeftButton, {}, field->mapTo(&window, QPoint(field->width() - 20, field->height() / 2)));
            } else if (step == QLatin1String("tab")) {
                QTest::keyClick(w, Qt::Key_Tab);
            } else if (step == QLatin1String("backtab")) {
                QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
            } else if (step == QLatin1String("shortcut")) {
                field->setFocus(Qt::ShortcutFocusReason);
            } else if (step == QLatin1String("program")) {
                field->setFocus(Qt::OtherFocusReason);
            } else if (step == QLatin1String("end")) {
                QTest::keyClick(w, Qt::Key_End);
            }
            // Each step must leave the field focused, or the typed 7 would go elsewhere and the
            // final comparison would mislead.
            QCOMPARE(QApplication::focusWidget(), field);
        }
        Typing::press(w, Qt::Key_7);
        QCOMPARE(field->text(), shown);
    }

    // The confirmation answers true only for its action; every other way out is false.
    void confirmation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("action") << "yes" << true;
        QTest::newRow("cancel") << "no" << false;
        QTest::newRow("escape") << "escape" << false;
        // Deleting the parent must end the question with false rather than leave the task waiting.
        QTest::newRow("parent goes away") << "parent" << false;
    }
    void confirmation()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        // The parent lives on the heap so that one row can delete it mid-question; in the other
        // rows the guard below frees it.
        auto* parent = new QWidget;
        parent->resize(800, 600);
        parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(parent));
        Confirmation question;
        question.name = QStringLiteral("borrarDialog");
        question.title = QStringLiteral("Eliminar producto");
        // The message holds markup, and the message label must still show it character for
        // character.
        question.message = QStringLiteral("¿Eliminar <b>Harina</b>?");
        question.actionText = QStringLiteral("Eliminar");
        question.destructive = true;
        std::optional<bool> result;
        // Named: the task reads the captures through the closure, which must outlive it.
        auto ask = [&]() -> QCoro::Task<void> { result = co_await confirm(parent, question); };
        // Calling the lambda starts the coroutine, which is expected to have created the dialog by
        // the time it suspends, since the dialog is looked up right away.
        auto task = ask();
        // The QPointer turns null once the dialog is destroyed, which the last check relies on.
        QPointer<QDialog> dialog = parent->findChild<QDialog*>(QStringLiteral("borrarDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmNo"))->text(), QStringLiteral("Cancelar"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(), question.message);
        // No answer may exist before the person acts.
        QVERIFY(!result);
        if (how == QLatin1String("yes"))
            dialog->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
        else if (how == QLatin1String("no"))
            dialog->findChild<QPushButton*>(QStringLiteral("confirmNo"))->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        // The guard turns null if the parent was deleted, so the final delete does nothing in that
        // row and frees the parent otherwise.
        QPointer<QWidget> guard(parent);
        if (how == QLatin1String("parent"))
            delete parent;
        // waitFor runs an event loop until the task ends, so the dialog can process the answer.
        QCoro::waitFor(std::move(task));
        QCOMPARE(result, std::optional<bool>(answer));
        // After answering, the dialog must be destroyed, not merely hidden.
        QTRY_VERIFY(!dialog);
        delete guard.data();
    }

    // Keys sent to the question's window. A destructive question answers Enter with its action
    // only once the person moved the focus to it; no question answers a scanner's Enter.
    void confirmationKeys_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("outcome");  // "yes", "no" or "open"
        // A destructive question answers false to Enter, and to keypad Enter, while the person has
        // not moved the focus.
        QTest::newRow("destructive, Enter") << true << "enter" << "no";
        QTest::newRow("destructive, keypad Enter") << true << "kpenter" << "no";
        // One Tab reaches the action, so Enter or Space then answers true; a second Tab moves away
        // again and keypad Enter answers false.
        QTest::newRow("destructive, Tab to the action, Enter") << true << "tab enter" << "yes";
        QTest::newRow("destructive, Tab to the action and back, keypad Enter") << true << "tab tab kpenter" << "no";
        QTest::newRow("destructive, Tab to the action, Space") << true << "tab space" << "yes";
        // A scan's Enter is ignored, so the question stays open and the test closes it with the
        // cancel button.
        QTest::newRow("destructive, a scan") << true << "scan" << "open";
        // A person's Enter after a scan is still honoured: false for a destructive question, true
        // for a plain one.
        QTest::newRow("destructive, a scan, then a person's Enter") << true << "scan enter" << "no";
        // A plain question answers Enter with its action straight away.
        QTest::newRow("plain, Enter") << false << "enter" << "yes";
        QTest::newRow("plain, a scan") << false << "scan" << "open";
        QTest::newRow("plain, a scan, then a person's Enter") << false << "scan enter" << "yes";
    }
    void confirmationKeys()
    {
        QFETCH(bool, destructive);
        QFETCH(QString, keys);
        QFETCH(QString, outcome);
        // The parent can live on the stack here, since no row deletes it.
        QWidget parent;
        parent.resize(800, 600);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        Confirmation question;
        question.name = QStringLiteral("preguntaDialog");
        question.title = QStringLiteral("¿Eliminar Producto?");
        question.message = QStringLiteral("¿Está seguro?");
        question.actionText = QStringLiteral("Eliminar");
        question.destructive = destructive;
        std::optional<bool> result;
        auto ask = [&]() -> QCoro::Task<void> { result = co_await confirm(&parent, question); };
        auto task = ask();
        QPointer<QDialog> dialog = parent.findChild<QDialog*>(QStringLiteral("preguntaDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QWindow* window = dialog->windowHandle();
        for (const QString& key : keys.split(u' ')) {
            if (key == QLatin1String("enter"))
                Typing::press(window, Qt::Key_Return);
            else if (key == QLatin1String("kpenter"))
                Typing::press(window, Qt::Key_Enter, Qt::KeypadModifier);
            else if (key == QLatin1String("tab"))
                Typing::press(window, Qt::Key_Tab);
            else if (key == QLatin1String("space"))
                Typing::press(window, Qt::Key_Space);
            else if (key == QLatin1String("scan"))
                Typing::scan(window, QStringLiteral("7591001234567"));
            // Lets the dialog handle the key, and possibly close, before the next key is sent.
            QCoreApplication::processEvents();
            // Once the question is answered, the remaining keys are not sent to a closed dialog.
            if (!dialog || !dialog->isVisible())
                break;
        }
        if (outcome == QLatin1String("open")) {
            // Waits so that a late answer would show, then checks that nothing answered and closes
            // the dialog so the task can end.
            QTest::qWait(100);
            QVERIFY(dialog && dialog->isVisible());
            QVERIFY(!result);
            dialog->findChild<QPushButton*>(QStringLiteral("confirmNo"))->click();
        }
        QCoro::waitFor(std::move(task));
        // Only rows marked yes expect true; open rows end as false through the cancel button.
        QCOMPARE(result, std::optional<bool>(outcome == QLatin1String("yes")));
        QTRY_VERIFY(!dialog);
    }
};

POS_UI_TEST_MAIN(WidgetKitTest)
#include "widget_kit_test.moc"
