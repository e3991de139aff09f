/*
 * Finds, downloads and installs new releases. checkForUpdate reads the worker's update feed and
 * compares versions with isVersionOlder. downloadUpdate streams the installer into the owner-only
 * updates folder, refusing addresses and redirects that isDownloadAllowed rejects and any
 * https-to-http redirect. installUpdate has OsslsigncodeVerifier, or a test verifier, check the
 * file against the publisher certificate pinned in the install settings, deletes the file when it
 * is refused, starts it detached and then closes the store and leaves the event loop. Every test
 * setter writes into one TestHooks, and resetForTest restores its defaults.
 */
#include "services/update_service.h"

#include "core/app_config.h"
#include "core/app_paths.h"
#include "core/install_settings.h"
#include "core/log.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/http_client.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

// Defaults: no plain http, a 30 s idle limit, the real verifier and launcher, and the exit through
// the event loop.
struct TestHooks {
    bool allowLoopbackHttp = false;
    std::chrono::milliseconds idleTimeout{30000};
    SignatureVerifier* verifier = nullptr;
    InstallerLauncher* launcher = nullptr;
    std::function<void()> exitProgram;
};

TestHooks& hooks()
{
    static TestHooks h;
    return h;
}

class DetachedLauncher : public InstallerLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
};

// Closes the store, then leaves the event loop; main returns and the rest is released in order.
void exitThroughEventLoop()
{
    // The store is closed first. The exit is queued with a zero-delay timer, so the current call
    // returns before the loop is left.
    DatabaseService::instance().close();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
}

bool isHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

bool isDownloadAllowed(const QUrl& url)
{
    // Invalid or host-less addresses are refused before the scheme is even looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (isHttps(url))
        return true;
    // Plain http passes only when a test has enabled it and HttpClient also allows the address.
    return hooks().allowLoopbackHttp && HttpClient::isUrlAllowed(url);
}

// Used by downloadUpdate's unique_ptr, so the reply is released through deleteLater and not
// deleted while one of its own signals is being delivered.
struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Example: "00:1A:2b " loses its colons, is trimmed and upper-cased to "001A2B", then drops
// leading zeros to "1A2B". A lone "0" is kept, so both the report and the certificate serial
// compare in the same form.
QString normalSerial(QString serial)
{
    serial.remove(QLatin1Char(':'));
    serial = serial.trimmed().toUpper();
    while (serial.size() > 1 && serial.startsWith(QLatin1Char('0')))
        serial.remove(0, 1);
    return serial;
}

// The serial of the primary signer in the tool's report.
QString primarySignerSerial(const QString& report)
{
    // The serial is searched for only after the signer heading, so serials printed earlier in the
    // report are not taken.
    const qsizetype signers = report.indexOf(QStringLiteral("Signer's certificate:"));
    if (signers < 0)
        return {};
    const QString marker = QStringLiteral("Serial :");
    const qsizetype at = report.indexOf(marker, signers);
    if (at < 0)
        return {};
    const qsizetype end = report.indexOf(QLatin1Char('\n'), at);
    // With no line end after the marker, a length of -1 takes the rest of the report.
    return normalSerial(report.mid(at + marker.size(), end < 0 ? -1 : end - at - marker.size()));
}

QString lastLine(const QString& text)
{
    // Walks back from the end, skipping lines that are blank once trimmed; trimming also removes a
    // trailing carriage return.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->trimmed().isEmpty())
            return it->trimmed();
    return {};
}

// The download folder, made owner-only; false when it cannot be.
bool ensurePrivateFolder(const QString& folder) { return AppPaths::makeOwnerOnlyFolder(folder); }

// Throws on every call, so each check in verify needs no else branch.
[[noreturn]] void refuse(const QString& why) { throw UpdateError(QStringLiteral("Firma del instalador no válida: ") + why); }

}  // namespace

OsslsigncodeVerifier::OsslsigncodeVerifier(QString toolPath, QString publisherPem, std::chrono::milliseconds timeout)
    : m_tool(std::move(toolPath)), m_pem(std::move(publisherPem)), m_timeout(timeout)
{
}

QCoro::Task<void> OsslsigncodeVerifier::verify(const QString& path)
{
    // An empty or unparsable pinned certificate refuses the file rather than checking it against
    // nothing.
    const QList<QSslCertificate> pinned = QSslCertificate::fromData(m_pem.toUtf8(), QSsl::Pem);
    if (pinned.isEmpty() || pinned.first().isNull())
        refuse(QStringLiteral("no hay un editor configurado"));
    const QSslCertificate& publisher = pinned.first();
    const QFileInfo tool(m_tool);
    // The tool must be an absolute path to an executable file, so the program is never looked up
    // through the search path.
    if (!tool.isAbsolute() || !tool.isFile() || !tool.isExecutable())
        refuse(QStringLiteral("no se encontró la herramienta de verificación"));

    if (!ensurePrivateFolder(UpdateService::downloadFolder()))
        refuse(QStringLiteral("no se pudo preparar la verificación"));
    // The work folder and its files are removed when work goes out of scope, including when refuse
    // throws.
    QTemporaryDir work(QDir(UpdateService::downloadFolder()).filePath(QStringLiteral("verify-XXXXXX")));
    if (!work.isValid())
        refuse(QStringLiteral("no se pudo preparar la verificación"));
    const QString anchors = work.filePath(QStringLiteral("publisher.pem"));
    {
        QFile f(anchors);
        // The pinned PEM is written out as the only trust anchor, for both the signature chain and
        // the timestamp chain.
        if (!f.open(QIODevice::WriteOnly) || f.write(m_pem.toUtf8()) != m_pem.toUtf8().size() || !f.flush())
            refuse(QStringLiteral("no se pudo preparar la verificación"));
    }

    QProcessRunner runner(m_timeout);
    // The chain must end at a certificate of the pinned file; the timestamp chain too.
    const QStringList verifyArgs{QStringLiteral("verify"), QStringLiteral("-in"), path, QStringLiteral("-CAfile"), anchors,
                                 QStringLiteral("-TSA-CAfile"), anchors};
    auto checking = runner.run(m_tool, verifyArgs);
    const ProcessResult checked = co_await std::move(checking);
    if (!checked.started)
        refuse(QStringLiteral("no se pudo ejecutar la herramienta de verificación"));
    if (checked.timedOut)
        refuse(QStringLiteral("la verificación no terminó a tiempo"));
    const QString report = QString::fromUtf8(checked.standardOutput);
    // All five must hold: a normal exit, exit code 0, the "ok" line, no "MISMATCH" anywhere, and
    // "Succeeded" as the last non-empty line.
    if (!checked.normalExit || checked.exitCode != 0 || !report.contains(QStringLiteral("Signature verification: ok")) ||
        report.contains(QStringLiteral("MISMATCH")) || lastLine(report) != QLatin1String("Succeeded"))
        refuse(QStringLiteral("el archivo no está firmado o fue modificado"));
    // Both serials go through normalSerial before they are compared.
    if (primarySignerSerial(report) != normalSerial(QString::fromLatin1(publisher.serialNumber())))
        refuse(QStringLiteral("el firmante no es el editor configurado"));

    // The signer's certificate itself must be the pinned one, not only share its serial.
    const QString signature = work.filePath(QStringLiteral("signature.der"));
    const QStringList extractArgs{QStringLiteral("extract-signature"), QStringLiteral("-in"), path, QStringLiteral("-out"), signature};
    auto extracting = runner.run(m_tool, extractArgs);
    const ProcessResult extracted = co_await std::move(extracting);
    if (!extracted.started || extracted.timedOut || !extracted.normalExit || extracted.exitCode != 0)
        refuse(QStringLiteral("no se pudo leer la firma"));
    QFile sig(signature);
    // The extracted signature must contain the pinned certificate's DER bytes verbatim.
    if (!sig.open(QIODevice::ReadOnly) || !sig.readAll().contains(publisher.toDer()))
        refuse(QStringLiteral("el firmante no es el editor configurado"));
}

UpdateService& UpdateService::instance()
{
    static UpdateService service;
    return service;
}

void UpdateService::setAllowLoopbackHttpForTest(bool allow) { hooks().allowLoopbackHttp = allow; }
void UpdateService::setIdleTimeoutForTest(std::chrono::milliseconds timeout) { hooks().idleTimeout = timeout; }
void UpdateService::setVerifierForTest(SignatureVerifier* verifier) { hooks().verifier = verifier; }
void UpdateService::setLauncherForTest(InstallerLauncher* launcher) { hooks().launcher = launcher; }
void UpdateService::setExitForTest(std::function<void()> exitProgram) { hooks().exitProgram = std::move(exitProgram); }
void UpdateService::resetForTest() { hooks() = TestHooks{}; }

// Example: "1.2.10+5" against "1.10" gives [1,2,10] and [1,10,0]; 2 < 10, so the result is true.
// The part after '+' is dropped, non-numeric pieces such as "3-beta" count as 0, missing pieces
// count as 0, and equal versions are not older.
bool UpdateService::isVersionOlder(const QString& installed, const QString& latest)
{
    const auto parts = [](const QString& v) {
        const QString core = v.section(QLatin1Char('+'), 0, 0);
        const QStringList pieces = core.split(QLatin1Char('.'));
        std::array<qint64, 3> n{0, 0, 0};
        for (int i = 0; i < 3 && i < pieces.size(); ++i) {
            bool ok = false;
            const qint64 value = pieces[i].toLongLong(&ok);
            n[size_t(i)] = ok ? value : 0;
        }
        return n;
    };
    const auto a = parts(installed);
    const auto b = parts(latest);
    for (size_t i = 0; i < 3; ++i) {
        if (a[i] < b[i])
            return true;
        if (a[i] > b[i])
            return false;
    }
    return false;
}

QCoro::Task<UpdateInfo> UpdateService::checkForUpdate()
{
    try {
        HttpRequest request;
        request.url = AppConfig::workerUri(QStringLiteral("/api/auth/check-update"));
        auto sending = HttpClient::get(std::move(request));
        const HttpResult reply = co_await std::move(sending);
        if (!reply.answered() || reply.status != 200)
            throw UpdateError(QStringLiteral("Error al conectar con el servidor de actualizaciones."));
        // An unparsable body yields a null document whose object is empty, so the success check
        // below rejects it.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        const QJsonObject feed = doc.object();
        const QJsonValue success = feed.value(QStringLiteral("success"));
        if (!doc.isObject() || !success.isBool() || !success.toBool())
            throw UpdateError(QStringLiteral("El servidor no retornó un estado exitoso."));
        const QJsonValue latest = feed.value(QStringLiteral("latest_version"));
        if (!latest.isString())
            throw UpdateError(QStringLiteral("La respuesta no indica la última versión."));
        UpdateInfo info;
        info.latestVersion = latest.toString();
        // hasUpdate is set only when the installed version is strictly older.
        info.hasUpdate = isVersionOlder(InstallSettings::current().version, info.latestVersion);
        const QJsonValue url = feed.value(QStringLiteral("windows_url"));
        // A missing or non-string windows_url leaves the address empty; the feed is still
        // returned.
        info.windowsUrl = url.isString() ? url.toString() : QString();
        const QJsonValue notes = feed.value(QStringLiteral("changelog"));
        info.changelog = notes.isString() ? notes.toString() : QStringLiteral("Sin descripción de novedades.");
        co_return info;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("❌ Error en UpdateService.checkForUpdate: ") + QString::fromUtf8(e.what()));
        // Rethrows after logging, so callers still see the UpdateError or parse failure.
        throw;
    }
}

// Example: the path "/dl/a%2Fb.exe" gives the piece "a%2Fb.exe", which decodes to "a/b.exe"; the
// '/' rejects it and the fallback name is used. "setup.exe" is kept, while an empty name, one
// without a dot or one made only of dots falls back too.
QString UpdateService::fileNameFor(const QString& url)
{
    // The last piece as sent, then decoded: an encoded separator must not split it.
    const QString path = QUrl(url).path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    bool onlyDots = true;
    bool plain = !name.isEmpty() && name.contains(QLatin1Char('.'));
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f ||
            c.category() == QChar::Other_Control)
            plain = false;
        if (c != QLatin1Char('.'))
            onlyDots = false;
    }
    return plain && !onlyDots ? name : QString::fromLatin1(kFallbackFileName);
}

QString UpdateService::downloadFolder() { return QDir(AppPaths::supportFolder()).filePath(QStringLiteral("updates")); }

QCoro::Task<QString> UpdateService::downloadUpdate(const QString& address, std::function<void(double)> progress)
{
    const QUrl url(address);
    // The address is checked before any folder or file is touched.
    if (!isDownloadAllowed(url))
        throw UpdateError(QStringLiteral("Dirección de descarga no permitida: ") +
                          url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    const QString folder = downloadFolder();
    if (!ensurePrivateFolder(folder))
        throw UpdateError(QStringLiteral("No se pudo preparar la carpeta de descargas: ") + folder);
    const QString filePath = QDir(folder).filePath(fileNameFor(address));
    // A leftover file is removed first because the open below refuses to overwrite.
    if (QFileInfo::exists(filePath) && !QFile::remove(filePath))
        throw UpdateError(QStringLiteral("No se pudo reemplazar el archivo anterior: ") + filePath);

    QNetworkRequest req(url);
    // Cookies and the cache are neither read nor written, so every download goes to the network
    // and leaves nothing behind.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect waits until the redirected handler below emits redirectAllowed; at most five
    // are followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    // An idle limit: it restarts with every byte received.
    req.setTransferTimeout(int(hooks().idleTimeout.count()));

    QFile file(filePath);
    // NewOnly also fails if the file reappeared after the removal above.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UpdateError(QStringLiteral("No se pudo crear el archivo: ") + filePath);

    // The unique_ptr releases the reply on every exit, including the throws below.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(HttpClient::manager()->get(req));
    QNetworkReply* r = reply.get();
    // Keeps Qt's buffer at 256 KiB, the same size drain reads per chunk.
    r->setReadBufferSize(256 * 1024);
    // The context of every connection below. It is destroyed when the coroutine ends, cutting the
    // connections, so a reply still waiting for its deleteLater never calls lambdas that refer to
    // this frame.
    QObject guard;
    QString failure;
    QString shown;  // when the failure's text is Qt's own
    qint64 total = 0;
    qint64 received = 0;
    bool started = false;
    // Only the first reason is kept; later calls just queue another abort.
    const auto fail = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        // Not from inside the reply's own signal: it would report its error twice.
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(r, &QNetworkReply::redirected, &guard, [&, r](const QUrl& target) {
        // A redirect passes only if its target is allowed and it does not drop from https to http.
        if (isDownloadAllowed(target) && !(isHttps(r->url()) && !isHttps(target)))
            Q_EMIT r->redirectAllowed();
        else
            fail(QStringLiteral("Redirección no permitida"));
    });
    // Runs on metaDataChanged, on readyRead and once more after finished. A status of 0 means the
    // headers have not arrived; any status but 200 fails once; after that, every available byte
    // goes to the file. total comes from Content-Length and is 0 when it is absent or negative.
    const auto drain = [&] {
        if (!failure.isEmpty())
            return;
        if (!started) {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 0)
                return;
            if (status != 200) {
                fail(QStringLiteral("Error al descargar archivo: Código ") + QString::number(status));
                return;
            }
            started = true;
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
        }
        while (r->bytesAvailable() > 0) {
            const QByteArray chunk = r->read(256 * 1024);
            if (file.write(chunk) != chunk.size()) {
                if (failure.isEmpty())
                    shown = QStringLiteral("No se pudo escribir el archivo de la actualización en el disco");
                fail(QStringLiteral("No se pudo escribir el archivo: ") + file.errorString());
                return;
            }
            received += chunk.size();
        }
        if (total > 0 && progress)
            progress(std::min(1.0, double(received) / double(total)));
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, &guard, drain);
    QObject::connect(r, &QNetworkReply::readyRead, &guard, drain);

    // A reply that has already finished will not emit finished again, so waiting for it would
    // never end.
    if (!r->isFinished())
    {
        auto finished = qCoro(r, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Picks up any bytes that arrived together with finished.
    drain();
    // A reply that ended before any data was handled gets its status checked once more.
    if (failure.isEmpty() && !started) {
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200)
            failure = QStringLiteral("Error al descargar archivo: Código ") + QString::number(status);
    }
    // Every abort started by fail records a failure first, so a cancel with none recorded comes
    // from the idle limit expiring.
    if (failure.isEmpty() && r->error() == QNetworkReply::OperationCanceledError)
        failure = QStringLiteral("La descarga se detuvo: no llegaron datos en ") +
                  QString::number(hooks().idleTimeout.count() / 1000.0, 'g', 3) + QStringLiteral(" s");
    else if (failure.isEmpty() && r->error() != QNetworkReply::NoError) {
        failure = QStringLiteral("Error de red en la descarga: ") + r->errorString();
        shown = QStringLiteral("Error de red en la descarga: ") + HttpClient::networkReason(r->error());
    }
    // The length check applies only when Content-Length gave a positive size.
    if (failure.isEmpty() && total > 0 && received != total)
        failure = QStringLiteral("La descarga quedó incompleta");
    // The file is flushed even after a failure; a flush error is recorded only if nothing failed
    // before it.
    if (!file.flush() && failure.isEmpty()) {
        failure = QStringLiteral("No se pudo escribir el archivo: ") + file.errorString();
        shown = QStringLiteral("No se pudo escribir el archivo de la actualización en el disco");
    }
    file.close();
    if (!failure.isEmpty()) {
        logLine(QStringLiteral("Error descargando actualización: ") + failure);
        // The log gets the technical text; the screen gets shown, or the same text when none was
        // set.
        throw UpdateError(failure, shown.isEmpty() ? failure : shown);
    }
    co_return filePath;
}

QCoro::Task<void> UpdateService::installUpdate(const QString& path)
{
    // Built on every call with 60 s per tool run; it is used only when no test verifier is set.
    OsslsigncodeVerifier realVerifier(QString::fromLatin1(OsslsigncodeVerifier::kDefaultTool),
                                      InstallSettings::current().installerPublisherCert, std::chrono::seconds(60));
    SignatureVerifier* verifier = hooks().verifier ? hooks().verifier : &realVerifier;
    try {
        auto verifying = verifier->verify(path);
        co_await std::move(verifying);
    } catch (const std::exception& e) {
        // A refused installer is deleted so it cannot be launched later.
        QFile::remove(path);
        logLine(QStringLiteral("Instalador rechazado: ") + QString::fromUtf8(e.what()));
        throw UpdateError(QString::fromUtf8(e.what()), shownError(e));
    } catch (...) {
        QFile::remove(path);
        throw UpdateError(QStringLiteral("Firma del instalador no válida"));
    }
    DetachedLauncher realLauncher;
    InstallerLauncher* launcher = hooks().launcher ? hooks().launcher : &realLauncher;
    if (!launcher->startDetached(path, {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS")}))
        throw UpdateError(QStringLiteral("No se pudo iniciar el instalador"));
    logLine(QStringLiteral("Instalador iniciado; la aplicación se cerrará."));
    // A test hook replaces the exit, so the test process keeps running.
    if (hooks().exitProgram)
        hooks().exitProgram();
    else
        exitThroughEventLoop();
}
