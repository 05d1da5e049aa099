#include "WorkDatabase.h"

#include "common/PathCase.h"
#include "common/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace voz {
namespace {

constexpr int WorkNames = 1000;

QString workName(int n)
{
    return QStringLiteral("GLSW%1.MDB").arg(n % WorkNames, 3, 10, QLatin1Char('0'));
}

bool createExclusively(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

QString claimWorkFile(const QString& folder, QString* error)
{
    for (int n = 1; n <= WorkNames; ++n) {
        const QString path = folder + QLatin1Char('/') + workName(n);
        if (QFileInfo::exists(FindPathNoCase(path)))
            continue;
        // Two runs may meet on one name: whoever creates it first has it.
        if (createExclusively(path))
            return path;
    }
    // Every name is taken: the oldest file is the least likely to be in use.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString oldest;
        QDateTime oldestTime;
        for (int n = 0; n < WorkNames; ++n) {
            const QFileInfo fi(folder + QLatin1Char('/') + workName(n));
            if (fi.exists() && (oldest.isEmpty() || fi.lastModified() < oldestTime)) {
                oldest = fi.filePath();
                oldestTime = fi.lastModified();
            }
        }
        if (oldest.isEmpty())
            break;
        QFile::remove(oldest + QStringLiteral("-journal"));
        if (QFile::remove(oldest) && createExclusively(oldest))
            return oldest;
    }
    fail(error, QStringLiteral("暫存資料夾 %1 中無法建立工作資料庫。").arg(folder));
    return {};
}

bool CreateWorkDatabase(QString* error)
{
    Session& s = session();
    const QString temp = QDir::cleanPath(s.ProgramFolder + QStringLiteral("/../Temp"));
    if (!QFileInfo(temp).isDir() && !QDir().mkpath(temp))
        return fail(error, QStringLiteral("無法建立暫存資料夾 %1。").arg(temp));
    s.WorkPath = claimWorkFile(temp, error);
    if (s.WorkPath.isEmpty())
        return false;

    s.WorkWorkspace = std::make_unique<dao::Workspace>(s.ProgramName + QStringLiteral("_WORK"), QStringLiteral("Admin"), QString());
    dao::DbError e;
    s.WorkDatabase = s.WorkWorkspace->openDatabase(s.WorkPath, &e);
    if (!s.WorkDatabase)
        return fail(error, QStringLiteral("無法建立工作資料庫 %1：%2").arg(s.WorkPath, e.text));

    bool ok = true;
    if (s.Engine.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0) {
        const QString gls = FindPathNoCase(s.CompanyFolder + QStringLiteral("/GLS.MDB"));
        dao::Database* source = s.WorkWorkspace->openDatabase(gls, &e);
        ok = source != nullptr;
        if (source) {
            const QList<dao::TableInfo> tables = source->tables(&e);
            s.WorkWorkspace->closeDatabase(source);
            for (const dao::TableInfo& t : tables) {
                if (t.attributes != dao::tableattr::Ordinary)
                    continue;
                ok = s.WorkDatabase->createLink({t.name, QStringLiteral(";DATABASE=") + gls, t.name}, &e);
                if (!ok)
                    break;
            }
        }
    }
    s.WorkWorkspace->closeDatabase(s.WorkDatabase);
    s.WorkDatabase = nullptr;
    if (!ok)
        return fail(error, QStringLiteral("無法在工作資料庫 %1 連結公司資料表：%2").arg(s.WorkPath, e.text));
    return true;
}

}  // namespace voz
