/*
 * Tests how HardwareService builds and keeps a machine fingerprint. A FakeRunner replaces the
 * process runner, answering wmic calls from a table keyed by their arguments and recording every
 * call. Each row can therefore choose what each source yields and then check which programs ran.
 * The rows walk the source order: stored preference, UUID, last disk serial, host name plus
 * machine-id file, and host-name fallback. After each row the test checks the stored preference,
 * the log lines, and that a second call reuses the stored value without running anything.
 * lastValueLine is tested on its own, and the real QProcessRunner is run against sh, cat and
 * sleep.
 */
#include "core/app_paths.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/hardware_service.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <map>

Q_DECLARE_METATYPE(ProcessResult)

namespace {

// Answers each wmic call from a table and records the calls.
class FakeRunner : public ProcessRunner {
public:
    // The key leaves out the program name, e.g. "csproduct get UUID", while calls keeps it.
    std::map<QString, ProcessResult> answers;  // by the joined arguments
    QStringList calls;                         // "program arg arg ..."

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override
    {
        calls << (QStringList{program} + arguments).join(QLatin1Char(' '));
        const auto it = answers.find(arguments.join(QLatin1Char(' ')));
        // An argument list with no answer yields a default ProcessResult, the same value the data
        // rows call none.
        co_return it == answers.end() ? ProcessResult{} : it->second;
    }
};

// Builds a result for a process that started and exited normally with the given code and output.
ProcessResult output(const QByteArray& text, int exitCode = 0)
{
    ProcessResult r;
    r.started = true;
    r.normalExit = true;
    r.exitCode = exitCode;
    r.standardOutput = text;
    return r;
}

// The expected call strings include the program name, matching how FakeRunner records calls.
const QString kUuidCall = QStringLiteral("wmic csproduct get UUID");
const QString kDiskCall = QStringLiteral("wmic diskdrive get serialNumber");

}  // namespace

class HardwareServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    // After init the service owns the runner; this pointer is kept only to set answers and read
    // calls.
    FakeRunner* m_runner = nullptr;

    // Waits on the coroutine until it finishes and returns its value, or rethrows its exception.
    QString fingerprint() { return awaitTask(HardwareService::instance().getOrBuildFingerprint()); }

private Q_SLOTS:
    void init()
    {
        // Each test gets a fresh environment and a fresh runner with no answers and no calls.
        m_env = std::make_unique<TestEnv>();
        auto runner = std::make_unique<FakeRunner>();
        m_runner = runner.get();
        HardwareService::instance().setProcessRunner(std::move(runner));
    }
    void cleanup()
    {
        // Resets the service before dropping the environment it was set up in.
        HardwareService::resetForTest();
        m_env.reset();
    }

    void lastValueLine_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");  // empty: none
        // Spaces around the value are trimmed, and the blank lines after it are skipped.
        QTest::newRow("heading, blank line, value in CR CR LF") << "UUID  \r\r\n\r\r\n  4C4C-44  \r\r\n\r\r\n" << "4C4C-44";
        QTest::newRow("heading only") << "UUID\r\r\n\r\r\n" << "";
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("only line breaks") << "\r\n\n\r" << "";
        // With two disk serials the last non-blank line wins.
        QTest::newRow("two disks: the last") << "SerialNumber\r\r\nWD-111\r\r\nST-222 \r\r\n" << "ST-222";
        // A lone CR also separates lines.
        QTest::newRow("lone CR separates") << "UUID\rABC" << "ABC";
    }
    void lastValueLine()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        const auto value = HardwareService::lastValueLine(output);
        // An empty expected value means no value at all. Checking has_value separately tells that
        // apart from a present empty string.
        QCOMPARE(value.value_or(QString()), expected);
        QCOMPARE(value.has_value(), !expected.isEmpty());
    }

    // The sources in order: stored preference, wmic UUID, wmic disk serial, device information, fallback.
    void buildsFromFirstSourceWithValue_data()
    {
        // "-" leaves the preference unwritten, while "" writes an empty string, which the second
        // row shows is ignored.
        QTest::addColumn<QString>("stored");  // "-": absent
        QTest::addColumn<ProcessResult>("uuid");
        QTest::addColumn<ProcessResult>("disk");
        QTest::addColumn<QString>("machineId");  // "-": no file
        QTest::addColumn<QString>("expected");   // "{device}", "{fallback}" or the text
        QTest::addColumn<QStringList>("calls");

        const ProcessResult none;
        const ProcessResult uuid = output("UUID  \r\r\n4C4C4544-0042-3510-8052-B4C04F564433  \r\r\n\r\r\n");
        const ProcessResult heading = output("UUID  \r\r\n\r\r\n");
        const ProcessResult disks = output("SerialNumber\r\r\nWD-WCC4E111\r\r\nS3Z9NB0K222\r\r\n");
        // The killed and crashed results keep valid UUID output. They show that the output of a
        // timed-out or abnormally ended process is refused, not just empty output.
        ProcessResult killed = uuid;
        killed.timedOut = true;
        ProcessResult crashed = uuid;
        crashed.normalExit = false;
        const QStringList both{kUuidCall, kDiskCall};

        QTest::newRow("stored: no process") << "guardado-123" << uuid << disks << "id" << "guardado-123" << QStringList{};
        QTest::newRow("empty stored counts as none") << "" << uuid << disks << "id"
                                                     << "4C4C4544-0042-3510-8052-B4C04F564433" << QStringList{kUuidCall};
        QTest::newRow("uuid") << "-" << uuid << disks << "id" << "4C4C4544-0042-3510-8052-B4C04F564433" << QStringList{kUuidCall};
        QTest::newRow("uuid heading only: last disk serial") << "-" << heading << disks << "id" << "S3Z9NB0K222" << both;
        // A non-zero exit code is refused even though the output holds a UUID.
        QTest::newRow("uuid exit code 1") << "-" << output(uuid.standardOutput, 1) << disks << "id" << "S3Z9NB0K222" << both;
        QTest::newRow("uuid not started") << "-" << none << disks << "id" << "S3Z9NB0K222" << both;
        QTest::newRow("uuid killed at the limit") << "-" << killed << disks << "id" << "S3Z9NB0K222" << both;
        QTest::newRow("uuid crashed") << "-" << crashed << disks << "id" << "S3Z9NB0K222" << both;
        // The machine id is trimmed before it is joined to the host name.
        QTest::newRow("no tool: device information") << "-" << none << none << "  3d1219c7c4c5\n" << "{device}" << both;
        QTest::newRow("disk heading only: device information") << "-" << heading << output("SerialNumber\r\r\n") << "abc"
                                                               << "{device}" << both;
        QTest::newRow("no machine id: fallback") << "-" << none << none << "-" << "{fallback}" << both;
        // A machine-id file holding only whitespace counts as no id.
        QTest::newRow("empty machine id: fallback") << "-" << none << none << " \n" << "{fallback}" << both;
    }
    void buildsFromFirstSourceWithValue()
    {
        QFETCH(QString, stored);
        QFETCH(ProcessResult, uuid);
        QFETCH(ProcessResult, disk);
        QFETCH(QString, machineId);
        QFETCH(QString, expected);
        QFETCH(QStringList, calls);

        if (stored != QLatin1String("-"))
            Preferences::instance().setString(QStringLiteral("hw_fingerprint"), stored);
        // The keys omit the program, matching how FakeRunner looks answers up.
        m_runner->answers[QStringLiteral("csproduct get UUID")] = uuid;
        m_runner->answers[QStringLiteral("diskdrive get serialNumber")] = disk;
        // The file is written only when the row gives an id, so "-" leaves it absent.
        const QString idFile = m_env->folder() + QStringLiteral("/machine-id");
        if (machineId != QLatin1String("-")) {
            QFile f(idFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(machineId.toUtf8());
        }
        HardwareService::instance().setMachineIdFile(idFile);

        // Placeholders are resolved here because the host name depends on the machine running the
        // test. The fallback is the host name, ":windows:" and the ideal thread count.
        if (expected == QLatin1String("{device}"))
            expected = QSysInfo::machineHostName() + QLatin1Char(':') + machineId.trimmed();
        else if (expected == QLatin1String("{fallback}"))
            expected = QSysInfo::machineHostName() + QStringLiteral(":windows:") + QString::number(QThread::idealThreadCount());

        // The capture starts before the first call, so it sees every line that call logs.
        LogCapture log;
        QCOMPARE(fingerprint(), expected);
        QCOMPARE(m_runner->calls, calls);
        // The result is stored under hw_fingerprint whatever source it came from, including the
        // fallback.
        QCOMPARE(Preferences::instance().getString(QStringLiteral("hw_fingerprint")), std::optional<QString>(expected));

        // A fallback result logs an error line first. Any row that ran a program logs the
        // "generated" line with the first 12 characters, e.g. "4C4C4544-004…" for the UUID rows.
        // The stored row logs nothing.
        QStringList lines;
        if (expected.startsWith(QSysInfo::machineHostName() + QStringLiteral(":windows:")))
            lines << QStringLiteral("[HW] Error obteniendo fingerprint: ");
        if (!calls.isEmpty())
            lines << QStringLiteral("[HW] Fingerprint generado: ") + expected.left(12) + QStringLiteral("…");
        QCOMPARE(log.lines().size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(log.lines()[i].startsWith(lines[i]), qPrintable(log.lines()[i]));
        if (lines.size() == 2)
            QVERIFY(log.lines()[0].endsWith(QStringLiteral(" — usando fallback")));

        // Once stored it is never made again.
        m_runner->calls.clear();
        m_runner->answers.clear();
        QCOMPARE(fingerprint(), expected);
        QCOMPARE(m_runner->calls, QStringList{});
    }

    // "ABC" is shorter than 12 characters, so left(12) keeps it whole and the ellipsis is still
    // added.
    void shortFingerprintLoggedWhole()
    {
        m_runner->answers[QStringLiteral("csproduct get UUID")] = output("UUID\r\r\nABC\r\r\n");
        LogCapture log;
        QCOMPARE(fingerprint(), QStringLiteral("ABC"));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("[HW] Fingerprint generado: ABC…")});
    }

    // Making preferences.ini a folder makes the store's writes fail. Preferences is reloaded on
    // that folder, and the PreferencesError must come out through the coroutine to the caller.
    void preferenceWriteFailureReachesCaller()
    {
        // An INI path that is a folder makes every write fail.
        QTemporaryDir broken;
        QVERIFY(QDir(broken.path()).mkdir(QStringLiteral("preferences.ini")));
        AppPaths::setSupportFolderForTest(broken.path());
        Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
        m_runner->answers[QStringLiteral("csproduct get UUID")] = output("UUID\r\r\nABC\r\r\n");
        QVERIFY_THROWS_EXCEPTION(PreferencesError, fingerprint());
    }

    // The real runner on this machine's own programs.
    void processRunner_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        // The runner returns the raw bytes unchanged, CR CR LF included, along with the exit code
        // 3.
        QTest::newRow("output and exit code") << "sh" << QStringList{"-c", "printf 'UUID\\r\\r\\nX1\\r\\r\\n'; exit 3"} << true << false << 3
                                              << QByteArray("UUID\r\r\nX1\r\r\n");
        // cat with no arguments ends at once only if its standard input is closed. Otherwise it
        // would run until the 1.5 s limit and be reported as timed out.
        QTest::newRow("standard input is closed") << "cat" << QStringList{} << true << false << 0 << QByteArray();
        // A program that cannot start is reported as not started, with exit code -1.
        QTest::newRow("missing program") << "wmic-no-existe" << QStringList{"csproduct"} << false << false << -1 << QByteArray();
        // sleep 30 outlives the 1.5 s limit and is killed there.
        QTest::newRow("killed at the limit") << "sleep" << QStringList{"30"} << true << true << -1 << QByteArray();
    }
    void processRunner()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, started);
        QFETCH(bool, timedOut);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QProcessRunner runner(std::chrono::milliseconds(1500));
        const ProcessResult r = awaitTask(runner.run(program, arguments));
        QCOMPARE(r.started, started);
        QCOMPARE(r.timedOut, timedOut);
        // Normal exit and exit code are checked only for processes that ran to their end.
        if (started && !timedOut) {
            QVERIFY(r.normalExit);
            QCOMPARE(r.exitCode, exitCode);
        }
        QCOMPARE(r.standardOutput, out);
    }
};

QTEST_GUILESS_MAIN(HardwareServiceTest)
#include "hardware_service_test.moc"
