#include "core/barcode_scanner_controller.h"
#include "support/typing.h"
#include "support/ui_test_main.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/key_router.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {
// A window with the page nested two levels down and a field inside the page; the listener on the
// page. Keys carry the stamps the test gives them; the listener's clock, which the test moves,
// is the time they are handled. The field takes codes, so it shows every key the listener let
// through.
struct Fixture {
    QWidget window;
    QWidget* page = nullptr;
    QLineEdit* field = nullptr;
    qint64 nowMicros = 0;
    quint64 stampMs = 1000;
    bool enabled = true;
    QStringList codes;
    BarcodeScannerListener* listener = nullptr;

    Fixture()
    {
        auto* outer = new QVBoxLayout(&window);
        auto* middle = new QWidget;
        outer->addWidget(middle);
        auto* inner = new QVBoxLayout(middle);
        page = new QWidget;
        inner->addWidget(page);
        auto* pageLayout = new QVBoxLayout(page);
        auto* box = new QWidget;
        pageLayout->addWidget(box);
        auto* boxLayout = new QVBoxLayout(box);
        field = new QLineEdit;
        KeyRouter::takeScannedCodes(field);
        boxLayout->addWidget(field);
        listener = new BarcodeScannerListener(
            page, [this](const QString& code) { codes << code; }, [this] { return enabled; }, [this] { return nowMicros; });
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }

    // One key typed gapMs after the one before and handled handledMs after it.
    void key(QChar c, int gapMs, double handledMs, QWindow* target = nullptr)
    {
        stampMs += quint64(gapMs);
        nowMicros += qint64(handledMs * 1000.0);
        Typing::sendCharacter(target ? target : window.windowHandle(), c, stampMs);
    }
    // Types text at 10 ms a key on the window, as a wedge scanner does.
    void type(const QString& text, QWindow* target = nullptr)
    {
        for (QChar c : text)
            key(c, 10, 10, target);
    }
    void enter(QWindow* target = nullptr) { key(u'\n', 10, 10, target); }
};
}  // namespace

class BarcodeScannerListenerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneKeyPressGivesOneCharacter()
    {
        Fixture f;
        f.type(QStringLiteral("7591001234567"));
        f.enter();
        QCOMPARE(f.codes, QStringList{QStringLiteral("7591001234567")});
        QVERIFY(f.listener->isScanEnter());
        // Nothing consumed: the focused field got every key once.
        QCOMPARE(f.field->text(), QStringLiteral("7591001234567"));
        QTest::qWait(150);
        QCOMPARE(f.codes.size(), 1);
    }

    void burstWithoutEnterEndsOnTheIdleTimer()
    {
        Fixture f;
        f.type(QStringLiteral("ABC123"));
        QVERIFY(f.codes.isEmpty());
        QTRY_COMPARE(f.codes, QStringList{QStringLiteral("ABC123")});
        f.enter();  // long after on the real timer, but within 200 ms on the test clock
        QCOMPARE(f.codes.size(), 1);
        QVERIFY(f.listener->isScanEnter());
        f.key(u'\n', 1000, 1000);
        QVERIFY(!f.listener->isScanEnter());
    }

    void humanTypingGivesNoCode()
    {
        Fixture f;
        for (QChar c : QStringLiteral("hola")) {
            f.key(c, 150, 150);
            QTest::qWait(100);
        }
        f.key(u'\n', 150, 150);
        QVERIFY(f.codes.isEmpty());
        QVERIFY(!f.listener->isScanEnter());
        QCOMPARE(f.field->text(), QStringLiteral("hola"));
    }

    void disabledListenerTakesNothing()
    {
        Fixture f;
        f.enabled = false;
        f.type(QStringLiteral("12345"));
        f.enter();
        BarcodeScannerController::emit(QStringLiteral("999"));
        QTest::qWait(150);
        QVERIFY(f.codes.isEmpty());
        // Enabled again mid-burst: the earlier keys were reset.
        f.type(QStringLiteral("12"));
        f.enabled = true;
        f.type(QStringLiteral("3"));
        f.enter();
        QVERIFY(f.codes.isEmpty());
    }

    void dialogOverThePageResetsKeysButRelaysCodes()
    {
        Fixture f;
        f.type(QStringLiteral("12"));
        auto* dialog = new QDialog(&f.window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* dialogField = new QLineEdit(dialog);
        KeyRouter::takeScannedCodes(dialogField);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialogField->setFocus();
        f.type(QStringLiteral("34567"), dialog->windowHandle());
        f.enter(dialog->windowHandle());
        QCOMPARE(dialogField->text(), QStringLiteral("34567"));
        BarcodeScannerController::emit(QStringLiteral("555"));
        QTRY_COMPARE(f.codes, QStringList{QStringLiteral("555")});
        dialog->close();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        f.type(QStringLiteral("890"));
        f.enter();
        QCOMPARE(f.codes, (QStringList{QStringLiteral("555"), QStringLiteral("890")}));
    }

    // A burst waiting for its idle timer is dropped when the page stops taking scans before the
    // timer fires; a burst after the page is back is delivered.
    void pendingBurstIsResetWhenThePageStopsTakingScans_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("disabled") << "disabled";
        QTest::newRow("a dialog covers the page") << "dialog";
        QTest::newRow("the page is hidden") << "hidden";
        QTest::newRow("nothing changes") << "";
    }
    void pendingBurstIsResetWhenThePageStopsTakingScans()
    {
        QFETCH(QString, change);
        Fixture f;
        f.type(QStringLiteral("7591001"));
        QPointer<QDialog> dialog;
        if (change == QLatin1String("disabled")) {
            f.enabled = false;
        } else if (change == QLatin1String("dialog")) {
            dialog = new QDialog(&f.window);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->open();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        } else if (change == QLatin1String("hidden")) {
            f.page->hide();
        }
        QTest::qWait(200);
        QCOMPARE(f.codes, change.isEmpty() ? QStringList{QStringLiteral("7591001")} : QStringList{});
        f.enabled = true;
        delete dialog.data();
        f.page->show();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.codes.clear();
        f.key(u'7', 1000, 1000);
        f.type(QStringLiteral("591002"));
        QTRY_COMPARE(f.codes, QStringList{QStringLiteral("7591002")});
    }

    // Keys are timed when they were typed (their stamps), not when they are handled: a loop that
    // gets to them late, in a bunch or after a stall, neither splits a scan nor joins a person's
    // keys into one. Steps are "key/typed/handled": the key (E is Enter), ms after the key before
    // as stamped ("-" for no stamp) and as handled.
    void keysAreTimedWhenTyped_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("codes");
        const auto keys = [](const QString& text, const QString& typed, const QString& handled, int stallAt = -1) {
            QStringList steps;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QString key = text.at(i) == u'\n' ? QStringLiteral("E") : QString(text.at(i));
                steps << key + u'/' + typed + u'/' + (i == stallAt ? QStringLiteral("250") : handled);
            }
            return steps.join(u' ');
        };
        const QString code = QStringLiteral("7591001234567");
        QTest::newRow("a scan handled on time") << keys(code + u'\n', "4", "4") << QStringList{code};
        QTest::newRow("a scan handled with a stall inside") << keys(code + u'\n', "4", "0", 9) << QStringList{code};
        QTest::newRow("a scan handled 250 ms late, Enter at once") << keys(code + u'\n', "4", "0", 13) << QStringList{code};
        QTest::newRow("a person at 150 ms, handled in one bunch") << keys("hola\n", "150", "0") << QStringList{};
        QTest::newRow("a person at 90 ms, handled in one bunch") << keys("hola\n", "90", "0") << QStringList{};
        QTest::newRow("a person at 50 ms is a burst by the 80 ms rules") << keys("hola\n", "50", "0") << QStringList{"hola"};
        QTest::newRow("keys without stamps: the clock") << keys(code + u'\n', "-", "4") << QStringList{code};
        QTest::newRow("keys without stamps, 150 ms apart") << keys("hola\n", "-", "150") << QStringList{};
    }
    void keysAreTimedWhenTyped()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, codes);
        Fixture f;
        for (const QString& step : steps.split(u' ')) {
            const QStringList parts = step.split(u'/');
            const QChar c = parts[0] == QLatin1String("E") ? QChar(u'\n') : parts[0].at(0);
            f.nowMicros += qint64(parts[2].toDouble() * 1000.0);
            quint64 stamp = 0;
            if (parts[1] != QLatin1String("-"))
                stamp = f.stampMs += parts[1].toULongLong();
            Typing::sendCharacter(f.window.windowHandle(), c, stamp);
        }
        QCOMPARE(f.codes, codes);
        QTest::qWait(150);
        QCOMPARE(f.codes, codes);
    }

    // A destroyed listener takes no more keys (its page lives on).
    void destroyedListenerTakesNoKeys()
    {
        Fixture f;
        f.type(QStringLiteral("12"));
        delete f.listener;
        f.listener = nullptr;
        f.type(QStringLiteral("34567"));
        f.enter();
        f.type(QStringLiteral("89012"));
        QTest::qWait(150);
        QVERIFY(f.codes.isEmpty());
        // Nothing consumed; the field takes codes, so the last scan replaced the text before it.
        QCOMPARE(f.field->text(), QStringLiteral("89012"));
    }

    void relayedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("delivered");
        QTest::newRow("trimmed") << QStringLiteral("  7591001 ") << QStringList{QStringLiteral("7591001")};
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("control message") << QStringLiteral("__TUNNEL_URL__:https://abc.example") << QStringList{};
        QTest::newRow("one character") << QStringLiteral("7") << QStringList{QStringLiteral("7")};
        QTest::newRow("prefix not at the start") << QStringLiteral("x__TUNNEL_URL__:") << QStringList{QStringLiteral("x__TUNNEL_URL__:")};
    }

    void relayedTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, delivered);
        Fixture f;
        BarcodeScannerController::emit(text);
        QVERIFY(f.codes.isEmpty());  // never before emit returns
        QTest::qWait(20);
        QCOMPARE(f.codes, delivered);
    }

    void channelDeliversToSubscribersOfTheMomentOnly()
    {
        QObject owner;
        QStringList early, late, gone;
        BarcodeScannerController::subscribe(&owner, [&](const QString& t) { early << t; });
        auto* goneSub = BarcodeScannerController::subscribe(&owner, [&](const QString& t) { gone << t; });
        BarcodeScannerController::emit(QStringLiteral("A1"));
        BarcodeScannerController::subscribe(&owner, [&](const QString& t) { late << t; });
        delete goneSub;
        QTest::qWait(20);
        QCOMPARE(early, QStringList{QStringLiteral("A1")});
        QVERIFY(late.isEmpty());
        QVERIFY(gone.isEmpty());
        BarcodeScannerController::emit(QStringLiteral("B2"));
        QTest::qWait(20);
        QCOMPARE(late, QStringList{QStringLiteral("B2")});
    }
};

POS_UI_TEST_MAIN(BarcodeScannerListenerTest)
#include "barcode_scanner_listener_test.moc"
