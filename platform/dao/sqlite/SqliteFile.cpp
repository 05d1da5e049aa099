#include "SqliteFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace dao::sqlite {

bool checkIntegrity(Backend& b, QStringList* findings, DbError* error)
{
    if (findings)
        findings->clear();
    // At most twenty findings: the first few say enough, and the file is refused whatever their number.
    ResultTable r;
    if (!b.query(QStringLiteral("PRAGMA quick_check(20)"), {}, &r, error))
        return false;
    // The engine may give its whole report as one row, headed by a "*** in database ..." line.
    QStringList lines;
    for (const auto& row : r.rows)
        for (const QString& line : row.value(0).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.startsWith(QLatin1String("***")))
                lines << line;
    if (lines == QStringList{QStringLiteral("ok")})
        return true;
    if (findings)
        *findings = lines;
    return false;
}

bool copyToFile(Backend& b, const QString& path, DbError* error)
{
    return b.exec(QStringLiteral("VACUUM INTO ?"), {path}, nullptr, error);
}

bool holdForStructureWork(Backend& b, DbError* error)
{
    // A larger page cache: a table written anew with its key spills far less.
    for (const char* pragma : {"PRAGMA locking_mode = EXCLUSIVE", "PRAGMA busy_timeout = 0", "PRAGMA foreign_keys = OFF",
                               "PRAGMA cache_size = -65536"})
        if (!b.exec(QString::fromLatin1(pragma), {}, nullptr, error))
            return false;
    // The exclusive lock, once taken, stays with the connection in this locking mode.
    return b.exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr, error) && b.exec(QStringLiteral("COMMIT"), {}, nullptr, error)
           && b.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(LockWaitSeconds * 1000), {}, nullptr, error);
}

FileLock fileLock(const QString& path)
{
    FileLock found;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return found;
    // The engine's lock bytes: one pending byte, one reserved byte, then the shared range.
    constexpr off_t pendingByte = 0x40000000;
    constexpr off_t reservedByte = pendingByte + 1;
    constexpr off_t sharedFirst = pendingByte + 2;
    constexpr off_t sharedSize = 510;
    auto probe = [fd](off_t start, off_t length, pid_t* pid) {
        struct flock l {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = start;
        l.l_len = length;
        if (::fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK)
            return short(F_UNLCK);
        *pid = l.l_pid;
        return short(l.l_type);
    };
    pid_t pid = 0;
    const short shared = probe(sharedFirst, sharedSize, &pid);
    if (shared == F_WRLCK)
        found.kind = FileLock::Kind::Exclusive;
    else if (probe(pendingByte, 1, &pid) == F_WRLCK)
        found.kind = FileLock::Kind::Pending;
    else if (probe(reservedByte, 1, &pid) == F_WRLCK)
        found.kind = FileLock::Kind::Reserved;
    else if (shared == F_RDLCK)
        found.kind = FileLock::Kind::Shared;
    ::close(fd);
    if (found.kind != FileLock::Kind::None)
        found.pid = pid;
    return found;
}

}  // namespace dao::sqlite
