// A store on a full file system (ext4 with 1 KiB blocks on a loop device), left with its log by
// a killed program or closed cleanly (no log, no index yet): opening it fails with an error naming
// the store and saying the disk is full instead of ending the process, leaves the files as they
// were, and once there is room again every sale is there. Needs root and loop devices; skipped
// where they are missing.
#include "core/app_paths.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "services/database_service.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString kTenant = QStringLiteral("caja");
const char* kWriterFlag = "--full-disk-writer";
const char* kClosingWriterFlag = "--full-disk-closing-writer";
const char* kOpenerFlag = "--full-disk-opener";
constexpr int kSales = 400;

void useFolder(const QString& folder)
{
    AppPaths::setSupportFolderForTest(folder);
    Preferences::reloadForTest(std::make_unique<MemorySecretProtector>());
}

// The child that writes: sales with their items, each id printed once stored, then it waits to
// be killed, or closes the store and ends when `close` is set.
int runWriter(const QString& folder, bool close)
{
    useFolder(folder);
    DatabaseService& db = DatabaseService::instance();
    awaitTask(db.init(kTenant));
    for (int i = 0; i < kSales; ++i) {
        Venta v;
        v.id = QStringLiteral("venta-%1").arg(i);
        v.fechaVenta = Timestamp::now();
        v.totalDolar = 10.0;
        v.itemsJson = QStringLiteral(R"([{"nombre":"%1","cantidad":1}])").arg(QString(1500, QLatin1Char('x')));
        db.saveVenta(v);
        std::fputs(("SALE " + v.id.toStdString() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    if (close)
        DatabaseService::resetForTest();
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
    if (close)
        return 0;
    for (;;)
        ::pause();
}

// The child that opens: prints what init gave.
int runOpener(const QString& folder)
{
    useFolder(folder);
    try {
        awaitTask(DatabaseService::instance().init(kTenant));
        std::printf("OPENED %d\n", int(DatabaseService::instance().getAllVentas().size()));
    } catch (const std::exception& e) {
        std::printf("ERROR %s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}

bool run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A small ext4 with 1 KiB blocks, mounted for the test's lifetime.
class LoopFileSystem {
public:
    bool mount(QString* why)
    {
        if (::geteuid() != 0) {
            *why = QStringLiteral("mounting a loop file system needs root");
            return false;
        }
        const QString image = m_dir.filePath(QStringLiteral("fs.img"));
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(8 * 1024 * 1024)) {
            *why = QStringLiteral("cannot make the image file");
            return false;
        }
        f.close();
        QString out;
        if (!run(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-b", "1024", "-m", "0", image}, &out)) {
            *why = QStringLiteral("mkfs.ext4 failed: ") + out;
            return false;
        }
        m_point = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_point);
        if (!run(QStringLiteral("mount"), {"-o", "loop", image, m_point}, &out)) {
            *why = QStringLiteral("cannot mount a loop file system here: ") + out;
            m_point.clear();
            return false;
        }
        return true;
    }
    ~LoopFileSystem()
    {
        if (!m_point.isEmpty())
            run(QStringLiteral("umount"), {m_point});
    }
    QString point() const { return m_point; }

private:
    QTemporaryDir m_dir;
    QString m_point;
};

// Writes until the file system refuses another byte.
bool fill(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    for (const int chunk : {65536, 1024}) {
        const QByteArray block(chunk, '\0');
        while (f.write(block) == chunk) {
        }
    }
    f.close();
    ::sync();
    return true;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class FullDiskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openingOnAFullDiskFailsCleanly_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("left with its log by a killed writer") << false;
        QTest::newRow("closed cleanly, no log or index yet") << true;
    }
    void openingOnAFullDiskFailsCleanly()
    {
        QFETCH(bool, closed);
        LoopFileSystem fs;
        QString why;
        if (!fs.mount(&why))
            QSKIP(qPrintable(why));
        const QString folder = fs.point() + QStringLiteral("/datos");
        const QString file = folder + QStringLiteral("/tenants/") + kTenant + QLatin1Char('/') + kTenant + QStringLiteral(".sqlite");
        const QString helper = qEnvironmentVariable("POS_TEST_HELPER", QCoreApplication::applicationFilePath());
        {
            TestEnv env;
            useFolder(folder);
            Preferences::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("huella"));
        }

        // A writer killed after its sales: the store's log and its index stay behind. Or one that
        // closes the store: neither is left.
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(helper, {QString::fromLatin1(closed ? kClosingWriterFlag : kWriterFlag), folder});
        QVERIFY2(writer.waitForStarted(10000), qPrintable(writer.errorString()));
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += writer.readAllStandardOutput();
                return out.contains("READY\n") || writer.state() == QProcess::NotRunning;
            },
            60000));
        if (closed) {
            QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer.exitCode(), 0);
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-shm")));
        } else {
            QVERIFY2(writer.state() == QProcess::Running, out.right(400).constData());
            writer.kill();
            QVERIFY(writer.waitForFinished(10000));
            QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
        }
        QCOMPARE(out.count("SALE "), kSales);

        QVERIFY(fill(fs.point() + QStringLiteral("/relleno")));
        struct statvfs st {};
        QCOMPARE(::statvfs(fs.point().toUtf8().constData(), &st), 0);
        QVERIFY2(st.f_bavail == 0, qPrintable(QStringLiteral("%1 blocks free").arg(st.f_bavail)));
        const QByteArray store = bytesOf(file);
        const QByteArray log = bytesOf(file + QStringLiteral("-wal"));

        // Full: an error that names the store, from a process that ends normally.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QProcess opener;
            opener.start(helper, {QString::fromLatin1(kOpenerFlag), folder});
            QVERIFY(opener.waitForFinished(60000));
            const QString said = QString::fromLocal8Bit(opener.readAllStandardOutput()).trimmed();
            QVERIFY2(opener.exitStatus() == QProcess::NormalExit,
                     "the opener did not end normally");
            QVERIFY2(said.startsWith(QStringLiteral("ERROR No se pudo abrir el almacén ") + file + QStringLiteral(": ")), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("el disco está lleno")), qPrintable(said));
            QVERIFY(bytesOf(file) == store);
            QVERIFY(bytesOf(file + QStringLiteral("-wal")) == log);
        }

        // Room again: every sale is there.
        QVERIFY(QFile::remove(fs.point() + QStringLiteral("/relleno")));
        ::sync();
        QProcess opener;
        opener.start(helper, {QString::fromLatin1(kOpenerFlag), folder});
        QVERIFY(opener.waitForFinished(60000));
        QCOMPARE(QString::fromLocal8Bit(opener.readAllStandardOutput()).trimmed(), QStringLiteral("OPENED %1").arg(kSales));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kWriterFlag) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), false);
    if (argc == 3 && qstrcmp(argv[1], kClosingWriterFlag) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]), true);
    if (argc == 3 && qstrcmp(argv[1], kOpenerFlag) == 0)
        return runOpener(QString::fromLocal8Bit(argv[2]));
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "full_disk_test.moc"
