#include "BackupCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace voz::upgrade {

QString backupFileName(const QString& fileName, int number)
{
    return fileName.left(3) + QLatin1Char('$') + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) + QStringLiteral(".MDB");
}

int firstFreeBackupNumber(const QString& folder, const QString& fileName, int from)
{
    QSet<QString> present;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        present.insert(name.toUpper());
    for (int n = std::max(from, 1); n <= MaxBackupNumber; ++n)
        if (!present.contains(backupFileName(fileName, n).toUpper()))
            return n;
    return 0;
}

namespace {

// The backup of `fileName` with the highest number, when it is a file.
QString newestBackup(const QString& folder, const QString& fileName)
{
    const QString stem = fileName.left(3).toUpper() + QLatin1Char('$');
    int highest = 0;
    QString newest;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = fi.fileName().toUpper();
        if (!name.startsWith(stem) || !name.endsWith(QLatin1String(".MDB")) || name.size() != stem.size() + 8)
            continue;
        bool ok = false;
        const int n = name.mid(stem.size(), 4).toInt(&ok);
        if (ok && n > highest && !fi.isSymLink()) {
            highest = n;
            newest = fi.filePath();
        }
    }
    return newest;
}

// `size` bytes of the descriptor from its start, against a whole file.
bool sameBytes(int fd, qint64 size, const QString& other)
{
    QFile f(other);
    if (fd < 0 || !f.open(QIODevice::ReadOnly) || f.size() != size)
        return false;
    QByteArray mine(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const ssize_t n = ::pread(fd, mine.data(), size_t(std::min<qint64>(mine.size(), size - at)), off_t(at));
        if (n <= 0 || f.read(n) != QByteArrayView(mine.constData(), n))
            return false;
        at += n;
    }
    return true;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    return fa.open(QIODevice::ReadOnly) && sameBytes(fa.handle(), fa.size(), b);
}

qint64 pragmaValue(dao::Database& db, const QString& pragma)
{
    dao::ResultTable r;
    return db.queryNative(QStringLiteral("PRAGMA ") + pragma, {}, &r, nullptr) && !r.rows.empty() ? r.rows.front().at(0).toLongLong()
                                                                                                    : -1;
}

// The file's own bytes are a backup as good as a compacted copy when every
// committed page is in the file (no write-ahead log beside it) and compacting
// would give back little room; they are copied several times faster.
bool bytesWillDo(dao::Database& db)
{
    dao::ResultTable mode;
    if (!db.queryNative(QStringLiteral("PRAGMA journal_mode"), {}, &mode, nullptr) || mode.rows.empty()
        || mode.rows.front().at(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        return false;
    const qint64 pages = pragmaValue(db, QStringLiteral("page_count"));
    const qint64 free = pragmaValue(db, QStringLiteral("freelist_count"));
    return pages > 0 && free >= 0 && free * 4 <= pages;
}

QString systemError(const QString& path)
{
    return QStringLiteral("%1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The first `size` bytes of the descriptor into a new file, in the kernel
// where it can; on a file system that cannot, through a large buffer. Read at
// offsets, so the descriptor is neither moved nor closed.
bool copyBytes(int in, qint64 size, const QString& to, QString* error)
{
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        return *error = systemError(to), false;
    bool ok = true;
    off_t at = 0;
    while (ok && at < size) {
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, size_t(size - at), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL))
            break;
        ok = n > 0;
    }
    std::vector<char> buffer;
    while (ok && at < size) {
        buffer.resize(1 << 20);
        const ssize_t n = ::pread(in, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), size - at)), at);
        ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            ok = w > 0;
            done += w;
        }
        at += n;
    }
    // Whole on the disk before the conversion may touch the original.
    ok = ok && ::fdatasync(out) == 0;
    if (!ok)
        *error = systemError(to);
    if (::close(out) != 0 && ok) {
        *error = systemError(to);
        ok = false;
    }
    return ok;
}

// A new name in the folder survives a power cut only once the folder is synced.
bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

FileBytes::FileBytes(const QString& path) : m_path(path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

FileBytes::~FileBytes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 FileBytes::size() const
{
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : -1;
}

bool writeBackup(dao::Database& db, const FileBytes& file, const QString& folder, QString* backupPath, QString* error)
{
    const QString fileName = QFileInfo(file.path()).fileName();
    const QString newest = newestBackup(folder, fileName);
    const qint64 size = file.size();
    const bool asItIs = size >= 0 && bytesWillDo(db);
    // A backup equal to the newest one adds nothing: a start that fails again
    // and again before its upgrade commits would otherwise fill the folder.
    if (asItIs && !newest.isEmpty() && sameBytes(file.descriptor(), size, newest)) {
        *backupPath = newest;
        return true;
    }
    const QString scratch = folder + QLatin1Char('/') + fileName.left(3) + QStringLiteral("$copy.tmp");
    // Left by a run that was stopped; the caller holds the file alone, so it is nobody's.
    QFile::remove(scratch);
    dao::DbError e;
    if (asItIs ? !copyBytes(file.descriptor(), size, scratch, error) : !db.copyToFile(scratch, &e)) {
        QFile::remove(scratch);
        if (!asItIs)
            *error = e.engineText.isEmpty() ? e.text : e.engineText;
        return false;
    }
    if (!asItIs && !newest.isEmpty() && sameBytes(scratch, newest)) {
        QFile::remove(scratch);
        *backupPath = newest;
        return true;
    }
    // Each name is tried once: one that turns out taken (made meanwhile, or
    // something the listing cannot show) moves the search on.
    for (int n = firstFreeBackupNumber(folder, fileName);; n = firstFreeBackupNumber(folder, fileName, n + 1)) {
        if (n == 0) {
            QFile::remove(scratch);
            *error = QStringLiteral("備份資料夾 %1 已有 %2 至 %3 共 %4 個備份，沒有可用的備份檔名；請先移走舊的備份。")
                         .arg(folder, backupFileName(fileName, 1), backupFileName(fileName, MaxBackupNumber))
                         .arg(MaxBackupNumber);
            return false;
        }
        const QString target = folder + QLatin1Char('/') + backupFileName(fileName, n);
        // link() refuses an existing name, so a backup is never written over.
        if (::link(QFile::encodeName(scratch).constData(), QFile::encodeName(target).constData()) == 0) {
            QFile::remove(scratch);
            if (!syncFolder(folder)) {
                *error = systemError(folder);
                return false;
            }
            *backupPath = target;
            return true;
        }
        if (errno != EEXIST) {
            *error = systemError(target);
            QFile::remove(scratch);
            return false;
        }
    }
}

}  // namespace voz::upgrade
