/*
 * Holds a non-blocking advisory flock, shared or exclusive, on the folder that holds a database
 * file. The lock lasts as long as the object keeps that folder's descriptor open.
 */
#include "FileUseLock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace voz {

FileUseLock::~FileUseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<FileUseLock> FileUseLock::tryLock(const QString& databasePath, Mode mode, QString* problem)
{
    const QByteArray path = QFile::encodeName(QFileInfo(databasePath).absolutePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // LOCK_NB makes a conflicting hold fail at once instead of waiting. The descriptor is closed
    // before returning, so no failed try keeps anything open.
    if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileUseLock>(new FileUseLock(fd));
}

}  // namespace voz
