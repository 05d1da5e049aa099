#include "WorkDatabase.h"

#include "common/PathCase.h"
#include "common/Session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voz {
namespace {

constexpr int WorkNames = 1000;

QString workName(int n)
{
    return QStringLiteral("GLSW%1.MDB").arg(n % WorkNames, 3, 10, QLatin1Char('0'));
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// An open descriptor of a work file with the lock on it; the lock goes with it.
struct HeldFile {
    explicit HeldFile(int descriptor) : fd(descriptor) {}
    ~HeldFile() { ::close(fd); }
    int fd;
};

// The lock on an open work file, when no other run holds it and the name
// still leads to this very file.
std::shared_ptr<void> lockOpened(int fd, const QByteArray& path)
{
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(path.constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<HeldFile>(fd);
}

}  // namespace

WorkFile claimWorkFile(const QString& folder, QString* error)
{
    for (int n = 1; n <= WorkNames; ++n) {
        const QString path = folder + QLatin1Char('/') + workName(n);
        if (QFileInfo::exists(FindPathNoCase(path)) || QFileInfo(path).isSymLink())
            continue;
        // Two runs may meet on one name: whoever creates it first has it.
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        if (auto hold = lockOpened(fd, native))
            return {path, hold};
    }
    // Every name is taken: the oldest file no run holds is the one to reuse. A
    // file in use is never touched; deleting it would take its tables from
    // under the run that has it open.
    struct Candidate {
        QString path;
        QDateTime modified;
    };
    QList<Candidate> files;
    for (int n = 0; n < WorkNames; ++n) {
        const QFileInfo fi(folder + QLatin1Char('/') + workName(n));
        if (fi.isFile() && !fi.isSymLink())
            files.append({fi.filePath(), fi.lastModified()});
    }
    std::stable_sort(files.begin(), files.end(), [](const Candidate& a, const Candidate& b) { return a.modified < b.modified; });
    for (const Candidate& c : files) {
        const QByteArray native = QFile::encodeName(c.path);
        const int fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        auto hold = lockOpened(fd, native);
        if (!hold)
            continue;
        // Emptied in place, under the lock, so that no other run can take it meanwhile.
        QFile::remove(c.path + QStringLiteral("-journal"));
        if (::ftruncate(static_cast<HeldFile*>(hold.get())->fd, 0) == 0)
            return {c.path, hold};
    }
    fail(error, files.size() == WorkNames
                    ? QStringLiteral("暫存資料夾 %1 的 %2 個工作資料庫（GLSW000.MDB 至 GLSW999.MDB）都正由其他執行中的程式使用，"
                                     "無法再建立工作資料庫；請先結束一些程式。")
                          .arg(folder)
                          .arg(WorkNames)
                    : QStringLiteral("暫存資料夾 %1 中無法建立工作資料庫。").arg(folder));
    return {};
}

bool CreateWorkDatabase(QString* error)
{
    Session& s = session();
    const QString temp = QDir::cleanPath(s.ProgramFolder + QStringLiteral("/../Temp"));
    if (!QFileInfo(temp).isDir() && !QDir().mkpath(temp))
        return fail(error, QStringLiteral("無法建立暫存資料夾 %1。").arg(temp));
    WorkFile claimed = claimWorkFile(temp, error);
    if (claimed.path.isEmpty())
        return false;
    s.WorkPath = claimed.path;
    s.WorkInUse = claimed.hold;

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
