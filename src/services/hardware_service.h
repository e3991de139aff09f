#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// What one run of an external program gave.
struct ProcessResult {
    bool started = false;   // false: the program could not be started
    bool timedOut = false;  // killed at the time limit
    bool normalExit = false;
    int exitCode = -1;      // meaningful only after a normal exit
    QByteArray standardOutput;
};

// Runs an external program and waits for it without blocking the event loop.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;
};

// The real runner: QProcess, bounded by a time limit after which the program is killed.
class QProcessRunner : public ProcessRunner {
public:
    explicit QProcessRunner(std::chrono::milliseconds limit = std::chrono::seconds(10)) : m_limit(limit) {}
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;

private:
    std::chrono::milliseconds m_limit;
};

// The device fingerprint: made once from the hardware and kept in the preference hw_fingerprint.
class HardwareService {
public:
    static HardwareService& instance();

    // The stored fingerprint, or a new one made and stored. A preference that cannot be read or
    // written throws PreferencesError; every other failure falls back to the next source.
    QCoro::Task<QString> getOrBuildFingerprint();

    // Tests: replace the process runner and the machine-id file read on Linux.
    void setProcessRunner(std::unique_ptr<ProcessRunner> runner);
    void setMachineIdFile(const QString& path);
    static void resetForTest();

    // The last non-empty line of a tool's output after its heading, lines split at every run of
    // CR and LF and trimmed; none when fewer than two lines remain.
    static std::optional<QString> lastValueLine(const QString& output);

private:
    HardwareService();
    QCoro::Task<QString> buildFingerprint();
    QCoro::Task<QString> windowsFingerprint();  // throws PosError when no source gives a value
    QCoro::Task<std::optional<QString>> runWmic(QString arguments);
    QString deviceInformation() const;  // throws PosError
    static QString fallbackFingerprint();

    std::unique_ptr<ProcessRunner> m_runner;
    QString m_machineIdFile;
};
