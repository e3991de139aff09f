#include "core/barcode_scanner_controller.h"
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
// page, on a clock the test moves. The field takes codes, so it shows every key the listener let
// through.
struct Fixture {
    QWidget window;
    QWidget* page = nullptr;
    QLineEdit* field = nullptr;
    qint64 nowMicros = 0;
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

    // Types text at 10 ms a key on the window, as a wedge scanner does.
    void type(const QString& text, QWindow* target = nullptr)
    {
        for (QChar c : text) {
            nowMicros += 10'000;
            QTest::keyClick(target ? target : window.windowHandle(), c.toLatin1());
        }
    }
    void enter(QWindow* target = nullptr)
    {
        nowMicros += 10'000;
        QTest::keyClick(target ? target : window.windowHandle(), Qt::Key_Return);
    }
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
        f.nowMicros += 1'000'000;
        f.enter();
        QVERIFY(!f.listener->isScanEnter());
    }

    void humanTypingGivesNoCode()
    {
        Fixture f;
        for (QChar c : QStringLiteral("hola")) {
            f.nowMicros += 150'000;
            QTest::keyClick(f.window.windowHandle(), c.toLatin1());
            QTest::qWait(100);
        }
        f.enter();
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
        f.nowMicros += 1'000'000;
        f.type(QStringLiteral("7591002"));
        QTRY_COMPARE(f.codes, QStringList{QStringLiteral("7591002")});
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
        QCOMPARE(f.field->text(), QStringLiteral("123456789012"));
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
