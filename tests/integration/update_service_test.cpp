// The update service against a loopback feed and download server, and the signature check with
// a CA, publishers and a small PE file made here with openssl and osslsigncode.
#include "core/install_settings.h"
#include "core/log.h"
#include "services/update_service.h"
#include "support/await_task.h"
#include "support/stub_http_server.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

const QString kOpenssl = QStringLiteral("/usr/bin/openssl");
const QString kSigner = QString::fromLatin1(OsslsigncodeVerifier::kDefaultTool);

// A minimal valid 32-bit PE image: one section holding a "ret".
QByteArray smallPe()
{
    // Fills 1024 bytes with zeros, so every field not written below stays zero. The headers sit in
    // the first 0x200 bytes and the single 512-byte section runs from 0x200 to 0x400.
    // SigningKit::make checks that exactly 1024 bytes reach disk.
    QByteArray f(1024, '\0');
    // The helpers write little-endian values at absolute file offsets straight into f, so every
    // offset plus its width must stay below 1024.
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, f.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, f.data() + at); };
    f[0] = 'M';
    f[1] = 'Z';
    // Offset 0x3c holds the file offset of the PE signature. A value of 64 puts the signature
    // directly after the 64-byte DOS header.
    put32(0x3c, 64);
    f.replace(64, 4, QByteArray("PE\0\0", 4));
    // The COFF header follows the 4-byte signature: 64 + 4 = 68.
    const int coff = 68;
    put16(coff, 0x14c);       // i386
    put16(coff + 2, 1);       // sections
    put16(coff + 16, 224);    // optional header size
    put16(coff + 18, 0x0102); // executable, 32-bit
    // The optional header starts after the 20-byte COFF header, at 68 + 20 = 88. Its 224 bytes
    // must match the size stored at coff + 16, because the section table is found by that size.
    const int opt = coff + 20;
    put16(opt, 0x10b);
    put32(opt + 4, 512);        // code size
    put32(opt + 16, 0x1000);    // entry point
    put32(opt + 20, 0x1000);    // code base
    put32(opt + 24, 0x2000);    // data base
    put32(opt + 28, 0x400000);  // image base
    put32(opt + 32, 0x1000);    // section alignment
    put32(opt + 36, 0x200);     // file alignment
    put16(opt + 40, 4);         // OS version
    put16(opt + 48, 4);         // subsystem version
    put32(opt + 56, 0x2000);    // image size
    put32(opt + 60, 0x200);     // headers size
    put16(opt + 68, 2);         // GUI
    put32(opt + 72, 0x100000);
    put32(opt + 76, 0x1000);
    put32(opt + 80, 0x100000);
    put32(opt + 84, 0x1000);
    put32(opt + 92, 16);        // data directories
    // The section table starts at 88 + 224 = 312, which is inside the 0x200 bytes declared as the
    // header size.
    const int sec = opt + 224;
    f.replace(sec, 5, QByteArray(".text"));
    put32(sec + 8, 0x1000);
    put32(sec + 12, 0x1000);
    put32(sec + 16, 512);
    // Raw data of 512 bytes at file offset 0x200. This is where the single code byte is placed
    // below and where tampered.exe later overwrites one byte.
    put32(sec + 20, 0x200);
    put32(sec + 36, 0x60000020);
    // The one code byte sits at the section's file offset, which the section maps to the entry
    // point 0x1000.
    f[0x200] = char(0xc3);
    return f;
}

// Runs a tool in dir and blocks for at most 30 s. It returns false on timeout, crash or non-zero
// exit, and logs stderr only for the last two. On timeout, QProcess's destructor kills the
// process.
bool run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return false;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    return true;
}

// A CA, the publisher and another publisher it signed, an unsigned PE and its signed forms.
struct SigningKit {
    // The directory is removed with all keys, certificates and executables when the kit is
    // destroyed. The static kit in signature() lives until program exit.
    QTemporaryDir dir;
    // Filled only at the end of a successful make(). The same string is passed as the pin to the
    // verifier and to installerPublisherCert.
    QString pinned;  // publisher certificate then the CA, PEM

    QString path(const QString& name) const { return dir.filePath(name); }

    // Builds every artifact with openssl and the signer, stopping at the first failure. Bare file
    // names resolve against dir because dir is the working directory of each run. Call it once per
    // kit.
    bool make()
    {
        const QString d = dir.path();
        // A self-signed CA valid for 30 days, marked as a CA with certificate-signing usage so it
        // can issue both leaf certificates.
        if (!run(kOpenssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                            "-subj", "/CN=Prueba CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                            "keyUsage=critical,keyCertSign"},
                 d))
            return false;
        // One extension file serves both leaf certificates: not a CA, code-signing usage. Both
        // therefore chain to the CA, and only the pinned publisher certificate tells them apart.
        QFile ext(path("ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
        ext.close();
        for (const QString n : {QStringLiteral("publisher"), QStringLiteral("other")}) {
            // For each name: a key and request, then a certificate issued by the CA for 10 days.
            // -CAcreateserial creates the serial file on the first pass and the second pass reuses
            // it.
            if (!run(kOpenssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", n + ".key", "-out", n + ".csr", "-subj", "/CN=" + n}, d) ||
                !run(kOpenssl, {"x509", "-req", "-in", n + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                                n + ".pem", "-days", "10", "-extfile", "ext.cnf"},
                     d))
                return false;
        }
        QFile pe(path("plain.exe"));
        if (!pe.open(QIODevice::WriteOnly) || pe.write(smallPe()) != 1024)
            return false;
        pe.close();
        // Two signed copies of the same image that differ only in signer. These feed the "other
        // publisher, same CA" row.
        for (const QString n : {QStringLiteral("publisher"), QStringLiteral("other")})
            if (!run(kSigner, {"sign", "-certs", n + ".pem", "-key", n + ".key", "-in", "plain.exe", "-out", n + ".exe"}, d))
                return false;
        // One byte of the signed code changed after signing.
        QFile::copy(path("publisher.exe"), path("tampered.exe"));
        // Writes 0x90 at offset 0x200, where smallPe placed its only code byte. The signature rows
        // expect this file to be rejected with the same message as the unsigned one.
        QFile t(path("tampered.exe"));
        if (!t.open(QIODevice::ReadWrite) || !t.seek(0x200) || t.write("\x90", 1) != 1)
            return false;
        t.close();
        // The publisher's PEM followed by the CA's PEM, read back from disk.
        pinned = QString::fromUtf8(readAll(path("publisher.pem")) + readAll(path("ca.pem")));
        return true;
    }
    // Returns an empty array when the file cannot be opened, so a missing PEM shortens the pin
    // instead of raising an error.
    static QByteArray readAll(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Answers every request with fixed bytes and then closes: a reply without a length.
class RawReplyServer : public QObject {
public:
    explicit RawReplyServer(QByteArray reply) : m_reply(std::move(reply))
    {
        // Port 0 lets the OS choose a free port; url() reads the chosen port back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // Accumulates request bytes until the blank line that ends the headers, then
                // writes the reply once and disconnects. The disconnect is what ends the body,
                // because no Content-Length is sent. m_head and m_answered belong to the server,
                // not the socket, so it answers one request in its lifetime.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_head += s->readAll();
                    if (!m_head.contains("\r\n\r\n") || m_answered)
                        return;
                    m_answered = true;
                    s->write(m_reply);
                    s->disconnectFromHost();
                });
            }
        });
    }
    // Joins the bound port and path; path is expected to begin with '/'.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_head;
    bool m_answered = false;
};

// Records every path it is asked to check. It throws UpdateError carrying refusal when refusal is
// non-empty, and otherwise accepts.
class FakeVerifier : public SignatureVerifier {
public:
    QString refusal;
    QStringList checked;
    QCoro::Task<void> verify(const QString& path) override
    {
        checked << path;
        if (!refusal.isEmpty())
            throw UpdateError(refusal);
        co_return;
    }
};

// Counts calls and keeps the last program and arguments. It returns ok, so a failed start can be
// simulated without running anything.
class FakeLauncher : public InstallerLauncher {
public:
    bool ok = true;
    QString program;
    QStringList arguments;
    int starts = 0;
    bool startDetached(const QString& p, const QStringList& a) override
    {
        ++starts;
        program = p;
        arguments = a;
        return ok;
    }
};

}  // namespace

class UpdateServiceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<StubHttpServer> m_stub;

    // Aims the feed at the stub and sets the running version that latest_version is compared with.
    // The default 1.2.0 makes the "same version" row report no update.
    void pointFeedAtStub(const QString& version = QStringLiteral("1.2.0"))
    {
        InstallSettings s = InstallSettings::current();
        s.workerBaseUrl = m_stub->baseUrl();
        s.version = version;
        InstallSettings::setForTest(s);
    }
    // Drives checkForUpdate to completion. Tests catch the UpdateError it throws around this call.
    UpdateInfo check() { return awaitTask(UpdateService::instance().checkForUpdate()); }

private Q_SLOTS:
    // A fresh environment and stub for every test function. Loopback HTTP is allowed so downloads
    // may use the stub's plain http address.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_stub = std::make_unique<StubHttpServer>();
        QVERIFY(m_stub->isListening());
        UpdateService::setAllowLoopbackHttpForTest(true);
    }
    void cleanup()
    {
        // Clears the service's test hooks before the stub and environment they may point at are
        // destroyed.
        UpdateService::resetForTest();
        m_stub.reset();
        m_env.reset();
    }

    void feedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The last three columns are read only when error is empty. With an error, the check must
        // throw that exact text and log it.
        QTest::addColumn<QString>("error");  // empty: an answer
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("changelog");
        const QString connectError = QStringLiteral("Error al conectar con el servidor de actualizaciones.");
        const QString notSuccess = QStringLiteral("El servidor no retornó un estado exitoso.");
        // 1.3.0 is newer than the running 1.2.0, so there is an update, and the url and changelog
        // are passed through unchanged.
        QTest::newRow("newer") << 200 << QByteArray("{\"success\":true,\"latest_version\":\"1.3.0\",\"windows_url\":\"https://x.app/S.exe\",\"changelog\":\"Mejoras\"}")
                               << "" << true << "https://x.app/S.exe" << "Mejoras";
        QTest::newRow("same version") << 200 << QByteArray("{\"success\":true,\"latest_version\":\"1.2.0\"}") << "" << false << ""
                                      << "Sin descripción de novedades.";
        // 2.0 is newer than 1.2.0. A null url becomes an empty string and a null changelog gets
        // the default text.
        QTest::newRow("nulls") << 200 << QByteArray("{\"success\":true,\"latest_version\":\"2.0\",\"windows_url\":null,\"changelog\":null}")
                               << "" << true << "" << "Sin descripción de novedades.";
        // A non-2xx status gives the connection error even when the body reports success.
        QTest::newRow("status 500") << 500 << QByteArray("{\"success\":true,\"latest_version\":\"9.0.0\"}") << connectError << false << "" << "";
        QTest::newRow("status 404") << 404 << QByteArray() << connectError << false << "" << "";
        QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"latest_version\":\"9.0.0\"}") << notSuccess << false << "" << "";
        // success must be the JSON boolean true. A string, a missing key or an unparseable body
        // all give notSuccess.
        QTest::newRow("success as text") << 200 << QByteArray("{\"success\":\"true\",\"latest_version\":\"9.0.0\"}") << notSuccess << false << "" << "";
        QTest::newRow("success missing") << 200 << QByteArray("{\"latest_version\":\"9.0.0\"}") << notSuccess << false << "" << "";
        QTest::newRow("not json") << 200 << QByteArray("<html>") << notSuccess << false << "" << "";
        QTest::newRow("version missing") << 200 << QByteArray("{\"success\":true}") << "La respuesta no indica la última versión." << false << "" << "";
        // latest_version must be a JSON string; a number is treated like a missing value.
        QTest::newRow("version a number") << 200 << QByteArray("{\"success\":true,\"latest_version\":2}") << "La respuesta no indica la última versión." << false << "" << "";
    }
    // Every row must produce exactly one GET to /api/auth/check-update with no Authorization
    // header. A failing row must also log the fixed prefix followed by the error text.
    void feedAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, hasUpdate);
        QFETCH(QString, url);
        QFETCH(QString, changelog);
        pointFeedAtStub();
        m_stub->enqueue(StubReply::json(body, status));
        LogCapture log;
        if (error.isEmpty()) {
            const UpdateInfo info = check();
            QCOMPARE(info.hasUpdate, hasUpdate);
            QCOMPARE(info.windowsUrl, url);
            QCOMPARE(info.changelog, changelog);
        } else {
            try {
                // QFAIL returns from the test function rather than throwing, so the catch below
                // sees only the service's own error.
                check();
                QFAIL("the check answered");
            } catch (const UpdateError& e) {
                QCOMPARE(e.text(), error);
            }
            QVERIFY(log.contains(QStringLiteral("❌ Error en UpdateService.checkForUpdate: ") + error));
        }
        QCOMPARE(m_stub->requestCount(), 1);
        const StubRequest r = m_stub->requests().at(0);
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/api/auth/check-update"));
        QVERIFY(!r.header("Authorization"));
    }

    void feedUnreachable()
    {
        // Nothing listens on this port, so the check fails while connecting. Only the exception
        // type is asserted.
        const quint16 port = StubHttpServer::unusedPort();
        InstallSettings s = InstallSettings::current();
        s.workerBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        InstallSettings::setForTest(s);
        QVERIFY_THROWS_EXCEPTION(UpdateError, check());
    }

    void download_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }
    // The same payload is served two ways: by the stub, with a known length, and by the raw
    // server, with no length and the body ended by closing the connection.
    void download()
    {
        QFETCH(bool, withLength);
        // 300 KiB plus 7 bytes of the pattern i * 31 truncated to a char. The size is not a round
        // number, and a lost or shifted chunk changes the content.
        QByteArray payload(300 * 1024 + 7, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 31);
        StubReply reply;
        reply.body = payload;
        m_stub->enqueue(reply);
        // Both servers exist in each row, but only the one chosen by withLength receives a
        // request.
        RawReplyServer unsized("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + payload);
        // A stale file of that name is replaced.
        QDir().mkpath(UpdateService::downloadFolder());
        // The stale file is 900 KiB, larger than the payload. A download that overwrote it without
        // truncating would leave trailing 'x' bytes and fail the comparison.
        QFile stale(QDir(UpdateService::downloadFolder()).filePath("Setup-1.3.exe"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(900 * 1024, 'x'));
        stale.close();

        QList<double> reports;
        const QString address = withLength ? m_stub->url("/dl/Setup-1.3.exe").toString() : unsized.url("/dl/Setup-1.3.exe");
        const QString path = awaitTask(UpdateService::instance().downloadUpdate(address, [&](double p) { reports << p; }));
        QCOMPARE(path, QDir(UpdateService::downloadFolder()).filePath("Setup-1.3.exe"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), payload);
        // The download folder must not be readable by group or others.
        QCOMPARE(QFileInfo(UpdateService::downloadFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // With a length, fractions must stay within 0..1, never decrease, and end at exactly 1.0.
        // Without a length, no fraction may be reported.
        if (withLength) {
            QVERIFY(!reports.isEmpty());
            QCOMPARE(reports.last(), 1.0);
            for (int i = 0; i < reports.size(); ++i) {
                QVERIFY(reports[i] >= 0 && reports[i] <= 1.0);
                if (i > 0)
                    QVERIFY(reports[i] >= reports[i - 1]);
            }
        } else {
            QVERIFY(reports.isEmpty());
        }
    }

    void downloadRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowLoopback");
        QTest::addColumn<QString>("error");
        // An address starting with '/' is served by the stub; any other address is used as given.
        // Errors are matched by prefix only.
        QTest::newRow("404") << "/dl/S.exe" << true << "Error al descargar archivo: Código 404";
        QTest::newRow("plain http outside tests") << "/dl/S.exe" << false << "Dirección de descarga no permitida";
        // A file URL, or plain http to a non-loopback host, is refused even while loopback HTTP is
        // allowed.
        QTest::newRow("file scheme") << "file:///etc/passwd" << true << "Dirección de descarga no permitida";
        QTest::newRow("http elsewhere") << "http://192.0.2.1/S.exe" << true << "Dirección de descarga no permitida";
    }
    void downloadRefusals()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowLoopback);
        QFETCH(QString, error);
        UpdateService::setAllowLoopbackHttpForTest(allowLoopback);
        // A 404 is queued in every row, but only the "404" row is expected to reach it.
        m_stub->enqueue(StubReply::text("no", 404));
        const QString url = address.startsWith('/') ? m_stub->url(address).toString() : address;
        try {
            awaitTask(UpdateService::instance().downloadUpdate(url, {}));
            QFAIL("the download answered");
        } catch (const UpdateError& e) {
            QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
        }
        // Refused addresses must be rejected before any request reaches the stub. The "404" row is
        // excluded because it does reach the stub.
        if (!allowLoopback || !address.startsWith('/'))
            QCOMPARE(m_stub->requestCount(), 0);
    }

    void downloadStall()
    {
        // With a 400 ms idle limit, the stub sends the head and 64 bytes and then stays silent for
        // 5 s, so the download must fail with the idle message.
        UpdateService::setIdleTimeoutForTest(std::chrono::milliseconds(400));
        StubReply slow;
        slow.body = QByteArray(64, 'a');
        slow.headers = {{"Content-Length", "100000"}};
        slow.trickleInterval = std::chrono::milliseconds(5000);  // head, then silence
        m_stub->enqueue(slow);
        QList<double> reports;
        try {
            awaitTask(UpdateService::instance().downloadUpdate(m_stub->url("/dl/S.exe").toString(), [&](double p) { reports << p; }));
            QFAIL("the stalled download answered");
        } catch (const UpdateError& e) {
            QVERIFY2(e.text().contains("no llegaron datos"), qPrintable(e.text()));
        }
        // Any progress reported must reflect only the 64 bytes that arrived: 64 / 100000 =
        // 0.00064, below 0.01.
        for (double p : reports)
            QVERIFY(p < 0.01);
    }

    void downloadRedirectToPlainHttpElsewhere()
    {
        // The redirect points to plain http on another host. The download must end in UpdateError,
        // and the stub sees only the original request.
        m_stub->enqueue(StubReply::redirect(QUrl("http://192.0.2.1/S.exe")));
        QVERIFY_THROWS_EXCEPTION(UpdateError, awaitTask(UpdateService::instance().downloadUpdate(m_stub->url("/dl/S.exe").toString(), {})));
        QCOMPARE(m_stub->requestCount(), 1);
    }

    // Install must check the file once, launch it with /SILENT /CLOSEAPPLICATIONS, call the exit
    // hook once, and leave the file in place.
    void installStartsVerifiedFile()
    {
        FakeVerifier verifier;
        FakeLauncher launcher;
        int exits = 0;
        UpdateService::setVerifierForTest(&verifier);
        UpdateService::setLauncherForTest(&launcher);
        UpdateService::setExitForTest([&] { ++exits; });
        const QString file = QDir(m_env->folder()).filePath("S.exe");
        // The temporary QFile creates an empty file and closes it when destroyed.
        QFile(file).open(QIODevice::WriteOnly);
        awaitTask(UpdateService::instance().installUpdate(file));
        QCOMPARE(verifier.checked, QStringList{file});
        QCOMPARE(launcher.program, file);
        QCOMPARE(launcher.arguments, (QStringList{"/SILENT", "/CLOSEAPPLICATIONS"}));
        QCOMPARE(exits, 1);
        QVERIFY(QFile::exists(file));
    }

    void installRefusals_data()
    {
        QTest::addColumn<bool>("verifierRefuses");
        QTest::addColumn<bool>("launchFails");
        QTest::newRow("signature refused") << true << false;
        QTest::newRow("start failed") << false << true;
    }
    // A refused signature must stop before launch and delete the file. A failed launch keeps the
    // file. In neither case is the exit hook called.
    void installRefusals()
    {
        QFETCH(bool, verifierRefuses);
        QFETCH(bool, launchFails);
        FakeVerifier verifier;
        if (verifierRefuses)
            verifier.refusal = QStringLiteral("firma rota");
        FakeLauncher launcher;
        launcher.ok = !launchFails;
        int exits = 0;
        UpdateService::setVerifierForTest(&verifier);
        UpdateService::setLauncherForTest(&launcher);
        UpdateService::setExitForTest([&] { ++exits; });
        const QString file = QDir(m_env->folder()).filePath("S.exe");
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY_THROWS_EXCEPTION(UpdateError, awaitTask(UpdateService::instance().installUpdate(file)));
        QCOMPARE(exits, 0);
        QCOMPARE(launcher.starts, verifierRefuses ? 0 : 1);
        QCOMPARE(QFile::exists(file), !verifierRefuses);
    }

    void signature_data()
    {
        QTest::addColumn<QString>("file");
        // A pin of "none" leaves pem empty, which is expected to give "no hay un editor
        // configurado".
        QTest::addColumn<QString>("pin");  // "kit": publisher and CA; "none"; "other": other publisher and CA
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::newRow("good") << "publisher.exe" << "kit" << kSigner << "";
        QTest::newRow("unsigned") << "plain.exe" << "kit" << kSigner << "no está firmado";
        QTest::newRow("tampered") << "tampered.exe" << "kit" << kSigner << "no está firmado";
        QTest::newRow("other publisher, same CA") << "other.exe" << "kit" << kSigner << "el firmante no es el editor configurado";
        QTest::newRow("pinned to the other") << "publisher.exe" << "other" << kSigner << "el firmante no es el editor configurado";
        QTest::newRow("no publisher configured") << "publisher.exe" << "none" << kSigner << "no hay un editor configurado";
        // The tool must exist at the given path. A bare name is refused with the same message as a
        // missing path.
        QTest::newRow("no tool") << "publisher.exe" << "kit" << "/nonexistent/osslsigncode" << "no se encontró la herramienta";
        QTest::newRow("relative tool") << "publisher.exe" << "kit" << "osslsigncode" << "no se encontró la herramienta";
    }
    void signature()
    {
        QFETCH(QString, file);
        QFETCH(QString, pin);
        QFETCH(QString, tool);
        QFETCH(QString, error);
        if (!QFileInfo(kSigner).isExecutable() || !QFileInfo(kOpenssl).isExecutable())
            QSKIP("osslsigncode and openssl are needed");
        // Static, so the kit is built once for all rows rather than running openssl and the signer
        // again for each row. A failed build fails every row.
        static SigningKit kit;
        static const bool made = kit.make();
        QVERIFY(made);
        QString pem;
        if (pin == "kit")
            pem = kit.pinned;
        else if (pin == "other")
            pem = QString::fromUtf8(SigningKit::readAll(kit.path("other.pem")) + SigningKit::readAll(kit.path("ca.pem")));
        // Gives the tool 30 s, enough for a real run on the small image.
        OsslsigncodeVerifier verifier(tool, pem, std::chrono::seconds(30));
        try {
            awaitTask(verifier.verify(kit.path(file)));
            QVERIFY2(error.isEmpty(), "accepted");
        } catch (const UpdateError& e) {
            QVERIFY2(!error.isEmpty() && e.text().contains(error), qPrintable(e.text()));
        }
    }

    void signatureTimeout()
    {
        // A tool that never answers is killed at the limit and the file refused.
        QTemporaryDir dir;
        // The tool is a script that sleeps 30 s, checked against a 300 ms limit, so only the
        // timeout path can end the check.
        const QString tool = dir.filePath("slow-tool");
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 30\n");
        script.close();
        // Owner read and execute only, enough for the verifier to run it.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Built per call here, unlike the static kit in signature().
        SigningKit kit;
        if (!QFileInfo(kSigner).isExecutable() || !QFileInfo(kOpenssl).isExecutable())
            QSKIP("osslsigncode and openssl are needed");
        QVERIFY(kit.make());
        OsslsigncodeVerifier verifier(tool, kit.pinned, std::chrono::milliseconds(300));
        try {
            awaitTask(verifier.verify(kit.path("publisher.exe")));
            QFAIL("accepted");
        } catch (const UpdateError& e) {
            QVERIFY2(e.text().contains("no terminó a tiempo"), qPrintable(e.text()));
        }
    }

    // Uses the real verifier with the kit's pin set in settings. The other publisher's file must
    // be refused, deleted and never launched. The publisher's file must then launch once and call
    // the exit hook once.
    void installWithRealCheckDeletesRefusedFile()
    {
        if (!QFileInfo(kSigner).isExecutable() || !QFileInfo(kOpenssl).isExecutable())
            QSKIP("osslsigncode and openssl are needed");
        SigningKit kit;
        QVERIFY(kit.make());
        InstallSettings s = InstallSettings::current();
        s.installerPublisherCert = kit.pinned;
        InstallSettings::setForTest(s);
        FakeLauncher launcher;
        int exits = 0;
        UpdateService::setLauncherForTest(&launcher);
        UpdateService::setExitForTest([&] { ++exits; });
        const QString bad = QDir(m_env->folder()).filePath("other.exe");
        QVERIFY(QFile::copy(kit.path("other.exe"), bad));
        QVERIFY_THROWS_EXCEPTION(UpdateError, awaitTask(UpdateService::instance().installUpdate(bad)));
        QVERIFY(!QFile::exists(bad));
        QCOMPARE(launcher.starts, 0);
        const QString good = QDir(m_env->folder()).filePath("publisher.exe");
        QVERIFY(QFile::copy(kit.path("publisher.exe"), good));
        awaitTask(UpdateService::instance().installUpdate(good));
        QCOMPARE(launcher.starts, 1);
        QCOMPARE(exits, 1);
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "update_service_test.moc"
