#include "BackupFolder.h"

#include "common/Session.h"

#include <QDir>
#include <QFileInfo>

namespace voz {

bool CompanyBackupFolder(QString& folder)
{
    Session& s = session();
    if (s.BackupFolder.isEmpty())
        s.BackupFolder = s.DatabasePath + QStringLiteral("/BackUP");
    folder = s.BackupFolder + QLatin1Char('/') + s.UnifyNo + QLatin1Char('.') + s.Account;
    if (QFileInfo(folder).isDir())
        return true;
    // Only the last level: a missing backup root is the installation's fault, not ours to make.
    return QDir(s.BackupFolder).mkdir(QFileInfo(folder).fileName());
}

}  // namespace voz
