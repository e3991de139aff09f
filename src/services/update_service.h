#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// A check, download, signature or start failure of the update; its text is shown to the user.
class UpdateError : public PosError {
public:
    using PosError::PosError;
};

// The answer of an update check.
struct UpdateInfo {
    bool hasUpdate = false;
    QString latestVersion;
    QString windowsUrl;  // empty when the feed names no installer
    QString changelog;
};

// Checks a downloaded installer's code signature and that its signer is the configured
// publisher. Throws UpdateError on any failure; answering means the file may be started.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    virtual QCoro::Task<void> verify(const QString& path) = 0;
};

// The check by `osslsigncode verify`: the signature's chain must lead to a certificate of the
// pinned file (the publisher first, then its issuers) and the primary signer must be that
// publisher. Runs the tool by its absolute path with an argument list, never a shell, and kills
// it after the time limit. Fails closed: no publisher, no tool or any doubt refuses.
class OsslsigncodeVerifier : public SignatureVerifier {
public:
    OsslsigncodeVerifier(QString toolPath, QString publisherPem, std::chrono::milliseconds timeout);
    QCoro::Task<void> verify(const QString& path) override;

    static constexpr const char* kDefaultTool = "/usr/bin/osslsigncode";

private:
    QString m_tool;
    QString m_pem;
    std::chrono::milliseconds m_timeout;
};

// Starts a verified installer as a new process, detached, without a shell.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // False when the process could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// The update feed of the cloud endpoint, the installer download and its start. Holds no state
// of its own beyond the platform steps and limits that tests replace.
class UpdateService {
public:
    static UpdateService& instance();

    // GET the feed; throws UpdateError (logged first) on any failure.
    QCoro::Task<UpdateInfo> checkForUpdate();
    // Compares the first three dotted numbers; a "+" suffix is ignored.
    static bool isVersionOlder(const QString& installed, const QString& latest);
    // Streams the installer to the private download folder; answers its path. progress gets
    // values from 0 to 1 (only when the reply has a length). Throws UpdateError.
    QCoro::Task<QString> downloadUpdate(const QString& url, std::function<void(double)> progress);
    // Checks the signature (deleting the file when it fails), starts it with "/SILENT" and
    // "/CLOSEAPPLICATIONS" and asks the program to end. Throws UpdateError.
    QCoro::Task<void> installUpdate(const QString& path);

    // The file name an address saves as: its last path piece, percent-decoded, when that is a
    // plain file name with a dot; otherwise the fixed installer name.
    static QString fileNameFor(const QString& url);
    static constexpr const char* kFallbackFileName = "VedovuvIZI-Instalador.exe";
    // The private folder downloads go to (created owner-only on use).
    static QString downloadFolder();

    // Tests: plain http to this computer is accepted for downloads; shorter idle limit; the
    // platform steps replaced (nullptr restores the real ones).
    static void setAllowLoopbackHttpForTest(bool allow);
    static void setIdleTimeoutForTest(std::chrono::milliseconds timeout);
    static void setVerifierForTest(SignatureVerifier* verifier);
    static void setLauncherForTest(InstallerLauncher* launcher);
    static void setExitForTest(std::function<void()> exitProgram);
    static void resetForTest();

private:
    UpdateService() = default;
};
