/*
 * Mounts a tmpfs of a given size over a temporary folder so tests can exhaust its space or remount
 * it read-only. Mounting needs privileges a test may lack; the constructor then leaves mounted()
 * false and the reason in why(). The destructor detaches the mount before the folder itself is
 * removed.
 */
#include "SmallDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(int kilobytes)
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    // E.g. 256 kilobytes gives "size=256k,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_why = QStringLiteral("cannot mount a small file system here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts lazily, so files a test still holds open do not stop it.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill(int spareBlocks)
{
    static const char block[4096] = {};
    const QByteArray spare = QFile::encodeName(m_dir.path() + QStringLiteral("/spare"));
    // The spare file reserves its blocks before filling and is deleted afterwards, so exactly that
    // much room is free again.
    if (spareBlocks > 0) {
        const int s = ::open(spare.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int i = 0; s >= 0 && i < spareBlocks; ++i)
            (void)!::write(s, block, sizeof block);
        if (s >= 0)
            ::close(s);
    }
    const int fd = ::open(QFile::encodeName(m_dir.path() + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    while (::write(fd, block, sizeof block) > 0) {
    }
    // errno is read right after the full-block loop stops, before the byte-wise loop can change
    // it.
    const bool full = errno == ENOSPC;
    // Partial blocks too, so that not even one byte fits.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
    if (spareBlocks > 0)
        ::unlink(spare.constData());
    return full;
}

bool SmallDisk::makeReadOnly()
{
    return m_mounted
           && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                      MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

}  // namespace testsupport
