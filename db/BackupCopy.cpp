#include "BackupCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 16);
        if (x.isEmpty() || x != fb.read(x.size()))
            return false;
    }
    return true;
}

}  // namespace

bool writeBackup(dao::Database& db, const QString& folder, const QString& fileName, QString* backupPath, QString* error)
{
    const QString scratch = folder + QLatin1Char('/') + fileName.left(3) + QStringLiteral("$copy.tmp");
    // Left by a run that was stopped; the caller holds the file alone, so it is nobody's.
    QFile::remove(scratch);
    dao::DbError e;
    if (!db.copyToFile(scratch, &e)) {
        QFile::remove(scratch);
        *error = e.engineText.isEmpty() ? e.text : e.engineText;
        return false;
    }
    // A copy equal to the newest backup adds nothing: a start that fails again
    // and again before its upgrade commits would otherwise fill the folder.
    const QString newest = newestBackup(folder, fileName);
    if (!newest.isEmpty() && sameBytes(scratch, newest)) {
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
            *backupPath = target;
            return true;
        }
        if (errno != EEXIST) {
            *error = QStringLiteral("%1：%2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
            QFile::remove(scratch);
            return false;
        }
    }
}

}  // namespace voz::upgrade
