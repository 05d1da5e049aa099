#include "SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* why, FileAccess access)
{
    auto fail = [&](const QString& cause) {
        if (why)
            *why = QStringLiteral("無法寫入 %1：%2").arg(path, cause);
        return false;
    };
    // A device, pipe or folder at the path is not replaced by a file (as root,
    // renaming over /dev/null would succeed).
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("目的地不是一般檔案（可能是資料夾、裝置或管線）"));
    QSaveFile out(path);
    // Unbuffered: a buffered write "succeeds" on a full disk and the commit then
    // renames an empty file over the good one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(out.errorString());
    // Restricted before the first byte, so the content is never readable by others, not even for a moment.
    if (access == FileAccess::OwnerOnly && ::fchmod(out.handle(), S_IRUSR | S_IWUSR) != 0) {
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        out.cancelWriting();
        return fail(cause);
    }
    // Written here rather than by QSaveFile::write, which reports a write cut
    // short by a full disk as an "Unknown error".
    const char* next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(out.handle(), next, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            const QString cause = QString::fromLocal8Bit(std::strerror(code));
            out.cancelWriting();
            return fail(code == ENOSPC ? QStringLiteral("磁碟已滿（%1）").arg(cause) : cause);
        }
        next += n;
        left -= n;
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

bool readableByOthers(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool readRegularFileInPieces(const QString& path, qint64 maxBytes, const std::function<bool(const char*, qsizetype)>& piece,
                             QString* why)
{
    auto fail = [&](const QString& cause) {
        if (why)
            *why = cause;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking open: a FIFO without a writer would otherwise hold the open forever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(QStringLiteral("無法讀取 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("無法讀取 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("%1 不是一般檔案（可能是資料夾、裝置或管線），不能讀取。").arg(path));
    if (st.st_size > maxBytes)
        return fail(QStringLiteral("%1 太大（%2 位元組），上限為 %3 位元組。").arg(path).arg(st.st_size).arg(maxBytes));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QStringLiteral("無法讀取 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            return true;
        // A file that grows while it is read is held to the same bound.
        total += n;
        if (total > maxBytes)
            return fail(QStringLiteral("%1 太大，上限為 %2 位元組。").arg(path).arg(maxBytes));
        if (!piece(buffer, qsizetype(n)))
            return false;
    }
}

bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* why)
{
    QByteArray bytes;
    if (!readRegularFileInPieces(path, maxBytes, [&](const char* p, qsizetype n) {
            bytes.append(p, n);
            return true;
        }, why))
        return false;
    *data = bytes;
    return true;
}

QString visibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace platform
