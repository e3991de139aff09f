#include "core/instance_lock.h"

#include "core/app_paths.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString InstanceLock::fileName() { return QStringLiteral("vedovuvizi.lock"); }

InstanceLock::InstanceLock(const QString& folder) : m_path(QDir(folder).filePath(fileName()))
{
    if (!AppPaths::makeOwnerOnlyFolder(folder) || !AppPaths::makeOwnerOnlyFile(m_path)) {
        m_error = QStringLiteral("no se pudo preparar la carpeta de datos ") + folder;
        return;
    }
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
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
    m_error = m_path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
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
