// One program per data folder: while a copy holds the folder's lock, another holder (in this
// process or another) is refused with the Spanish reason, and the first keeps it; once the holder
// ends, by closing or by kill -9, the next start gets it, though the lock file stays behind.
#include "core/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kHolderFlag = "--hold-instance-lock";

// The child: takes the lock, says whether it got it, then waits to be killed.
int runHolder(const QString& folder)
{
    const InstanceLock lock(folder);
    std::printf(lock.state() == InstanceLock::State::Held ? "HELD\n" : "REFUSED\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

const QString kRunning = QStringLiteral("ya está abierto en esta computadora");

}  // namespace

class InstanceLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two holders of one process, then a third after the first lets go.
    void secondHolderIsRefusedAndFirstKeepsIt()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("datos/Vedovuvizi POS"));
        auto first = std::make_unique<InstanceLock>(folder);
        QCOMPARE(first->state(), InstanceLock::State::Held);
        QVERIFY(first->refusal().isEmpty());
        struct stat st {};
        QCOMPARE(::stat(folder.toUtf8().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);

        for (int attempt = 0; attempt < 2; ++attempt) {
            const InstanceLock second(folder);
            QCOMPARE(second.state(), InstanceLock::State::HeldElsewhere);
            QVERIFY2(second.refusal().contains(kRunning), qPrintable(second.refusal()));
        }
        // Another folder is another program's business.
        const InstanceLock elsewhere(dir.filePath(QStringLiteral("otros datos")));
        QCOMPARE(elsewhere.state(), InstanceLock::State::Held);

        first.reset();
        const InstanceLock next(folder);
        QCOMPARE(next.state(), InstanceLock::State::Held);
    }

    // A holder in another process, ended by kill -9 (no chance to clean up) or by a plain kill.
    void lockOfAKilledCopyDoesNotBlock_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGKILL") << int(SIGKILL);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void lockOfAKilledCopyDoesNotBlock()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Vedovuvizi POS"));
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHolderFlag), folder});
        QVERIFY2(holder.waitForStarted(10000), qPrintable(holder.errorString()));
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += holder.readAllStandardOutput();
                return out.contains('\n') || holder.state() == QProcess::NotRunning;
            },
            20000));
        QCOMPARE(out, QByteArray("HELD\n"));

        {
            const InstanceLock mine(folder);
            QCOMPARE(mine.state(), InstanceLock::State::HeldElsewhere);
            QVERIFY2(mine.refusal().contains(kRunning), qPrintable(mine.refusal()));
        }
        QCOMPARE(holder.state(), QProcess::Running);

        QCOMPARE(::kill(pid_t(holder.processId()), signal), 0);
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(InstanceLock::fileName())));

        const InstanceLock next(folder);
        QCOMPARE(next.state(), InstanceLock::State::Held);
    }

    // A folder that cannot be made: no lock, and a reason that says so.
    void unusableFolderIsRefused()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("archivo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const InstanceLock lock(blocker.fileName() + QStringLiteral("/Vedovuvizi POS"));
        QCOMPARE(lock.state(), InstanceLock::State::Failed);
        QVERIFY2(lock.refusal().contains(QStringLiteral("No se pudo comprobar")), qPrintable(lock.refusal()));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kHolderFlag) == 0)
        return runHolder(QString::fromLocal8Bit(argv[2]));
    InstanceLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "instance_lock_test.moc"
