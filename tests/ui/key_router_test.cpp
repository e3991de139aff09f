/*
 * Drives KeyRouter through a real, shown and active window: each test builds a Fixture, binds
 * actions or adds observers on its widgets, sends key events to the window handle and checks which
 * recorded actions ran and what text reached the fields. The nesting window, layout, pageA/pageB,
 * field decides which binding applies to the focused widget, and the tests expect the innermost
 * enabled one to win. Observers get every key together with a flag that tells whether a modal
 * dialog covers them, and they never stop the key. The last data-driven test sends timed key
 * streams through Typing to check how keys at a scanner's pace are told apart from a person's
 * typing.
 */
#include "core/log.h"
#include "support/typing.h"
#include "widgets/key_router.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <stdexcept>

namespace {
// A window with an outer "layout" widget holding two "pages", each with a field.
struct Fixture {
    // Held by value, so destroying the Fixture deletes every child widget, and with them any
    // binding or observer whose context is one of them.
    QWidget window;
    // Middle context: a binding here covers focus in either page's field, but not `outside`, which
    // is a sibling of this widget.
    QWidget* layout;
    QWidget* pageA;
    QWidget* pageB;
    QLineEdit* fieldA;
    QLineEdit* fieldB;
    QLineEdit* outside;
    // Names appended by record() actions in the order they ran; tests compare it with the expected
    // list.
    QStringList fired;

    // Showing the window and waiting until it is both exposed and active is needed before setFocus
    // takes effect and before keys sent to windowHandle() reach the focused widget. A failed
    // QVERIFY here records the failure and returns from the constructor early.
    Fixture()
    {
        auto* root = new QVBoxLayout(&window);
        layout = new QWidget(&window);
        root->addWidget(layout);
        auto* inner = new QVBoxLayout(layout);
        pageA = new QWidget(layout);
        pageB = new QWidget(layout);
        inner->addWidget(pageA);
        inner->addWidget(pageB);
        fieldA = new QLineEdit(pageA);
        fieldB = new QLineEdit(pageB);
        (new QVBoxLayout(pageA))->addWidget(fieldA);
        (new QVBoxLayout(pageB))->addWidget(fieldB);
        // Added to the root layout beside `layout`, so neither the layout binding nor a page
        // binding applies when it has focus.
        outside = new QLineEdit(&window);
        root->addWidget(outside);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Checks that focus really moved, because setFocus on a widget in an inactive window does not
    // change QApplication::focusWidget().
    void focus(QWidget* w)
    {
        w->setFocus();
        QCOMPARE(QApplication::focusWidget(), w);
    }
    // A person's key: apart from any key before it.
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { Typing::press(window.windowHandle(), key, mods); }
    // The action captures `this`, so it must not run after the Fixture is gone.
    std::function<void()> record(const QString& name)
    {
        return [this, name] { fired.append(name); };
    }
};
}  // namespace

class KeyRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void innermostBindingWins_data();
    void innermostBindingWins();
    void keysAreComparedExactly_data();
    void keysAreComparedExactly();
    void matchedKeysDoNotReachTheField();
    void disabledBindingFallsThrough();
    void nothingActsUnderModalDialog();
    void observersSeeKeysWithoutConsuming();
    void bindingEndsWithItsContext();
    void actionExceptionIsCaught();
    void bindingBeatsShortcut();
    void burstLeavesOnlyFieldsForCodes_data();
    void burstLeavesOnlyFieldsForCodes();
};

// fieldA sits inside pageA and layout, so pageA's inner binding wins; fieldB is only inside
// layout; `outside` is inside neither, so nothing runs.
void KeyRouterTest::innermostBindingWins_data()
{
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside page A") << "fieldA" << "pageA";
    QTest::newRow("inside page B") << "fieldB" << "layout";
    QTest::newRow("outside the layout") << "outside" << "";
}

void KeyRouterTest::innermostBindingWins()
{
    QFETCH(QString, focusOn);
    QFETCH(QString, expected);
    Fixture f;
    // layout is bound first and pageA second; the winner comes from nesting, not from the order of
    // the bind calls.
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F2), f.record("layout"));
    KeyRouter::bind(f.pageA, QKeyCombination(Qt::Key_F2), f.record("pageA"));
    QWidget* target = focusOn == "fieldA" ? f.fieldA : focusOn == "fieldB" ? f.fieldB : f.outside;
    f.focus(target);
    f.press(Qt::Key_F2);
    // An empty expected name means no action ran at all.
    QCOMPARE(f.fired, expected.isEmpty() ? QStringList() : QStringList{expected});
}

// Modifiers must match exactly: Keypad counts as a modifier, so Ctrl+keypad 1 misses Ctrl+1; an
// extra Shift misses, and so does Ctrl+Alt+A against the Ctrl+Shift+Alt+A binding.
void KeyRouterTest::keysAreComparedExactly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("fires");
    QTest::newRow("ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << true;
    QTest::newRow("ctrl+keypad 1") << int(Qt::Key_1) << int(Qt::ControlModifier | Qt::KeypadModifier) << false;
    QTest::newRow("plain 1") << int(Qt::Key_1) << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl+shift+1") << int(Qt::Key_1) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("ctrl+shift+alt+a") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << true;
    QTest::newRow("ctrl+alt+a") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::AltModifier) << false;
}

void KeyRouterTest::keysAreComparedExactly()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(bool, fires);
    Fixture f;
    // Both bindings record the same name, so fired.size() alone tells whether either matched.
    KeyRouter::bind(f.layout, QKeyCombination(Qt::ControlModifier, Qt::Key_1), f.record("hit"));
    KeyRouter::bind(f.layout, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_A), f.record("hit"));
    f.focus(f.fieldA);
    f.press(Qt::Key(key), Qt::KeyboardModifiers(mods));
    QCOMPARE(f.fired.size(), fires ? 1 : 0);
}

// A matched key is consumed: X runs its action and never reaches fieldA, while the unbound Y goes
// through as text, so the field reads "y" only.
void KeyRouterTest::matchedKeysDoNotReachTheField()
{
    Fixture f;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_X), f.record("x"));
    f.focus(f.fieldA);
    f.press(Qt::Key_X);
    f.press(Qt::Key_Y);
    QCOMPARE(f.fired, QStringList{"x"});
    QCOMPARE(f.fieldA->text(), QString("y"));
    // A held key repeats its action.
    QTest::simulateEvent(f.window.windowHandle(), true, Qt::Key_X, Qt::NoModifier, QString("x"), true);
    QCOMPARE(f.fired.size(), 2);
}

// The enable predicate is evaluated at each press, not at bind time: with pageOn false the first
// F3 falls through to layout, and after it turns true the second F3 runs pageA.
void KeyRouterTest::disabledBindingFallsThrough()
{
    Fixture f;
    bool pageOn = false;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F3), f.record("layout"));
    // The predicate captures pageOn by reference, so changing the local later changes the result.
    KeyRouter::bind(f.pageA, QKeyCombination(Qt::Key_F3), f.record("pageA"), [&] { return pageOn; });
    f.focus(f.fieldA);
    f.press(Qt::Key_F3);
    pageOn = true;
    f.press(Qt::Key_F3);
    QCOMPARE(f.fired, (QStringList{"layout", "pageA"}));
}

// While a modal dialog is open, the layout's F4 binding must not run, the dialog's field still
// gets its text, and the observer on the covered layout is told so with true for both keys. After
// the dialog is gone and the window is active again, F4 runs and the flag reads false.
void KeyRouterTest::nothingActsUnderModalDialog()
{
    Fixture f;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F4), f.record("layout"));
    QList<bool> covered;
    // Collects only the covered flag of each key the observer sees, in order.
    KeyRouter::observe(f.layout, [&](const QKeyEvent&, bool c) { covered.append(c); });
    f.focus(f.fieldA);
    auto* dialog = new QDialog(&f.window);
    auto* dialogField = new QLineEdit(dialog);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialogField->setFocus();
    // Keys go to the dialog's own window, not the Fixture window beneath it.
    Typing::press(dialog->windowHandle(), Qt::Key_F4);
    Typing::press(dialog->windowHandle(), Qt::Key_Q);
    QVERIFY(f.fired.isEmpty());
    QCOMPARE(dialogField->text(), QString("q"));
    QCOMPARE(covered, (QList<bool>{true, true}));
    dialog->close();
    // The dialog is parented to the window, so the explicit delete removes it before the window is
    // reactivated.
    delete dialog;
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.focus(f.fieldA);
    f.press(Qt::Key_F4);
    QCOMPARE(f.fired, QStringList{"layout"});
    QCOMPARE(covered.last(), false);
}

// The observer is on pageB while focus is in pageA's field, so the test expects observers to see
// keys regardless of where focus is, including F5, which the layout binding consumes.
void KeyRouterTest::observersSeeKeysWithoutConsuming()
{
    Fixture f;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F5), f.record("layout"));
    QStringList seen;
    // Keys without text, such as F5, are recorded as their key code in base 16, matching
    // QString::number(Qt::Key_F5, 16) in the expected list.
    KeyRouter::observe(f.pageB, [&](const QKeyEvent& e, bool) { seen.append(e.text().isEmpty() ? QString::number(e.key(), 16) : e.text()); });
    f.focus(f.fieldA);
    f.press(Qt::Key_F5);
    Typing::type(f.window.windowHandle(), QStringLiteral("ab1"));
    QCOMPARE(f.fired, QStringList{"layout"});
    QCOMPARE(f.fieldA->text(), QString("ab1"));
    QCOMPARE(seen, (QStringList{QString::number(Qt::Key_F5, 16), "a", "b", "1"}));
}

// Deleting a context widget ends its bindings and observers: after pageA is gone, its F6 binding
// and its observer are silent. A binding object returned by bind() can also be deleted directly to
// end it.
void KeyRouterTest::bindingEndsWithItsContext()
{
    Fixture f;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F6), f.record("layout"));
    KeyRouter::bind(f.pageA, QKeyCombination(Qt::Key_F6), f.record("pageA"));
    int observed = 0;
    KeyRouter::observe(f.pageA, [&](const QKeyEvent&, bool) { ++observed; });
    // Focus sits in pageB's field, so deleting pageA does not destroy the focused widget.
    f.focus(f.fieldB);
    delete f.pageA;
    f.press(Qt::Key_F6);
    QCOMPARE(f.fired, QStringList{"layout"});
    // Observers otherwise see keys regardless of focus, so zero here shows the pageA observer
    // ended with pageA.
    QCOMPARE(observed, 0);
    KeyBinding* b = KeyRouter::bind(f.pageB, QKeyCombination(Qt::Key_F6), f.record("pageB"));
    // match() returns the binding that would run for the window's current focus; pageB's new
    // binding is now the innermost for fieldB.
    QCOMPARE(KeyRouter::match(f.window.windowHandle(), QKeyCombination(Qt::Key_F6)), b);
    delete b;
    // With pageB's binding deleted, the layout's binding is the match again, checked through its
    // context().
    QCOMPARE(KeyRouter::match(f.window.windowHandle(), QKeyCombination(Qt::Key_F6))->context(), f.layout);
}

// An action that throws must not break routing: the exception text reaches the log captured by
// LogCapture, and the next unbound key still types into the field.
void KeyRouterTest::actionExceptionIsCaught()
{
    Fixture f;
    LogCapture log;
    KeyRouter::bind(f.layout, QKeyCombination(Qt::Key_F8), [] { throw std::runtime_error("boom"); });
    f.focus(f.fieldA);
    f.press(Qt::Key_F8);
    f.press(Qt::Key_Z);
    QVERIFY(log.contains("boom"));
    QCOMPARE(f.fieldA->text(), QString("z"));
}

void KeyRouterTest::bindingBeatsShortcut()
{
    // The binding accepts the ShortcutOverride, so a QShortcut elsewhere in the window stays quiet.
    Fixture f;
    // Parented to the window with Qt's default window-wide shortcut context, so it could fire
    // whatever widget has focus.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F9), &f.window);
    QSignalSpy activated(shortcut, &QShortcut::activated);
    KeyRouter::bind(f.pageA, QKeyCombination(Qt::Key_F9), f.record("pageA"));
    f.focus(f.fieldA);
    f.press(Qt::Key_F9);
    QCOMPARE(f.fired, QStringList{"pageA"});
    QCOMPARE(activated.count(), 0);
    f.focus(f.fieldB);
    f.press(Qt::Key_F9);
    // fieldB is outside pageA, so no binding matches and the QShortcut activates once.
    QCOMPARE(activated.count(), 1);
}

// A person types into a field, then keys come at a scanner's pace (a scan with Enter, or keys
// without one) or at a person's, then the person goes on. Keys are told apart by when they were
// typed: the event loop may get to them late. Keys at a scanner's pace, however few, leave a
// field where a code does not belong as it read before them, cursor and selection included, and
// their Enter presses nothing; a field for codes reads the code alone; a person's keys stay,
// however fast. Observers see every key.
void KeyRouterTest::burstLeavesOnlyFieldsForCodes_data()
{
    QTest::addColumn<QString>("field");     // line, plain, code, dialog, dialog scan field, dialog button
    QTest::addColumn<QString>("typed");     // a person's keys before; "^" is Home, "*" selects all
    QTest::addColumn<QString>("keys");      // see keys() in the test
    QTest::addColumn<QString>("after");     // a person's keys after them
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("enters");        // Enters the field got, clicks the button got
    // The same code and its first six characters are rebuilt in the test to form the expected
    // text.
    const QString code = QStringLiteral("7592303163634");
    const QString part = code.left(6);
    QTest::newRow("amount field, scan at 4 ms") << "line" << "50" << "scan" << "" << "50" << 0;
    QTest::newRow("amount field, scan at 10 ms") << "line" << "50" << "scan at 10 ms" << "" << "50" << 0;
    QTest::newRow("amount field, more typed after") << "line" << "50" << "scan" << "5" << "505" << 0;
    QTest::newRow("amount field, loop stalls before the scan's last 2 keys") << "line" << "50" << "scan, stall" << "" << "50" << 0;
    QTest::newRow("amount field, loop stalls after the scan's first key") << "line" << "50" << "scan, stall after 1" << "" << "50" << 0;
    QTest::newRow("amount field, keys without Enter") << "line" << "50" << "no Enter" << "" << "50" << 0;
    QTest::newRow("amount field, two keys at a scanner's pace") << "line" << "50" << "two keys" << "" << "50" << 0;
    // A person's keys stay, so the field gains the six characters and the Enter typed after them
    // triggers returnPressed once.
    QTest::newRow("amount field, a person at 50 ms") << "line" << "50" << "person at 50 ms" << "" << "50" + part << 1;
    QTest::newRow("amount field, a person at 150 ms") << "line" << "50" << "person at 150 ms" << "" << "50" + part << 1;
    QTest::newRow("amount field, a person at 50 ms handled in a bunch") << "line" << "50" << "person in a bunch" << "" << "50" + part << 1;
    // "*" selects all of "0.00"; the scan leaves that selection, so the typed "7" replaces it and
    // the field reads "7".
    QTest::newRow("selected text stays selected") << "line" << "0.00*" << "scan" << "7" << "7" << 0;
    // "^" puts the cursor at the start of "1222"; after the scan the cursor is still there, so
    // "V-20" lands in front: "V-201222".
    QTest::newRow("cursor stays where it was") << "line" << "1222^" << "scan" << "V-20" << "V-201222" << 0;
    QTest::newRow("a field of several lines") << "plain" << "nota" << "scan" << "s" << "notas" << 0;
    // The field marked by takeScannedCodes ends with the code alone, replacing the "50" typed
    // before it.
    QTest::newRow("a field for codes reads the code alone") << "code" << "50" << "scan" << "" << code << 0;
    QTest::newRow("a field for codes, loop stalls inside the scan") << "code" << "50" << "scan, stall" << "" << code << 0;
    QTest::newRow("a field for codes keeps a person's typing") << "code" << "50" << "person at 50 ms" << "" << "50" + part << 1;
    QTest::newRow("a dialog's field") << "dialog" << "50" << "scan" << "" << "50" << 0;
    QTest::newRow("a dialog's field, loop stalls inside the scan") << "dialog" << "50" << "scan, stall" << "" << "50" << 0;
    // With takeScannerEnter, the scan's Enter reaches the field, so the code stands in it and
    // returnPressed fires once.
    QTest::newRow("a dialog's field for scans") << "dialog scan field" << "" << "scan" << "" << code << 1;
    QTest::newRow("a dialog's field for scans, over its text") << "dialog scan field" << "12" << "scan" << "" << code << 1;
    // A scan's Enter must not click a focused button, while a person's Enter clicks it once.
    QTest::newRow("a dialog's focused button, scan") << "dialog button" << "" << "scan" << "" << "" << 0;
    QTest::newRow("a dialog's focused button, loop stalls inside the scan") << "dialog button" << "" << "scan, stall" << "" << "" << 0;
    QTest::newRow("a dialog's focused button, a person's keys and Enter") << "dialog button" << "" << "person at 50 ms" << "" << "" << 1;
}

void KeyRouterTest::burstLeavesOnlyFieldsForCodes()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    QFETCH(int, enters);
    const QString code = QStringLiteral("7592303163634");
    const QString part = code.left(6);
    Fixture f;
    QString observed;
    // Observes the whole window; Return is recorded as a newline so that observed can be searched
    // for code plus "\n". Keys sent to a dialog over the window are expected here too.
    KeyRouter::observe(&f.window, [&](const QKeyEvent& e, bool) { observed += e.key() == Qt::Key_Return ? QStringLiteral("\n") : e.text(); });
    QWindow* window = f.window.windowHandle();
    QWidget* target = f.fieldA;
    // Declared after f, so it is destroyed before the Fixture window that parents it.
    std::unique_ptr<QDialog> dialog;
    // Counts returnPressed from a line-edit target or clicks of the dialog button; compared with
    // the enters column.
    int returns = 0;
    if (field == "plain") {
        target = new QPlainTextEdit(&f.window);
        f.window.layout()->addWidget(target);
        target->show();
    } else if (field == "code") {
        // Marks fieldA as a field for codes, which the test expects to end holding the code alone.
        KeyRouter::takeScannedCodes(f.fieldA);
    } else if (field.startsWith("dialog")) {
        dialog = std::make_unique<QDialog>(&f.window);
        auto* col = new QVBoxLayout(dialog.get());
        if (field == "dialog button") {
            auto* button = new QPushButton(QStringLiteral("Aceptar"), dialog.get());
            connect(button, &QPushButton::clicked, [&] { ++returns; });
            target = button;
        } else {
            target = new QLineEdit(dialog.get());
        }
        col->addWidget(target);
        if (field == "dialog scan field")
            KeyRouter::takeScannerEnter(target);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // From here on every key goes to the dialog's window.
        window = dialog->windowHandle();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        connect(edit, &QLineEdit::returnPressed, [&] { ++returns; });
    f.focus(target);
    // Reads the target's text; a button has none, so its rows expect an empty string.
    const auto text = [target] {
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            return edit->text();
        auto* plain = qobject_cast<QPlainTextEdit*>(target);
        return plain ? plain->toPlainText() : QString();
    };
    for (QChar c : typed) {
        if (c == u'^')
            Typing::press(window, Qt::Key_Home);
        else if (c == u'*')
            Typing::press(window, Qt::Key_A, Qt::ControlModifier);
        else
            Typing::type(window, QString(c));
    }
    // Snapshot after the person's keys, including the effect of Home or select-all, so it is the
    // state a burst must restore.
    const QString before = text();
    QTest::qWait(250);  // no scanner comes right after a person's key
    // Person rows keep their keys, so the before-and-after check below is skipped for them.
    const bool byPerson = keys.startsWith("person");
    if (keys == "scan") {
        Typing::scan(window, code);
    } else if (keys == "scan at 10 ms") {
        Typing::scan(window, code, 10);
    } else if (keys == "scan, stall") {
        // The stall of 150 ms comes at index code.size() - 2, that is 13 - 2 = 11, before the last
        // two keys, as the row name says.
        Typing::scan(window, code, Typing::kScannerGapMs, int(code.size()) - 2, 150);
    } else if (keys == "scan, stall after 1") {
        Typing::scan(window, code, Typing::kScannerGapMs, 1, 150);
    } else if (keys == "no Enter" || keys == "two keys") {
        const QString sent = keys == "two keys" ? code.left(2) : part;
        // Characters get explicit timestamps: the first 250 ms after the previous key, each next
        // one a scanner's gap later, and no Enter is sent.
        for (qsizetype i = 0; i < sent.size(); ++i)
            Typing::sendCharacter(window, sent.at(i), i == 0 ? Typing::firstStamp(250) : Typing::nextStamp(Typing::kScannerGapMs));
    } else if (keys == "person in a bunch") {
        // Keys stamped 50 ms apart but handed over together, so only the stamps, not their
        // arrival, show a person's pace.
        Typing::typeInOneBunch(window, part + u'\n', 50);
    } else {
        // The remaining rows type the six characters and an Enter at a person's pace of 50 or 150
        // ms.
        Typing::type(window, part + u'\n', keys == "person at 50 ms" ? 50 : 150);
    }
    QTest::qWait(150);  // past a burst's idle time
    const bool takesCodes = field == "code" || field == "dialog scan field";
    // A field that takes no codes must already read as before, ahead of the keys typed after the
    // burst.
    if (!byPerson && !takesCodes)
        QCOMPARE(text(), before);
    Typing::type(window, after);
    QCOMPARE(text(), expected);
    QCOMPARE(returns, enters);
    // Scan rows send the code and an Enter, "two keys" its first two characters, the rest its
    // first six; the observer must have seen them even where the field dropped them.
    const QString sentKeys = keys.startsWith("scan") ? code + u'\n' : keys == "two keys" ? code.left(2) : part;
    QVERIFY2(observed.contains(sentKeys), qPrintable(observed));
}

QTEST_MAIN(KeyRouterTest)
#include "key_router_test.moc"
