#include "FileUseLock.h"

#include <QFile>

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

QString FileUseLock::lockFilePath(const QString& databasePath)
{
    return databasePath.left(databasePath.size() - 4) + QStringLiteral(".LDB");
}

std::unique_ptr<FileUseLock> FileUseLock::tryLock(const QString& databasePath, Mode mode, QString* problem)
{
    // flock, not fcntl: the engine keeps fcntl locks on the database file, and
    // those of a process vanish when any of its descriptors of the file closes.
    const QByteArray path = QFile::encodeName(lockFilePath(databasePath));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (problem)
            *problem = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileUseLock>(new FileUseLock(fd));
}

}  // namespace voz
