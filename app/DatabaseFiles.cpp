#include "DatabaseFiles.h"

#include "dao/Database.h"
#include "core/SettingsStore.h"

#include <QCryptographicHash>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voz {
namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The same file is still at the path (it was not replaced while we waited for it).
bool sameFile(int fd, const QByteArray& path)
{
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What says whether a file changed: which file, its size and times (the
// change time moves with any write, and nobody can set it back), and the
// engine's own change counter from the file's header.
QString fileStamp(const QString& path)
{
    const QByteArray native = nativePath(path);
    if (QFile::exists(path + QStringLiteral("-journal")))
        return {};
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    unsigned char header[100] = {};
    const bool ok = ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    if (!ok)
        return {};
    const quint32 counter = quint32(header[24]) << 24 | quint32(header[25]) << 16 | quint32(header[26]) << 8 | header[27];
    return QStringLiteral("%1:%2:%3:%4.%5:%6.%7:%8")
        .arg(st.st_dev)
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec)
        .arg(st.st_ctim.tv_sec)
        .arg(st.st_ctim.tv_nsec)
        .arg(counter);
}

QString stampKey(const QString& path)
{
    // A path holds characters the settings file gives meanings to.
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace

QString compactionCopyPath(const QString& databasePath)
{
    return databasePath.left(databasePath.size() - 4) + QStringLiteral("_Backup.MDB");
}

CompactionCopyHold::~CompactionCopyHold()
{
    release();
}

bool CompactionCopyHold::acquire(const QString& copyPath, QString* why)
{
    release();
    const QByteArray path = nativePath(copyPath);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            if (why)
                *why = QStringLiteral("另一個程式正在壓縮這個資料庫");
            return false;
        }
        // A holder may have deleted the copy between our open and our lock.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0) {
            if (why)
                *why = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_path = copyPath;
        return true;
    }
    if (why)
        *why = QStringLiteral("壓縮複本一直被更換");
    return false;
}

void CompactionCopyHold::release()
{
    if (m_fd < 0)
        return;
    const QByteArray path = nativePath(m_path);
    // Deleted while the lock is held: nobody can take the name over half-way.
    if (sameFile(m_fd, path))
        ::unlink(path.constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

CopyState clearStaleCompactionCopy(const QString& copyPath, QString* why)
{
    const QByteArray path = nativePath(copyPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return CopyState::Absent;
        // Only a lock says a compaction runs; a path that cannot be opened says nothing of the kind.
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return CopyState::Unusable;
    }
    CopyState state = CopyState::InUse;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (!sameFile(fd, path))
            state = CopyState::Absent;   // its holder finished and removed it meanwhile
        else if (::unlink(path.constData()) == 0)
            state = CopyState::RemovedStale;
    }
    ::close(fd);
    return state;
}

QString describeFileLock(const QString& databasePath)
{
    const dao::FileLock lock = dao::Database::fileLock(databasePath);
    QString kind;
    switch (lock.kind) {
    case dao::FileLock::Kind::Exclusive:
        kind = QStringLiteral("持有獨佔鎖定（正在寫入或整理這個資料庫）");
        break;
    case dao::FileLock::Kind::Pending:
        kind = QStringLiteral("持有等候寫入的鎖定（正要寫入這個資料庫）");
        break;
    case dao::FileLock::Kind::Reserved:
        kind = QStringLiteral("持有寫入鎖定（有尚未完成的變更）");
        break;
    case dao::FileLock::Kind::Shared:
        kind = QStringLiteral("正在讀取這個資料庫");
        break;
    case dao::FileLock::Kind::None:
        return {};
    }
    return (lock.pid > 0 ? QStringLiteral("程序 %1 ").arg(lock.pid) : QStringLiteral("另一個程式")) + kind;
}

bool quickCheckDatabase(dao::Database& db, QString* findings)
{
    QStringList found;
    dao::DbError e;
    if (db.checkIntegrity(&found, &e))
        return true;
    if (findings) {
        if (e.isError())
            *findings = e.engineText.isEmpty() ? e.text : e.engineText;
        else   // the first few findings say enough; the file is refused whatever their number
            *findings = found.mid(0, 3).join(QLatin1Char('\n')) + (found.size() > 3 ? QStringLiteral("\n…") : QString());
    }
    return false;
}

bool unchangedSinceLeft(const QString& databasePath)
{
    const QString stamp = fileStamp(databasePath);
    return !stamp.isEmpty()
           && platform::SettingsStore().get(QStringLiteral("RoZor"), QStringLiteral("FilesAsLeft"), stampKey(databasePath)) == stamp;
}

void rememberFilesAsLeft(const QStringList& databasePaths)
{
    // One rewrite of the settings file for all of them: each rewrite waits for the disk.
    QList<std::pair<QString, QString>> stamps;
    for (const QString& path : databasePaths)
        stamps.append({stampKey(path), fileStamp(path)});
    if (!stamps.isEmpty())
        platform::SettingsStore().set(QStringLiteral("RoZor"), QStringLiteral("FilesAsLeft"), stamps);
}

}  // namespace voz
