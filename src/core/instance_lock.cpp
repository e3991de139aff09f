#include "core/instance_lock.h"

#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why what lies at the path cannot hold the lock; empty for a plain file of its own.
QString notALockFile(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("es un enlace a otro archivo");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("es una carpeta, no un archivo");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("no es un archivo común");
    if (st.st_nlink != 1)
        return QStringLiteral("es un enlace a otro archivo");
    return {};
}

}  // namespace

QString InstanceLock::fileName() { return QStringLiteral("vedovuvizi.lock"); }

InstanceLock::InstanceLock(const QString& folder) : m_path(QDir(folder).filePath(fileName()))
{
    if (!AppPaths::makeOwnerOnlyFolder(folder)) {
        m_error = QStringLiteral("no se pudo preparar la carpeta de datos ") + folder;
        return;
    }
    if (!openLockFile())
        return;
    int rc;
    do {
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_state = State::Held;
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (error == EWOULDBLOCK) {
        m_state = State::HeldElsewhere;
        return;
    }
    m_error = m_path + QStringLiteral(": ") + systemError(error);
}

// Makes the file owner-only when it is missing; one left by an earlier run is taken as it is.
// Nothing at the path is followed or changed: a link, a folder or any other kind of file is
// refused, also when it takes the place of the file between the steps.
bool InstanceLock::openLockFile()
{
    const QByteArray path = QFile::encodeName(m_path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
        if (m_fd >= 0) {
            // Whatever the umask took away.
            if (::fchmod(m_fd, kOwnerOnly) == 0)
                return true;
            m_error = m_path + QStringLiteral(": ") + systemError(errno);
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        if (errno != EEXIST) {
            m_error = m_path + QStringLiteral(": ") + systemError(errno);
            return false;
        }
        // Looked at before it is opened: opening a device or a pipe may already do something.
        struct stat seen {};
        if (::lstat(path.constData(), &seen) != 0) {
            if (errno == ENOENT)
                continue;
            m_error = m_path + QStringLiteral(": ") + systemError(errno);
            return false;
        }
        if (const QString why = notALockFile(seen); !why.isEmpty()) {
            m_error = m_path + QStringLiteral(": ") + why;
            return false;
        }
        m_fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            if (errno == ENOENT || errno == ELOOP)
                continue;  // replaced meanwhile: looked at again
            m_error = m_path + QStringLiteral(": ") + systemError(errno);
            return false;
        }
        struct stat opened {};
        if (::fstat(m_fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino &&
            notALockFile(opened).isEmpty())
            return true;
        ::close(m_fd);
        m_fd = -1;
    }
    m_error = m_path + QStringLiteral(": cambia mientras se abre");
    return false;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // closing lets go of the lock
}

QString InstanceLock::refusal() const
{
    switch (m_state) {
    case State::Held:
        return {};
    case State::HeldElsewhere:
        return QStringLiteral("Vedovuvizi POS ya está abierto en esta computadora. Siga trabajando en la ventana que ya está abierta.");
    case State::Failed:
        break;
    }
    return QStringLiteral("No se pudo comprobar si Vedovuvizi POS ya está abierto (%1). El programa no se abrirá para no dañar los datos.")
        .arg(m_error);
}
