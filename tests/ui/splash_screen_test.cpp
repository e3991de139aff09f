/*
 * Tests the splash's startup sequence against FakeShellServices. Each pause blocks until
 * release(), which advances the test clock by that pause and resumes the sequence. This lets one
 * log of status texts, pauses and service calls be compared line by line with an expected list.
 * The data rows vary the LAN mode, the stored tenant and the time the store takes to open. Other
 * tests check that a failing step stops with an error and no navigation, that deleting the splash
 * mid-sequence makes no further calls, and that the content fades in.
 */
#include "core/preferences.h"
#include "screens/shell/splash_screen.h"
#include "shell_fakes.h"
#include "support/test_env.h"

#include <QPointer>
#include <QtTest>

namespace {
// Runs the sequence to its end, releasing each pause; returns the interleaved record.
QStringList runSequence(FakeShellServices& fake, SplashScreen& splash, int& navigations)
{
    QStringList record;
    // Status changes go into the fake's own log so they interleave with its pause and service
    // entries in call order.
    QObject::connect(&splash, &SplashScreen::statusChanged, &splash, [&](const QString& s) { fake.log << "status " + s; });
    // release() returns false once no pause is pending, meaning the sequence has ended or stopped;
    // the guard caps the loop at 20 rounds.
    for (int guard = 0; guard < 20 && fake.release(); ++guard) {
    }
    record = fake.log;
    // The navigation callback runs after the last pause, so its entry goes at the end.
    if (navigations)
        record << QStringLiteral("navigate");
    return record;
}
}  // namespace

class SplashScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sequence_data();
    void sequence();
    void failureIsFinal();
    void closingDuringTheSequenceTouchesNothing();
    void contentFadesIn();
};

void SplashScreenTest::sequence_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<int>("storeMs");
    QTest::addColumn<QStringList>("expected");

    // The first two pauses total 700 ms, and each of the red local and cloud steps adds 300 ms.
    const QStringList head = {"status Cargando configuración...", "delay 400", "status Conectando base de datos...", "delay 300"};
    const QStringList lan = {"status Configurando red local...", "delay 300", "lanMode"};
    const QStringList cloud = {"status Sincronizando con Cloudflare...", "delay 300", "initSync"};
    const QStringList tail = {"status ¡Listo!", "delay 200", "navigate"};

    // Standalone pauses add up to 400+300+300+300 = 1300 ms, so a final 900 ms pause brings the
    // total to 2200 ms.
    QTest::newRow("standalone, no tenant: waits the rest of 2.2 s")
        << int(LanMode::Standalone) << QString() << 0
        << head + QStringList{"initDatabase (none)"} + lan + cloud + QStringList{"delay 900"} + tail;
    QTest::newRow("stored tenant is opened")
        << int(LanMode::Standalone) << "bodega_1" << 0
        << head + QStringList{"initDatabase bodega_1"} + lan + cloud + QStringList{"delay 900"} + tail;
    QTest::newRow("server starts the LAN server before the cloud step")
        << int(LanMode::Server) << QString() << 0
        << head + QStringList{"initDatabase (none)"} + lan + QStringList{"startLocalServer"} + cloud + QStringList{"delay 900"} + tail;
    // Client mode skips the cloud step: 400+300+300 = 1000 ms, so the final pause grows to 1200
    // ms.
    QTest::newRow("client skips the cloud step, still 2.2 s")
        << int(LanMode::Client) << QString() << 0
        << head + QStringList{"initDatabase (none)"} + lan + QStringList{"delay 1200"} + tail;
    // A store taking 2500 ms brings the total to 3800 ms, already past 2200 ms, so no top-up pause
    // is added.
    QTest::newRow("slow store adds no wait")
        << int(LanMode::Standalone) << QString() << 2500
        << head + QStringList{"initDatabase (none)"} + lan + cloud + tail;
    // 1300 ms of pauses plus 899 ms for the store makes 2199 ms, so a 1 ms pause is left.
    QTest::newRow("store just under the minimum")
        << int(LanMode::Standalone) << QString() << 899
        << head + QStringList{"initDatabase (none)"} + lan + cloud + QStringList{"delay 1"} + tail;
}

void SplashScreenTest::sequence()
{
    QFETCH(int, mode);
    QFETCH(QString, tenant);
    QFETCH(int, storeMs);
    QFETCH(QStringList, expected);
    TestEnv env;
    // A fixed start time means the elapsed time the splash measures comes only from advanceForTest
    // calls.
    Clock::setNowForTest(1'700'000'000'000'000);
    // With no stored tenant, the fake logs the store call as "initDatabase (none)".
    if (!tenant.isEmpty())
        Preferences::instance().setString("tenant_id", tenant);
    FakeShellServices fake;
    fake.mode = LanMode(mode);
    fake.storeMs = storeMs;
    int navigations = 0;
    SplashScreen splash(fake, [&] { ++navigations; });
    // The first status is set in the constructor, before runSequence connects to statusChanged, so
    // it is added by hand.
    fake.log.prepend("status " + splash.statusText());
    QStringList record = runSequence(fake, splash, navigations);
    QCOMPARE(record, expected);
    QCOMPARE(navigations, 1);
    QCOMPARE(splash.statusText(), QString("¡Listo!"));
    QVERIFY(!splash.isProgressVisible());
}

void SplashScreenTest::failureIsFinal()
{
    struct Case {
        const char* step;
        LanMode mode;
        const char* text;
    };
    // The fake throws at the named step, and the status should be "Error al iniciar: " followed by
    // that message; the "lan" case needs Server mode to reach startLocalServer.
    const Case cases[] = {
        {"db", LanMode::Standalone, "Error al iniciar: no se pudo abrir el almacén"},
        {"mode", LanMode::Standalone, "Error al iniciar: preferencias ilegibles"},
        {"lan", LanMode::Server, "Error al iniciar: puerto 8080 en uso"},
        {"sync", LanMode::Standalone, "Error al iniciar: sync roto"},
    };
    for (const Case& c : cases) {
        TestEnv env;
        FakeShellServices fake;
        fake.failStep = c.step;
        fake.mode = c.mode;
        int navigations = 0;
        SplashScreen splash(fake, [&] { ++navigations; });
        while (fake.release()) {
        }
        QCOMPARE(splash.statusText(), QString::fromUtf8(c.text));
        QVERIFY2(splash.isProgressVisible(), c.step);
        QCOMPARE(navigations, 0);
        // The 200 ms pause comes just before navigation, so its absence shows the final step never
        // began.
        QVERIFY(!fake.log.contains("delay 200"));
        // A failure before the cloud step must keep initSync from running.
        if (QByteArray(c.step) != "sync")
            QVERIFY(!fake.log.contains("initSync"));
    }
}

void SplashScreenTest::closingDuringTheSequenceTouchesNothing()
{
    TestEnv env;
    FakeShellServices fake;
    int navigations = 0;
    auto* splash = new SplashScreen(fake, [&] { ++navigations; });
    QVERIFY(fake.release());  // 400 ms pause over, now in the 300 ms pause before the store
    // The splash is deleted while the 300 ms pause before the store step is pending.
    delete splash;
    // Releasing the remaining pauses must not resume the deleted splash into the store step or
    // into navigation.
    while (fake.release()) {
    }
    QCOMPARE(navigations, 0);
    QVERIFY(!fake.log.join(' ').contains("initDatabase"));
}

void SplashScreenTest::contentFadesIn()
{
    TestEnv env;
    FakeShellServices fake;
    SplashScreen splash(fake, [] {});
    splash.show();
    // Right after show(), the opacity is still 0 while the first status is already set.
    QCOMPARE(splash.targetOpacity(), 0.0);
    QCOMPARE(splash.statusText(), QString("Cargando configuración..."));
    QTRY_COMPARE(splash.targetOpacity(), 1.0);
}

QTEST_MAIN(SplashScreenTest)
#include "splash_screen_test.moc"
