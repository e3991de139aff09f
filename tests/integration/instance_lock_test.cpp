// One program per data folder: while a copy holds the folder's lock, another holder (in this
// process or another) is refused with the Spanish reason, and the first keeps it; once the holder
// ends, by closing or by kill -9, the next start gets it, though the lock file stays behind.
#include "core/instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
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

// What may lie at the lock file's path before the program starts.
enum class AtPath { Nothing, LeftByEarlierRun, LeftOpenToOthers, LinkToFile, LinkToNothing, LinkToFolder, HardLink, Folder, Fifo };

struct Seen {
    bool exists = false;
    mode_t type = 0;
    int mode = 0;
    QByteArray content;
};

// What lies at the path, without following a link.
Seen look(const QString& path)
{
    Seen seen;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return seen;
    seen.exists = true;
    seen.type = st.st_mode & S_IFMT;
    seen.mode = int(st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            seen.content = file.readAll();
    }
    return seen;
}

bool writeFile(const QString& path, const QByteArray& content, int mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// Whether another holder could take an exclusive lock on the file right now.
bool lockableElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

Q_DECLARE_METATYPE(AtPath)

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

    // Whatever lies at the lock file's path is never followed or changed: a link (to a file, to
    // nothing, to a folder), a second name of another file, a folder or a pipe is refused with the
    // path and the reason, and what it points at keeps its rights and content and is not locked.
    // A plain file is used as it is; only a file the program makes is made owner-only, under any
    // umask.
    void lockFileIsNeverFollowed_data()
    {
        QTest::addColumn<AtPath>("atPath");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("mode");  // of what lies at the path afterwards (a link: of its target)
        QTest::newRow("nothing") << AtPath::Nothing << true << QString() << 0600;
        QTest::newRow("a file left by an earlier run") << AtPath::LeftByEarlierRun << true << QString() << 0600;
        QTest::newRow("a file readable by others") << AtPath::LeftOpenToOthers << true << QString() << 0644;
        QTest::newRow("a link to a file elsewhere") << AtPath::LinkToFile << false << QStringLiteral("es un enlace a otro archivo") << 0644;
        QTest::newRow("a link to nothing") << AtPath::LinkToNothing << false << QStringLiteral("es un enlace a otro archivo") << 0;
        QTest::newRow("a link to a folder") << AtPath::LinkToFolder << false << QStringLiteral("es un enlace a otro archivo") << 0755;
        QTest::newRow("a second name of a file elsewhere") << AtPath::HardLink << false << QStringLiteral("es un enlace a otro archivo") << 0644;
        QTest::newRow("a folder") << AtPath::Folder << false << QStringLiteral("es una carpeta, no un archivo") << 0755;
        QTest::newRow("a pipe") << AtPath::Fifo << false << QStringLiteral("no es un archivo común") << 0644;
    }

    void lockFileIsNeverFollowed()
    {
        QFETCH(AtPath, atPath);
        QFETCH(bool, held);
        QFETCH(QString, reason);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Vedovuvizi POS"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(InstanceLock::fileName());
        const QByteArray pathBytes = QFile::encodeName(path);
        const QString elsewhere = dir.filePath(QStringLiteral("ajeno"));
        const QByteArray content = "datos de otro programa\n";
        switch (atPath) {
        case AtPath::Nothing: break;
        case AtPath::LeftByEarlierRun: QVERIFY(writeFile(path, {}, 0600)); break;
        case AtPath::LeftOpenToOthers: QVERIFY(writeFile(path, content, 0644)); break;
        case AtPath::LinkToFile:
            QVERIFY(writeFile(elsewhere, content, 0644));
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), pathBytes.constData()), 0);
            break;
        case AtPath::LinkToNothing: QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), pathBytes.constData()), 0); break;
        case AtPath::LinkToFolder:
            QCOMPARE(::mkdir(QFile::encodeName(elsewhere).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), pathBytes.constData()), 0);
            break;
        case AtPath::HardLink:
            QVERIFY(writeFile(elsewhere, content, 0644));
            QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), pathBytes.constData()), 0);
            break;
        case AtPath::Folder:
            QCOMPARE(::mkdir(pathBytes.constData(), 0755), 0);
            QCOMPARE(::chmod(pathBytes.constData(), 0755), 0);
            QVERIFY(writeFile(QDir(path).filePath(QStringLiteral("dentro")), content, 0644));
            break;
        case AtPath::Fifo:
            QCOMPARE(::mkfifo(pathBytes.constData(), 0644), 0);
            QCOMPARE(::chmod(pathBytes.constData(), 0644), 0);
            break;
        }
        const Seen before = look(path);
        const Seen targetBefore = look(elsewhere);

        const mode_t umask = ::umask(0);
        auto lock = std::make_unique<InstanceLock>(folder);
        ::umask(umask);

        QCOMPARE(lock->state() == InstanceLock::State::Held, held);
        if (held) {
            QVERIFY(lock->refusal().isEmpty());
            QVERIFY(!lockableElsewhere(path));
        } else {
            QCOMPARE(lock->state(), InstanceLock::State::Failed);
            QVERIFY2(lock->refusal().contains(path + QStringLiteral(": ") + reason), qPrintable(lock->refusal()));
            QVERIFY2(lock->refusal().contains(QStringLiteral("No se pudo comprobar")), qPrintable(lock->refusal()));
        }
        const Seen after = look(path);
        const Seen targetAfter = look(elsewhere);
        if (atPath == AtPath::Nothing) {
            QCOMPARE(after.type, mode_t(S_IFREG));
            QCOMPARE(after.mode, mode);
            QVERIFY(after.content.isEmpty());
        } else {
            // Left as it was: its kind, rights and content.
            QCOMPARE(after.type, before.type);
            QCOMPARE(after.mode, before.mode);
            QCOMPARE(after.content, before.content);
        }
        // What a link points at, or the file itself.
        const Seen& reached = targetBefore.exists || atPath == AtPath::LinkToNothing ? targetAfter : after;
        QCOMPARE(reached.mode, mode);
        QCOMPARE(targetAfter.exists, targetBefore.exists);
        QCOMPARE(targetAfter.mode, targetBefore.mode);
        QCOMPARE(targetAfter.content, targetBefore.content);
        if (targetAfter.type == S_IFREG)
            QVERIFY2(lockableElsewhere(elsewhere), "the lock is never held on another file");
        // The folder stays owner-only, whatever lay in it.
        QCOMPARE(look(folder).mode, 0700);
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
