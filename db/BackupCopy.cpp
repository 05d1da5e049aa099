#include "BackupCopy.h"

#include <QDir>
#include <QFile>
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
