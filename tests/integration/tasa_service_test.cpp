/*
 * Integration tests for TasaService, which keeps the exchange rate. Each test gets a fresh TestEnv
 * and a local StubHttpServer, points InstallSettings at that server, and sets a test clock in
 * Caracas wall time before calling the service. Data-driven tables check when a fetch is due, how
 * each reply shape or transport failure maps to the returned TasaFetchResult, the stored
 * preferences, the notifier value and the log lines, and which Spanish reason a failure reports.
 * Other tests cover retry spacing, connect and exchange timeouts, unwritable preferences and the
 * periodic timer. cleanup stops the timer and restores the check interval, exchange timeout,
 * install settings and TZ so one test does not leak into the next.
 */
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/tasa_service.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <ctime>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Service name written into the install settings; it reappears inside the success and error log
// lines, so both must agree.
const QString kName = QStringLiteral("StubTasa");
// Request target the stub server must see for every rate fetch.
const QString kPath = QStringLiteral("/v1/dolares/oficial");
// Durations in milliseconds, matching the stamps this file stores and compares.
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;

// A Caracas wall-clock moment (UTC-4) in ms since the epoch.
qint64 caracas(int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    // The wall time is first read as UTC and then moved 4 hours later, giving the UTC instant of
    // that Caracas time; for example caracas(3, 3, 10, 0) becomes 2025-03-03 14:00 UTC in ms.
    return QDateTime(QDate(2025, month, day), QTime(hour, minute, second, ms), Qt::UTC).toMSecsSinceEpoch() + 4 * kHour;
}

// 2025-03-03 is a Monday.
qint64 fri(int h, int m, int s = 0, int ms = 0) { return caracas(2, 28, h, m, s, ms); }
// Weekend helpers take no seconds because no row needs sub-minute weekend times.
qint64 sat(int h, int m) { return caracas(3, 1, h, m); }
qint64 sun(int h, int m) { return caracas(3, 2, h, m); }
qint64 mon(int h, int m, int s = 0, int ms = 0) { return caracas(3, 3, h, m, s, ms); }
qint64 tue(int h, int m, int s = 0, int ms = 0) { return caracas(3, 4, h, m, s, ms); }

// Clock works in microseconds, so milliseconds are scaled by 1000 here and divided back in now().
void setNow(qint64 ms) { Clock::setNowForTest(ms * 1000); }
qint64 now() { return Clock::nowMicros() / 1000; }

// Points both the rate service and the worker at the given base URL, so a refused-connection test
// can redirect all traffic to an unused port.
void pointRateServiceAt(const QString& base)
{
    InstallSettings settings = InstallSettings::compiledIn();
    settings.rateServiceBaseUrl = base;
    settings.rateServiceName = kName;
    settings.workerBaseUrl = base;
    InstallSettings::setForTest(settings);
}

// Both the process's local zone and the program's clock zone.
void useZone(const QByteArray& iana)
{
    // Setting TZ and calling tzset makes the C library's local time follow the zone; the next line
    // sets the program clock's own zone separately.
    qputenv("TZ", iana);
    tzset();
    Clock::setTimeZoneForTest(QTimeZone(iana));
}

// Returns nullopt when the key was never written, which the tests use to prove that a stamp was
// not set.
std::optional<qint64> stamp(const QString& key) { return Preferences::instance().getInt(key); }

QString successLine(const QString& value)
{
    // For example, successLine("40.5") must match the service's log line exactly, including the
    // name from kName and the " Bs/$" suffix.
    return QStringLiteral("Tasa BCV actualizada exitosamente desde ") + kName + QStringLiteral(": ") + value +
           QStringLiteral(" Bs/$");
}

bool isFetchErrorLine(const QString& line)
{
    // The third check compares against the prefix and suffix with nothing between them, so a match
    // also needs a non-empty technical detail inside the line.
    return line.startsWith(QStringLiteral("Error al actualizar tasa BCV desde internet (") + kName + QStringLiteral("): ")) &&
           line.endsWith(QStringLiteral(". Usando caché.")) &&
           line.size() > QStringLiteral("Error al actualizar tasa BCV desde internet (StubTasa): . Usando caché.").size();
}

}  // namespace

// Each slot runs with its own environment and stub built in init and torn down in cleanup; the TZ
// values saved once in initTestCase are restored after every test.
class TasaServiceTest : public QObject {
    Q_OBJECT

private:
    // Recreated for every test so preferences and files start empty.
    std::unique_ptr<TestEnv> m_env;
    // Fake HTTP service; its request count shows whether the service actually went to the network.
    std::unique_ptr<StubHttpServer> m_stub;
    // The TZ value from before the run; m_hadTz tells an unset variable apart from an empty one.
    QByteArray m_savedTz;
    bool m_hadTz = false;

private Q_SLOTS:
    void initTestCase()
    {
        // Read once before any test changes TZ through useZone.
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        m_savedTz = qgetenv("TZ");
    }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_stub = std::make_unique<StubHttpServer>();
        // A stub that failed to bind would make every network test fail for an unrelated reason,
        // so this fails early with the server's error text.
        QVERIFY2(m_stub->isListening(), qPrintable(m_stub->errorString()));
        pointRateServiceAt(m_stub->baseUrl());
        // Resets the shared notifier, which otherwise keeps the value left by the previous test.
        TasaService::tasaNotifier().setValue(TasaService::kDefaultTasa);
        TasaService::setCheckIntervalForTest(TasaService::kCheckInterval);
    }

    void cleanup()
    {
        // Stopping the timer before the stub is destroyed keeps a tick from running against a
        // server that no longer exists.
        TasaService::instance().stopPeriodicCheck();
        TasaService::setCheckIntervalForTest(TasaService::kCheckInterval);
        TasaService::setExchangeTimeoutForTest(TasaService::kExchangeTimeout);
        m_stub.reset();
        InstallSettings::resetForTest();
        m_env.reset();
        // Restores TZ exactly as it was, or removes it again, then calls tzset so later tests see
        // the original local zone.
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    void isFetchNeeded_data()
    {
        QTest::addColumn<qint64>("nowMs");
        // A value of -1 leaves that preference unwritten.
        QTest::addColumn<qint64>("lastFetch");    // -1: absent
        QTest::addColumn<qint64>("lastAttempt");  // -1: absent
        QTest::addColumn<bool>("needed");
        const qint64 none = -1;
        // With neither stamp stored, a fetch is always due.
        QTest::newRow("no preferences at all") << mon(10, 0) << none << none << true;
        // These rows fix the publication boundary at 16:30 Caracas: a fetch at or after Friday
        // 16:30 covers Monday until Monday 16:30, and a fetch one millisecond earlier does not.
        QTest::newRow("monday 10:00, fetched friday 16:45") << mon(10, 0) << fri(16, 45) << none << false;
        QTest::newRow("monday 10:00, fetched friday 16:29") << mon(10, 0) << fri(16, 29) << none << true;
        QTest::newRow("fetched exactly at friday 16:30:00.000") << mon(10, 0) << fri(16, 30) << none << false;
        QTest::newRow("fetched at friday 16:29:59.999") << mon(10, 0) << fri(16, 29, 59, 999) << none << true;
        QTest::newRow("monday 16:29, fetched friday 16:45") << mon(16, 29) << fri(16, 45) << none << false;
        // From Tuesday 16:30:00.000 onward, Monday's 17:00 fetch is stale; at 16:29:59.999 it
        // still counts.
        QTest::newRow("tuesday 16:29, fetched monday 17:00") << tue(16, 29) << mon(17, 0) << none << false;
        QTest::newRow("tuesday 16:31, fetched monday 17:00") << tue(16, 31) << mon(17, 0) << none << true;
        QTest::newRow("tuesday exactly 16:30:00.000") << tue(16, 30) << mon(17, 0) << none << true;
        QTest::newRow("tuesday 16:29:59.999") << tue(16, 29, 59, 999) << mon(17, 0) << none << false;
        // Saturday and Sunday have no publication of their own, so Friday's still applies until a
        // later fetch is due.
        QTest::newRow("saturday 12:00, fetched friday 16:31") << sat(12, 0) << fri(16, 31) << none << false;
        QTest::newRow("saturday 12:00, fetched friday 16:29") << sat(12, 0) << fri(16, 29) << none << true;
        QTest::newRow("sunday 23:59, fetched friday 17:00") << sun(23, 59) << fri(17, 0) << none << false;
        QTest::newRow("sunday 23:59, fetched thursday") << sun(23, 59) << caracas(2, 27, 18, 0) << none << true;
        // 22:00 in Caracas is already Tuesday in UTC: the publication is Monday's.
        QTest::newRow("monday 22:00 caracas, fetched monday 16:00") << mon(22, 0) << mon(16, 0) << none << true;
        // The boundary is Monday 16:30 Caracas even though the UTC date is already Tuesday.
        QTest::newRow("monday 22:00 caracas, fetched monday 16:40") << mon(22, 0) << mon(16, 40) << none << false;
        // Spacing of attempts (no fetch since the publication).
        QTest::newRow("attempt 4 min 59 s ago") << mon(10, 0) << fri(9, 0) << mon(10, 0) - 4 * kMinute - 59 * kSecond << false;
        QTest::newRow("attempt 4 min 59.999 s ago") << mon(10, 0) << fri(9, 0) << mon(10, 0) - 5 * kMinute + 1 << false;
        QTest::newRow("attempt exactly 5 min ago") << mon(10, 0) << fri(9, 0) << mon(10, 0) - 5 * kMinute << true;
        QTest::newRow("attempt an hour ago") << mon(10, 0) << fri(9, 0) << mon(10, 0) - kHour << true;
        // With no fetch at all, a fresh attempt still blocks another try.
        QTest::newRow("attempt just now") << mon(10, 0) << none << mon(10, 0) << false;
        QTest::newRow("recent fetch wins over an old attempt") << mon(10, 0) << mon(9, 0) << mon(9, 0) << false;
        // Stamps later than now count as absent.
        QTest::newRow("fetch stamp in the future") << mon(10, 0) << mon(10, 0) + 2 * 24 * kHour << none << true;
        QTest::newRow("attempt stamp in the future") << mon(10, 0) << fri(9, 0) << mon(10, 0) + kHour << true;
        QTest::newRow("fetch stamp 1 ms ahead") << mon(10, 0) << mon(10, 0) + 1 << none << true;
    }
    void isFetchNeeded()
    {
        QFETCH(qint64, nowMs);
        QFETCH(qint64, lastFetch);
        QFETCH(qint64, lastAttempt);
        QFETCH(bool, needed);
        if (lastFetch >= 0)
            Preferences::instance().setInt(QStringLiteral("tasa_last_fetch_time"), lastFetch);
        if (lastAttempt >= 0)
            Preferences::instance().setInt(QStringLiteral("tasa_last_attempt_time"), lastAttempt);
        setNow(nowMs);
        // The same stored instants must give the same answer whatever the process's local zone,
        // from UTC to UTC+14; a mismatch reports the zone name.
        for (const QByteArray zone : {"UTC", "Asia/Tokyo", "Pacific/Kiritimati", "America/Caracas"}) {
            useZone(zone);
            QVERIFY2(TasaService::instance().isFetchNeeded() == needed, zone.constData());
        }
        // isFetchNeeded only reads stamps and the clock; it must never reach the network.
        QCOMPARE(m_stub->requestCount(), 0);
    }

    void fetch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        // A negative value means no rate is stored before the call.
        QTest::addColumn<double>("saved");  // < 0: nothing saved
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("fetched");
        // "" expects no log line, "error" expects one line shaped like isFetchErrorLine, and any
        // other text expects exactly that line.
        QTest::addColumn<QString>("log");   // "": no line, "error": the fetch error line, else the exact line
        // A whole-number rate is logged with one decimal, as "40.0".
        QTest::newRow("integer 40") << 200 << QByteArray(R"({"promedio":40})") << false << 35.5 << 40.0 << true
                                    << successLine(QStringLiteral("40.0"));
        QTest::newRow("decimal 40.5") << 200 << QByteArray(R"({"promedio":40.5})") << false << 35.5 << 40.5 << true
                                      << successLine(QStringLiteral("40.5"));
        QTest::newRow("full reply")
            << 200
            << QByteArray(R"({"fuente":"oficial","nombre":"Oficial","compra":null,"venta":null,"promedio":78.3594,"fechaActualizacion":"2025-03-03T00:00:00.000Z"})")
            << false << -1.0 << 78.3594 << true << successLine(QStringLiteral("78.3594"));
        QTest::newRow("first rate, nothing saved") << 200 << QByteArray(R"({"promedio":40.5})") << false << -1.0 << 40.5
                                                   << true << successLine(QStringLiteral("40.5"));
        QTest::newRow("zero") << 200 << QByteArray(R"({"promedio":0})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("negative") << 200 << QByteArray(R"({"promedio":-1})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("number as text") << 200 << QByteArray(R"({"promedio":"40"})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("missing") << 200 << QByteArray(R"({"compra":40})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("null") << 200 << QByteArray(R"({"promedio":null})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("boolean") << 200 << QByteArray(R"({"promedio":true})") << false << 35.5 << 35.5 << false << "";
        QTest::newRow("500 with a rate in the body") << 500 << QByteArray(R"({"promedio":41})") << false << 35.5 << 35.5
                                                     << false << "";
        QTest::newRow("404") << 404 << QByteArray("no") << false << 35.5 << 35.5 << false << "";
        // Bodies that fail to parse as a JSON object, including a number outside the double range,
        // produce the fetch error line.
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false << 35.5 << 35.5 << false << "error";
        QTest::newRow("empty body") << 200 << QByteArray() << false << 35.5 << 35.5 << false << "error";
        QTest::newRow("json but not an object") << 200 << QByteArray("[40]") << false << 35.5 << 35.5 << false << "error";
        QTest::newRow("number overflow") << 200 << QByteArray(R"({"promedio":1e400})") << false << 35.5 << 35.5 << false
                                         << "error";
        // One string value is a byte that is not valid UTF-8, which must also end as a parse
        // error.
        QTest::newRow("invalid utf-8") << 200 << QByteArray("{\"x\":\"\xff\",\"promedio\":40}") << false << 35.5 << 35.5
                                       << false << "error";
        // Status is unused here; the service is sent to a port with no listener.
        QTest::newRow("refused connection") << 0 << QByteArray() << true << 35.5 << 35.5 << false << "error";
        // With nothing saved and no fetch, the result falls back to 36.12.
        QTest::newRow("refused, nothing saved") << 0 << QByteArray() << true << -1.0 << 36.12 << false << "error";
    }
    void fetch()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        QFETCH(double, saved);
        QFETCH(double, rate);
        QFETCH(bool, fetched);
        QFETCH(QString, log);
        if (saved >= 0)
            Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), saved);
        // A refused case moves the service to an unused port instead of queueing a reply, so the
        // stub must see no request.
        if (refused)
            pointRateServiceAt(QStringLiteral("http://127.0.0.1:%1").arg(StubHttpServer::unusedPort()));
        else
            m_stub->enqueue(StubReply::json(body, status));
        setNow(mon(10, 0));
        TasaService::tasaNotifier().setValue(99.0);

        LogCapture logs;
        // waitFor runs the event loop until the coroutine finishes, so the HTTP exchange happens
        // inside this call.
        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());

        QCOMPARE(result.rate, rate);
        QCOMPARE(result.fetched, fetched);
        // An empty error text goes with a successful fetch, and a failed fetch always carries a
        // non-empty reason.
        QCOMPARE(result.error.isEmpty(), fetched);
        QCOMPARE(TasaService::tasaNotifier().value(), rate);
        const auto stored = Preferences::instance().getDouble(QStringLiteral("tasa_bcv"));
        if (fetched)
            QCOMPARE(stored, std::optional<double>(rate));
        else
            QCOMPARE(stored, saved >= 0 ? std::optional<double>(saved) : std::nullopt);
        // The attempt stamp is written on every fetch that is tried, even a failed one; the fetch
        // stamp only on success.
        QCOMPARE(stamp(QStringLiteral("tasa_last_attempt_time")), std::optional<qint64>(mon(10, 0)));
        QCOMPARE(stamp(QStringLiteral("tasa_last_fetch_time")), fetched ? std::optional<qint64>(mon(10, 0)) : std::nullopt);

        if (refused) {
            QCOMPARE(m_stub->requestCount(), 0);
        } else {
            QCOMPARE(m_stub->requestCount(), 1);
            QCOMPARE(m_stub->requests().first().method, QByteArray("GET"));
            QCOMPARE(m_stub->requests().first().target, kPath.toLatin1());
            // The service must ask the server to close the connection after the reply.
            QCOMPARE(m_stub->requests().first().header("Connection"), std::optional<QByteArray>("close"));
        }

        if (log.isEmpty()) {
            QCOMPARE(logs.lines(), QStringList());
        } else if (log == QLatin1String("error")) {
            QCOMPARE(logs.lines().size(), 1);
            QVERIFY2(isFetchErrorLine(logs.lines().first()), qPrintable(logs.lines().first()));
        } else {
            QCOMPARE(logs.lines(), QStringList{log});
        }
    }

    // A failed fetch tells the screen a short Spanish reason; the log keeps the technical text.
    void failureReasons_data()
    {
        // An empty body means the connection is refused rather than a reply being queued.
        QTest::addColumn<QByteArray>("body");  // empty: the connection is refused
        QTest::addColumn<QString>("reason");
        // A fragment the logged line must contain, so the log keeps the technical text while the
        // result carries the Spanish reason.
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused connection") << QByteArray() << "el servidor rechazó la conexión" << "Connection refused";
        QTest::newRow("not json") << QByteArray("<html>") << "la respuesta del servicio no es un JSON válido" << "json.exception";
        QTest::newRow("number overflow") << QByteArray(R"({"promedio":1e400})") << "la respuesta del servicio no es un JSON válido"
                                         << "json.exception";
        QTest::newRow("json but not an object") << QByteArray("[40]") << "la respuesta no es un objeto JSON"
                                                << "la respuesta no es un objeto JSON";
    }
    void failureReasons()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        QFETCH(QString, logged);
        if (body.isEmpty())
            pointRateServiceAt(QStringLiteral("http://127.0.0.1:%1").arg(StubHttpServer::unusedPort()));
        else
            m_stub->enqueue(StubReply::json(body, 200));
        LogCapture logs;
        // Forcing the fetch makes it happen whatever the clock and stamps say, since this test
        // sets neither.
        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa(true));
        QVERIFY(!result.fetched);
        QCOMPARE(result.error, reason);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY2(isFetchErrorLine(logs.lines().first()) && logs.lines().first().contains(logged), qPrintable(logs.lines().first()));
    }

    // A Monday 9:00 fetch still covers Monday 10:00 (before 16:30), so the service republishes the
    // stored rate without a request, an error, a log line or an attempt stamp.
    void notDueRepublishesTheSavedRate()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        Preferences::instance().setInt(QStringLiteral("tasa_last_fetch_time"), mon(9, 0));
        setNow(mon(10, 0));
        TasaService::tasaNotifier().setValue(99.0);
        LogCapture logs;

        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());
        QCOMPARE(result.rate, 35.5);
        QVERIFY(!result.fetched);
        QVERIFY(result.error.isEmpty());
        QCOMPARE(TasaService::tasaNotifier().value(), 35.5);
        QCOMPARE(m_stub->requestCount(), 0);
        QCOMPARE(stamp(QStringLiteral("tasa_last_attempt_time")), std::nullopt);
        QCOMPARE(logs.lines(), QStringList());
    }

    // Both stamps are one minute old, which would block an unforced call; passing true must still
    // fetch and overwrite the rate and the fetch stamp.
    void forceFetchesEvenWhenRecent()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        Preferences::instance().setInt(QStringLiteral("tasa_last_fetch_time"), mon(9, 59));
        Preferences::instance().setInt(QStringLiteral("tasa_last_attempt_time"), mon(9, 59));
        setNow(mon(10, 0));
        m_stub->enqueue(StubReply::json(R"({"promedio":41.25})"));

        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa(true));
        QCOMPARE(result.rate, 41.25);
        QVERIFY(result.fetched);
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(Preferences::instance().getDouble(QStringLiteral("tasa_bcv")), std::optional<double>(41.25));
        QCOMPARE(stamp(QStringLiteral("tasa_last_fetch_time")), std::optional<qint64>(mon(10, 0)));
    }

    // A clock that was set ahead and then corrected must not block fetching until that date.
    void futureStampsDoNotBlock()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        // Stamps 30 days ahead must count as absent, and a successful fetch replaces both with the
        // current time.
        Preferences::instance().setInt(QStringLiteral("tasa_last_fetch_time"), mon(10, 0) + 30 * 24 * kHour);
        Preferences::instance().setInt(QStringLiteral("tasa_last_attempt_time"), mon(10, 0) + 30 * 24 * kHour);
        setNow(mon(10, 0));
        m_stub->enqueue(StubReply::json(R"({"promedio":42})"));

        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(result.rate, 42.0);
        QVERIFY(result.fetched);
        QCOMPARE(stamp(QStringLiteral("tasa_last_fetch_time")), std::optional<qint64>(mon(10, 0)));
        QCOMPARE(stamp(QStringLiteral("tasa_last_attempt_time")), std::optional<qint64>(mon(10, 0)));
    }

    void failedAttemptSpacesUnforcedRetries()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        // Every reply is a 500, so no attempt ever succeeds and only the attempt stamp moves.
        m_stub->setDefaultReply(StubReply::json("{}", 500));
        setNow(mon(10, 0));
        auto fetchOnce = [] { return QCoro::waitFor(TasaService::instance().fetchAndSaveTasa()); };

        // The first call fetches; a second call at the same instant is blocked by the fresh
        // attempt stamp.
        QCOMPARE(fetchOnce().rate, 35.5);
        QCOMPARE(m_stub->requestCount(), 1);
        QCOMPARE(fetchOnce().rate, 35.5);
        QCOMPARE(m_stub->requestCount(), 1);
        // At 4:59.999 after the attempt the gap is still under 5 minutes; at exactly 5 minutes a
        // second request goes out.
        setNow(mon(10, 4, 59, 999));
        fetchOnce();
        QCOMPARE(m_stub->requestCount(), 1);
        setNow(mon(10, 5));
        fetchOnce();
        QCOMPARE(m_stub->requestCount(), 2);
        // A forced fetch ignores the spacing.
        QVERIFY(!QCoro::waitFor(TasaService::instance().fetchAndSaveTasa(true)).fetched);
        QCOMPARE(m_stub->requestCount(), 3);
    }

    // Connected at once, answered after more than the 5 s connection limit: the rate counts.
    void slowAnswerAfterAQuickConnectionIsTaken()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        // The 6 s delay exceeds the connection limit but not the exchange limit, so the reply is
        // still taken.
        m_stub->enqueue(StubReply::json(R"({"promedio":41.25})").delayed(6000ms));
        setNow(mon(10, 0));
        LogCapture logs;
        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());
        QVERIFY2(result.fetched, qPrintable(result.error));
        QCOMPARE(result.rate, 41.25);
        QCOMPARE(TasaService::tasaNotifier().value(), 41.25);
        QCOMPARE(Preferences::instance().getDouble(QStringLiteral("tasa_bcv")), std::optional<double>(41.25));
        QCOMPARE(logs.lines(), QStringList{successLine(QStringLiteral("41.25"))});
    }

    // A reply that never comes ends at the exchange limit (shortened here) with the saved rate.
    void stalledServiceHitsTheExchangeLimit()
    {
        // Shortened so the stalled reply ends the exchange after 1 s; cleanup restores
        // kExchangeTimeout.
        TasaService::setExchangeTimeoutForTest(1000ms);
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        // The stub accepts the request but never answers, so only the exchange limit can end the
        // call.
        m_stub->enqueue(StubReply::stalled());
        setNow(mon(10, 0));
        LogCapture logs;
        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());
        QCOMPARE(result.rate, 35.5);
        QVERIFY(!result.fetched);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY2(isFetchErrorLine(logs.lines().first()), qPrintable(logs.lines().first()));
    }

    // Preferences that cannot be written: the attempt stamp is skipped, the new rate cannot be
    // kept, and nothing escapes to the caller.
    void unwritablePreferencesDoNotEscape()
    {
        // A plain file takes the place where a folder would need to be, so the support folder
        // below it can never be created.
        QFile blocker(m_env->folder() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppPaths::setSupportFolderForTest(blocker.fileName() + QStringLiteral("/support"));
        // Reloading makes Preferences use the blocked folder; MemorySecretProtector keeps secrets
        // out of any real store.
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        m_stub->enqueue(StubReply::json(R"({"promedio":40.5})"));
        setNow(mon(10, 0));
        LogCapture logs;

        const TasaFetchResult result = QCoro::waitFor(TasaService::instance().fetchAndSaveTasa());
        // The request still goes out even though the attempt stamp cannot be saved.
        QCOMPARE(m_stub->requestCount(), 1);
        QVERIFY(!result.fetched);
        // The rate in effect is whatever the preferences now read back.
        const double readBack = Preferences::instance().getDouble(QStringLiteral("tasa_bcv")).value_or(36.12);
        QCOMPARE(result.rate, readBack);
        QCOMPARE(TasaService::tasaNotifier().value(), readBack);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY2(isFetchErrorLine(logs.lines().first()), qPrintable(logs.lines().first()));
        // The one error line must name the preference that failed to save.
        QVERIFY(logs.lines().first().contains(QStringLiteral("tasa_bcv")));
    }

    void getSavedTasa_data()
    {
        QTest::addColumn<QString>("stored");  // empty: absent
        QTest::addColumn<double>("rate");
        QTest::newRow("saved") << "42.75" << 42.75;
        // Both an absent key and a value that is not a number give 36.12.
        QTest::newRow("absent") << "" << 36.12;
        QTest::newRow("not a number") << "abc" << 36.12;
    }
    void getSavedTasa()
    {
        QFETCH(QString, stored);
        QFETCH(double, rate);
        if (!stored.isEmpty())
            Preferences::instance().setString(QStringLiteral("tasa_bcv"), stored);
        TasaService::tasaNotifier().setValue(1.0);
        LogCapture logs;
        QCOMPARE(TasaService::instance().getSavedTasa(), rate);
        QCOMPARE(TasaService::tasaNotifier().value(), rate);
        // Reading the saved rate, even a bad one, writes nothing to the log.
        QCOMPARE(logs.lines(), QStringList());
    }

    void periodicCheckFetchesAtOnceAndLogs()
    {
        Preferences::instance().setDouble(QStringLiteral("tasa_bcv"), 35.5);
        m_stub->enqueue(StubReply::json(R"({"promedio":40.5})"));
        setNow(mon(10, 0));
        LogCapture logs;
        // Starting the timer triggers an immediate check instead of waiting one interval;
        // QTRY_COMPARE polls the event loop until the new rate shows up.
        TasaService::instance().startPeriodicCheck();
        QTRY_COMPARE(TasaService::tasaNotifier().value(), 40.5);
        QCOMPARE(m_stub->requestCount(), 1);
        TasaService::instance().stopPeriodicCheck();
        // The start line reports the 5 minute interval restored in init, followed by exactly one
        // success line and the stop line.
        QCOMPARE(logs.lines(),
                 (QStringList{QStringLiteral("Temporizador de actualización de Tasa BCV iniciado (intervalo de 5 min)."),
                              successLine(QStringLiteral("40.5")),
                              QStringLiteral("Temporizador de actualización de Tasa BCV detenido.")}));
    }

    // Two starts leave one timer: after one stop nothing fires any more.
    void secondStartReplacesTheTimer()
    {
        // A 100 ms interval lets several ticks happen within the QTRY timeout; cleanup restores
        // the normal interval.
        TasaService::setCheckIntervalForTest(100ms);
        setNow(mon(10, 0));
        // Every request moves the clock 5 minutes on, so every tick finds a fetch due.
        m_stub->setHandler([](const StubRequest&) {
            // Advancing the clock by 5 minutes (in microseconds) on each request keeps the attempt
            // spacing from ever blocking the next tick.
            Clock::advanceForTest(5 * kMinute * 1000);
            return StubReply::json("{}", 500);
        });
        LogCapture logs;
        TasaService::instance().startPeriodicCheck();
        TasaService::instance().startPeriodicCheck();
        // Two starts followed by at least four requests show the timer is running.
        QTRY_VERIFY(m_stub->requestCount() >= 4);
        TasaService::instance().stopPeriodicCheck();
        // The first wait lets an in-flight request land; over the next 800 ms, about eight ticks
        // at 100 ms, the count must not grow, so no second timer survived the single stop.
        QTest::qWait(300);  // a request already on its way may still arrive
        const int afterStop = m_stub->requestCount();
        QTest::qWait(800);
        QCOMPARE(m_stub->requestCount(), afterStop);

        // Only timer lines are compared, because the number of fetch error lines depends on tick
        // timing.
        QStringList timerLines;
        for (const QString& line : logs.lines())
            if (line.startsWith(QStringLiteral("Temporizador")))
                timerLines << line;
        QCOMPARE(timerLines,
                 (QStringList{QStringLiteral("Temporizador de actualización de Tasa BCV iniciado (intervalo de 5 min)."),
                              QStringLiteral("Temporizador de actualización de Tasa BCV iniciado (intervalo de 5 min)."),
                              QStringLiteral("Temporizador de actualización de Tasa BCV detenido.")}));
    }
};

// Runs the test object under a non-GUI application, which provides the event loop the coroutines
// and timers use.
QTEST_GUILESS_MAIN(TasaServiceTest)
#include "tasa_service_test.moc"
