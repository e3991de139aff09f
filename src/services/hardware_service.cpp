/*
 * Gives the device a fingerprint: a non-empty stored value is returned as is; otherwise one is
 * built, stored and logged. The wmic product UUID is tried first, then the disk serial number,
 * then host name plus machine id. If that path throws a std::exception, a host name and thread
 * count string is used instead. External programs go through a replaceable ProcessRunner, whose
 * QProcess version waits on state changes until a deadline and kills the program at expiry. Tests
 * swap the runner and the machine-id path on the singleton, and resetForTest restores both.
 */
#include "services/hardware_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/preferences.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <algorithm>

namespace {
const QString kDefaultMachineIdFile = QStringLiteral("/etc/machine-id");
}  // namespace

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments)
{
    ProcessResult result;
    QProcess process;
    // wmic waits for its standard input to close when it is not a console.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);

    // Each wait gets the time left, but at least 1 ms, so a deadline that is about to expire still
    // gives a positive, bounded wait; the loop ends on exit or expiry.
    const QDeadlineTimer deadline(m_limit);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        const auto left = std::max<qint64>(1, deadline.remainingTime());
        co_await qCoro(&process, &QProcess::stateChanged, std::chrono::milliseconds(left));
    }
    // Still running at the deadline: the program is killed and given up to 5 s to finish, and the
    // result reports started and timedOut with the exit fields left at their defaults.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        co_await qCoro(&process, &QProcess::finished, std::chrono::seconds(5));
        result.started = true;
        result.timedOut = true;
        co_return result;
    }
    // A program that never started leaves started false, so callers treat it like any other
    // failure.
    if (process.error() == QProcess::FailedToStart)
        co_return result;
    result.started = true;
    result.normalExit = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    co_return result;
}

HardwareService::HardwareService() : m_runner(std::make_unique<QProcessRunner>()), m_machineIdFile(kDefaultMachineIdFile) {}

HardwareService& HardwareService::instance()
{
    static HardwareService service;
    return service;
}

void HardwareService::setProcessRunner(std::unique_ptr<ProcessRunner> runner) { m_runner = std::move(runner); }

void HardwareService::setMachineIdFile(const QString& path) { m_machineIdFile = path; }

void HardwareService::resetForTest()
{
    // Acts on the singleton rather than on an object, so it can be called without a reference to
    // the service.
    instance().m_runner = std::make_unique<QProcessRunner>();
    instance().m_machineIdFile = kDefaultMachineIdFile;
}

QCoro::Task<QString> HardwareService::getOrBuildFingerprint()
{
    // An empty stored value counts as missing and is rebuilt.
    if (const auto stored = Settings::text(Setting::HwFingerprint); stored && !stored->isEmpty())
        co_return *stored;
    const QString fingerprint = co_await buildFingerprint();
    Settings::setText(Setting::HwFingerprint, fingerprint);
    // Only the first 12 characters go to the log.
    logLine(QStringLiteral("[HW] Fingerprint generado: ") + fingerprint.left(12) + QStringLiteral("…"));
    co_return fingerprint;
}

QCoro::Task<QString> HardwareService::buildFingerprint()
{
    QString error;
    try {
        co_return co_await windowsFingerprint();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    logLine(QStringLiteral("[HW] Error obteniendo fingerprint: ") + error + QStringLiteral(" — usando fallback"));
    co_return fallbackFingerprint();
}

QCoro::Task<QString> HardwareService::windowsFingerprint()
{
    if (const auto uuid = co_await runWmic(QStringLiteral("csproduct get UUID")))
        co_return *uuid;
    if (const auto serial = co_await runWmic(QStringLiteral("diskdrive get serialNumber")))
        co_return *serial;
    co_return deviceInformation();
}

QCoro::Task<std::optional<QString>> HardwareService::runWmic(QString arguments)
{
    // Arguments are split at single spaces, e.g. "csproduct get UUID" becomes three arguments.
    const ProcessResult result = co_await m_runner->run(QStringLiteral("wmic"), arguments.split(QLatin1Char(' ')));
    // Any failed run gives no value, so windowsFingerprint moves on to the next source.
    if (!result.started || result.timedOut || !result.normalExit || result.exitCode != 0)
        co_return std::nullopt;
    co_return lastValueLine(QString::fromLocal8Bit(result.standardOutput));
}

std::optional<QString> HardwareService::lastValueLine(const QString& output)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    for (const QString& line : output.split(lineBreaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    // The first line is the heading, e.g. "UUID\r\r\nABC\r\r\n" gives ["UUID","ABC"] and so "ABC";
    // a heading alone gives nothing.
    if (lines.size() < 2)
        return std::nullopt;
    return lines.last();
}

QString HardwareService::deviceInformation() const
{
#ifdef Q_OS_WIN
    const QString computerName = qEnvironmentVariable("COMPUTERNAME", QSysInfo::machineHostName());
    const QString deviceId = QString::fromLatin1(QSysInfo::machineUniqueId());
#else
    const QString computerName = QSysInfo::machineHostName();
    QFile file(m_machineIdFile);
    // An unreadable machine-id file throws and ends this source.
    if (!file.open(QIODevice::ReadOnly))
        throw PosError(QStringLiteral("no se pudo leer ") + m_machineIdFile + QStringLiteral(": ") + file.errorString());
    const QString deviceId = QString::fromUtf8(file.readAll()).trimmed();
#endif
    if (computerName.isEmpty())
        throw PosError(QStringLiteral("el equipo no tiene nombre"));
    if (deviceId.isEmpty())
        throw PosError(QStringLiteral("el equipo no tiene identificador"));
    // Joined as "name:id", e.g. "pc1:abc".
    return computerName + QLatin1Char(':') + deviceId;
}

QString HardwareService::fallbackFingerprint()
{
    // The ":windows:" text is added on every platform, e.g. "pc1:windows:8".
    return QSysInfo::machineHostName() + QStringLiteral(":windows:") + QString::number(QThread::idealThreadCount());
}
