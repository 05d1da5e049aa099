/*
 * Opens the accounting databases for the embedded file engine ("Access") or a server engine
 * ("SQL"), keeping every handle, path and connect text in the shared session. OpenMainDatabases
 * checks the login values, registers the ODBC data sources and opens AIS and GLS; under the file
 * engine it may create GLS from a template and runs the structure upgrade between closing and
 * reopening it. OpenSubsystemDatabase does the same work for the menu, ICS and VAT databases. Each
 * file open goes through OpenCompanyDatabase, which first deals with a compaction copy beside the
 * file, and openForWork adds lock retries and a damage check. CreateDemoCompany and
 * SetupServerDatabases build new databases, and CloseSessionDatabases resets the session.
 */
#include "Connections.h"

#include "DatabaseFiles.h"

#include "common/PathCase.h"
#include "common/Session.h"
#include "core/Keyring.h"
#include "core/MessageService.h"
#include "core/OdbcRegistry.h"
#include "core/SettingsStore.h"
#include "db/FileUseLock.h"
#include "db/Upgrade.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "dao/Workspace.h"
#include "templates/Templates.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace voz {
namespace {

// Case-insensitive, unlike the direct == comparisons of Engine in OpenVatDatabaseIfPresent,
// OpenSubsystemDatabase and CloseSessionDatabases.
bool isEngine(const QString& name)
{
    return session().Engine.compare(name, Qt::CaseInsensitive) == 0;
}

// The company's own folder under the database folder: login user "." account set.
QString ownCompanyFolder()
{
    const Session& s = session();
    // For example, DatabasePath "/data", User "U1" and Account "01" give "/data/U1.01".
    return s.DatabasePath + QLatin1Char('/') + s.User + QLatin1Char('.') + s.Account;
}

// A server named "host:port" or "host,port" (the latter as SQL Server writes it).
void splitServerName(const QString& serverName, QString* host, QString* port)
{
    *host = serverName;
    port->clear();
    // Only the first comma or colon splits, so "h:1:2" gives host "h" and port "1:2". A separator
    // at position 0 (":1433") or none at all leaves the whole text as the host and the port empty.
    const qsizetype sep = serverName.indexOf(QRegularExpression(QStringLiteral("[,:]")));
    if (sep > 0) {
        *port = serverName.mid(sep + 1);
        *host = serverName.left(sep);
    }
}

QString settingOr(const QString& key, const QString& fallback)
{
    // A value stored empty counts as unset here, so the fallback comes back; serverPassword avoids
    // this helper for that reason.
    const QString v = platform::SettingsStore().get(QStringLiteral("RoZor"), QStringLiteral("ODBC"), key);
    return v.isEmpty() ? fallback : v;
}

// The embedded engine's files are SQLite: the data source names the SQLite ODBC
// driver so that ODBC tools open the company's data, with the driver enforcing the
// references between tables, so that a tool cannot delete an account in use.
bool registerSource(const QString& dsn, const QString& pathOrName)
{
    const Session& s = session();
    // Attributes are separated by character 13. FKSupport=1 is what turns on the driver's checks
    // of references between tables.
    if (isEngine(QStringLiteral("Access")))
        return platform::OdbcRegistry::registerDataSource(
            dsn, QStringLiteral("SQLite3"), QStringLiteral("Database=") + pathOrName + QChar(13) + QStringLiteral("FKSupport=1") + QChar(13));
    // Any engine other than these two registers nothing and reports false.
    if (!isEngine(QStringLiteral("SQL")))
        return false;
    QString attributes = QStringLiteral("Database=") + pathOrName + QChar(13) + QStringLiteral("Server=") + s.ServerName + QChar(13);
    const QString driver = serverDriver();
    // Server= still carries the full name; for "pg1:5432" the PostgreSQL driver also gets
    // Servername=pg1 and Port=5432, and for a name without a port only Servername.
    if (driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) {
        // That driver reads its host and port under names of its own.
        QString host;
        QString port;
        splitServerName(s.ServerName, &host, &port);
        attributes += QStringLiteral("Servername=") + host + QChar(13);
        if (!port.isEmpty())
            attributes += QStringLiteral("Port=") + port + QChar(13);
    }
    return platform::OdbcRegistry::registerDataSource(dsn, driver, attributes);
}

// Milliseconds a batch or windowless process waits for another process's compaction; also passed
// on to the upgrade hooks. Changed by SetBatchWaitLimit.
int g_batchWaitMs = 30000;
// When set, Notice hands its text here instead of showing a box or writing to stderr.
std::function<void(const QString&)> g_noticeSink;

// Waits for another process's compaction to end (its copy released); in a window
// the user may give up, a command gives up by itself.
bool waitForCompaction(const QString& copy, Interaction interaction)
{
    // With no QApplication there is no window to show, so a window request falls back to the timed
    // wait. It polls every 100 ms; at 30000 ms that is about 300 checks. Any state other than
    // InUse, including Unusable, ends the wait with true.
    if (interaction == Interaction::Batch || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QDeadlineTimer deadline(g_batchWaitMs);
        while (clearStaleCompactionCopy(copy) == CopyState::InUse) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    // A range of 0 to 0 shows a busy indicator rather than a percentage, and a minimum duration of
    // 0 shows it at once.
    QProgressDialog wait(QStringLiteral("資料庫處理中，請稍候...."), QStringLiteral("放棄"), 0, 0);
    wait.setWindowTitle(session().ProgramTitle);
    wait.setWindowModality(Qt::ApplicationModal);
    wait.setMinimumDuration(0);
    wait.show();
    while (clearStaleCompactionCopy(copy) == CopyState::InUse) {
        if (wait.wasCanceled())
            return false;
        // Events are processed so the dialog repaints and its cancel button registers. This loop
        // has no time limit; only the user's cancel ends it early.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        QThread::msleep(50);
    }
    return true;
}

std::unique_ptr<dao::Workspace> fileWorkspace(const QString& suffix)
{
    // File workspaces log on as "Admin" with an empty password, named after the program plus the
    // suffix.
    return std::make_unique<dao::Workspace>(session().ProgramName + suffix, QStringLiteral("Admin"), QString());
}

std::unique_ptr<dao::Workspace> serverWorkspace(const QString& suffix)
{
    return std::make_unique<dao::Workspace>(session().ProgramName + suffix, serverUser(), serverPassword());
}

QString serverConnect(const QString& dsn)
{
    // Credentials travel apart from the connect text, so it can be shown or logged.
    return QStringLiteral("ODBC;DSN=") + dsn + QLatin1Char(';');
}

// The copy is made by compacting the template into the target path. On failure the error number
// and text, joined by a carriage return, go into error when it is given.
bool createFromTemplate(const QString& templatePath, const QString& target, QString* error)
{
    dao::DbError e;
    if (!dao::Database::compact(FindPathNoCase(templatePath), target, &e)) {
        if (error)
            *error = QStringLiteral("%1\r%2").arg(e.number).arg(e.text);
        return false;
    }
    return true;
}

}  // namespace

// Does nothing when VAT is already open. Under the file engine it also does nothing when the
// company's own folder has no VAT.MDB, so no file is created from the template here, whereas
// OpenSubsystemDatabase would create one. Under any other engine the open is always attempted.
void OpenVatDatabaseIfPresent()
{
    Session& s = session();
    if (s.VatDatabase)
        return;
    if (s.Engine == QLatin1String("Access")) {
        const QString folder = ownCompanyFolder();
        if (!QFileInfo::exists(FindPathNoCase(folder + QStringLiteral("/VAT.MDB"))))
            return;
    }
    OpenSubsystemDatabase(QStringLiteral("VAT"), s.UnifyNo, s.Account);
}

QString serverUser()
{
    return settingOr(QStringLiteral("User"), QStringLiteral("KV"));
}

QString serverPassword()
{
    // The desktop's keyring first, where the user keeps it there.
    if (const auto kept = platform::Keyring::lookup(
            {{QStringLiteral("application"), QStringLiteral("RoZor")}, {QStringLiteral("setting"), QStringLiteral("ODBC.Password")}}))
        return *kept;
    // A password set empty on purpose is none: the driver finds its own (PostgreSQL's
    // ~/.pgpass), which an empty PWD in the connect text would override.
    const platform::SettingsStore store;
    // contains() rather than settingOr, so a password stored empty is returned empty instead of
    // falling back.
    if (store.contains(QStringLiteral("RoZor"), QStringLiteral("ODBC"), QStringLiteral("Password")))
        return store.get(QStringLiteral("RoZor"), QStringLiteral("ODBC"), QStringLiteral("Password"));
    return QStringLiteral("5736");
}

QString serverDriver()
{
    // registerSource and SetupServerDatabases check this name for "PostgreSQL" to choose attribute
    // names and the admin database.
    return settingOr(QStringLiteral("ServerDriver"), QStringLiteral("SQL Server"));
}

QString CompanyDataSourceName(const QString& system)
{
    const Session& s = session();
    QString owner;
    // The owner is UnifyNo under the server engine. Under the file engine it is User, but only
    // when the company folder is the user's own (not the shared Corvane folder). Example: system
    // "GLS", UnifyNo "12345678", Account "01" give "RoZorGLS_12345678_01".
    if (isEngine(QStringLiteral("SQL")))
        owner = s.UnifyNo;
    else if (isEngine(QStringLiteral("Access")) && s.CompanyFolder == ownCompanyFolder())
        owner = s.User;   // the company's files are in the folder User.Account
    if (owner.isEmpty() || s.Account.isEmpty())
        return {};
    const QString name = QStringLiteral("RoZor") + system + QLatin1Char('_') + owner + QLatin1Char('_') + s.Account;
    // Characters that ODBC keeps out of a data source's name, or that would end the entry in odbc.ini.
    static const QRegularExpression unfit(QStringLiteral("[\\[\\]{}(),;?*=!@\\\\/\\s\\x00-\\x1f]"));
    // A name holding any unfit character gives an empty result, and callers then register only the
    // shared name.
    return name.contains(unfit) ? QString() : name;
}

namespace {

// The suite's shared name, and the company's own name beside it. The shared one
// follows whichever company was opened last; a report built on the company's own
// name keeps reading that company.
bool registerCompanySource(const QString& system, const QString& pathOrName)
{
    const bool shared = registerSource(QStringLiteral("RoZor") + system, pathOrName);
    const QString own = CompanyDataSourceName(system);
    // Without the file or database name (a server's is cleared once connected) the own name is left as it was.
    if (own.isEmpty() || pathOrName.isEmpty())
        return shared;
    // The own name is registered even when the shared registration failed; the result is true only
    // when both succeeded.
    return registerSource(own, pathOrName) && shared;
}

}  // namespace

// AIS is registered under the shared name alone, since it belongs to no single company.
bool RegisterAisDataSource() { return registerSource(QStringLiteral("RoZorAIS"), session().AisPath); }
bool RegisterGlsDataSource() { return registerCompanySource(QStringLiteral("GLS"), session().GlsPath); }
bool RegisterIcsDataSource() { return registerCompanySource(QStringLiteral("ICS"), session().IcsPath); }
bool RegisterVatDataSource() { return registerCompanySource(QStringLiteral("VAT"), session().VatPath); }

void SetNoticeSink(std::function<void(const QString&)> sink)
{
    g_noticeSink = std::move(sink);
}

// Output goes to the first available channel: the installed sink, then a message box when a
// QApplication exists, else a line on stderr in the local 8-bit encoding.
void Notice(const QString& text)
{
    if (g_noticeSink) {
        g_noticeSink(text);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        platform::MessageService::show(text, 64, session().ProgramTitle);
    } else {
        const QByteArray bytes = text.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

void SetBatchWaitLimit(int milliseconds)
{
    // Read at each wait, so a new limit applies to later waits and upgrades.
    g_batchWaitMs = milliseconds;
}

QString TemplateDatabasePath(const QString& file)
{
    // Templates live in the database folder for both engines; under the server
    // engine the company folder is the program's, which holds none.
    return FindPathNoCase(session().DatabasePath + QStringLiteral("/Corvane/") + file);
}

// Lists the [Login] values that are missing, in the order the user or company key comes first and
// Account second. The file engine needs User and the server engine needs UnifyNo; both need
// Account.
QStringList MissingLoginValues()
{
    const Session& s = session();
    const QString upper = s.ProgramName.toUpper();
    QStringList missing;
    if (isEngine(QStringLiteral("Access"))) {
        // This early return means not even Account is required for these two programs.
        if (upper == QLatin1String("GLR610") || upper == QLatin1String("GLR910"))
            return missing;   // the shared template folder needs no login
        if (s.User.isEmpty())
            missing << QStringLiteral("User");
    } else if (s.UnifyNo.isEmpty()) {
        missing << QStringLiteral("UnifyNo");
    }
    if (s.Account.isEmpty())
        missing << QStringLiteral("Account");
    return missing;
}

void OpenCompanyDatabase(dao::Workspace& workspace, dao::Database*& database, const QString& path, dao::DbError* error,
                         Interaction interaction)
{
    // Cleared first so that every early return leaves the caller with no database.
    database = nullptr;
    const QString copy = compactionCopyPath(path);
    QString why;
    // Absent proceeds to the open. Unusable refuses with the reason and opens nothing. A stale
    // copy is removed, noticed, and the open goes on. A copy in use is waited for; giving up
    // yields a Locked number with error class Other, which openForWork tells apart.
    switch (clearStaleCompactionCopy(copy, &why)) {
    case CopyState::Absent:
        break;
    case CopyState::Unusable:
        if (error)
            *error = dao::DbError::make(dao::err::CannotOpen, QStringLiteral("%1：%2").arg(path, why), dao::ErrorClass::Connection);
        return;
    case CopyState::RemovedStale:
        Notice(QStringLiteral("已刪除遺留的壓縮複本 %1：沒有任何程式在使用它（上次的壓縮沒有完成）。").arg(copy));
        break;
    case CopyState::InUse:
        if (!waitForCompaction(copy, interaction)) {
            if (error)
                *error = dao::DbError::make(dao::err::Locked,
                                            QStringLiteral("資料庫 %1 正由另一個程式壓縮中（壓縮複本 %2 使用中）。").arg(path, copy),
                                            dao::ErrorClass::Other);
            return;
        }
        break;
    }
    // Reached only once no compaction copy stands in the way.
    database = workspace.openDatabase(path, error);
}

namespace {

// Opens a database file for work: a file held by another workstation is said to
// be in use (with the kind of lock), and may be waited for again from a window; a
// damaged file is refused before anything reads or writes it.
bool openForWork(dao::Workspace& workspace, dao::Database*& database, const QString& path, Interaction interaction,
                 StartFailure* failure, bool checkPages = true)
{
    const Session& s = session();
    // Loops only when the user asks to wait again after a lock; every other outcome returns.
    for (;;) {
        dao::DbError e;
        OpenCompanyDatabase(workspace, database, path, &e, interaction);
        if (database) {
            QString findings;
            // The page check is skipped when the caller turns it off or the file is unchanged
            // since it was left; otherwise quickCheckDatabase must pass. A damaged file is closed
            // at once and reported with exit code 4.
            if (!checkPages || unchangedSinceLeft(path) || quickCheckDatabase(*database, &findings))
                return true;
            workspace.closeDatabase(database);
            database = nullptr;
            failure->message = QStringLiteral("資料庫檔案 %1 已損壞，程式不會讀寫它，以免損壞擴大。\n檢查結果：%2\n"
                                              "備份在 %3；請由備份還原，或請系統管理員修復這個檔案。")
                                   .arg(path, findings, FindPathNoCase(s.DatabasePath + QStringLiteral("/BackUP")));
            failure->exitCode = 4;
            return false;
        }
        // A lock is recognised by error class or by number. A Locked number without the Locked
        // class is the compaction wait's message and is shown as is; otherwise the text names the
        // lock holder from describeFileLock, or says only that the file is locked.
        if (e.kind == dao::ErrorClass::Locked || e.number == dao::err::Locked) {
            const QString lock = describeFileLock(path);
            const QString message =
                e.number == dao::err::Locked && e.kind != dao::ErrorClass::Locked
                    ? e.text
                    : QStringLiteral("資料庫 %1 正由其他工作站或程式使用中，%2；等候後仍無法開啟。")
                          .arg(path, lock.isEmpty() ? QStringLiteral("已被鎖定") : lock);
            // Yes repeats the whole open, including the compaction check; in batch mode or on No
            // the start fails with exit code 6.
            if (interaction == Interaction::Window
                && platform::MessageService::show(message + QStringLiteral("\n\n是否再等候？"), 32 + 4, s.ProgramTitle)
                       == platform::MsgResult::Yes)
                continue;
            failure->message = message + QStringLiteral("請稍後再試。");
            failure->exitCode = 6;
            return false;
        }
        // Any other failure gives exit code 4, with the error number and text added only when
        // there is an error.
        failure->message = QStringLiteral("無法開啟資料庫：%1").arg(path);
        if (e.isError())
            failure->message += QStringLiteral("\n%1 %2").arg(e.number).arg(e.text);
        failure->exitCode = 4;
        return false;
    }
}

}  // namespace

// Exit codes set: 3 for missing login values, 5 for a missing GLS in batch mode, 2 when creation
// is declined (with no message), 4 for open or creation failures, 6 for locks, 8 for a failed
// upgrade.
bool OpenMainDatabases(Interaction interaction, StartFailure* failure)
{
    Session& s = session();
    auto cannotOpen = [&](const QString& what) {
        failure->message = QStringLiteral("無法開啟資料庫：%1").arg(what);
        failure->exitCode = 4;
        return false;
    };
    const QStringList missing = MissingLoginValues();
    if (!missing.isEmpty()) {
        failure->message = QStringLiteral("尚未登入公司：設定檔 %1 的 [Login] 缺少 %2。請先由選單程式登入公司。")
                               .arg(platform::SettingsStore().filePath(QStringLiteral("RoZor")),
                                    missing.join(QStringLiteral("、")));
        failure->exitCode = 3;
        return false;
    }

    if (isEngine(QStringLiteral("Access"))) {
        s.AisPath = FindPathNoCase(s.DatabasePath + QStringLiteral("/AIS.MDB"));
        RegisterAisDataSource();
        // Under the file engine the connect texts are just the engine name and reports get no
        // separate connect text; the cursor type is 0 here and 1 under the server engine.
        s.AisConnect = s.GlsConnect = QStringLiteral("Access");
        s.ReportConnect.clear();
        s.DataDefaultType = 2;
        s.DataCursorType = 0;
        s.AisWorkspace = fileWorkspace(QStringLiteral("_AIS"));
        if (!openForWork(*s.AisWorkspace, s.AisDatabase, s.AisPath, interaction, failure))
            return false;

        const QString upper = s.ProgramName.toUpper();
        // GLR610 and GLR910 work on the shared template folder under Corvane; every other program
        // works on the company's own folder.
        s.CompanyFolder = upper == QLatin1String("GLR610") || upper == QLatin1String("GLR910")
                              ? FindPathNoCase(s.DatabasePath + QStringLiteral("/Corvane"))
                              : ownCompanyFolder();
        s.GlsPath = FindPathNoCase(s.CompanyFolder + QStringLiteral("/GLS.MDB"));
        if (!QFileInfo::exists(s.GlsPath)) {
            const QString question = s.GlsPath + QStringLiteral("  的資料庫,現在是否要建立此資料庫?");
            if (interaction == Interaction::Batch) {
                failure->message = s.GlsPath + QStringLiteral("  的資料庫不存在；請先以視窗模式啟動程式建立它。");
                failure->exitCode = 5;
                return false;
            }
            // Question icon, Yes and No.
            const auto answer = platform::MessageService::show(question, 32 + 4, s.ProgramTitle);
            if (answer != platform::MsgResult::Yes) {
                failure->exitCode = 2;
                return false;
            }
            QString error;
            // The folder is made first so the compaction can write the new file into a folder that
            // did not yet exist.
            QDir().mkpath(s.CompanyFolder);
            if (!createFromTemplate(TemplateDatabasePath(QStringLiteral("GLS.MDB")), s.GlsPath, &error)) {
                failure->message = QStringLiteral("無法由範本建立資料庫 %1：\n%2").arg(s.GlsPath, error);
                failure->exitCode = 4;
                return false;
            }
        }
        RegisterGlsDataSource();
        s.GlsWorkspace = fileWorkspace(QStringLiteral("_GLS"));
        if (!openForWork(*s.GlsWorkspace, s.GlsDatabase, s.GlsPath, interaction, failure))
            return false;
        // The structure upgrade runs here, between closing and reopening the company file.
        s.GlsWorkspace->closeDatabase(s.GlsDatabase);
        s.GlsDatabase = nullptr;
        const UpgradeOutcome upgrade = UpgradeDatabase(QStringLiteral("GLS.MDB"),
                                                      interactiveUpgradeHooks(interaction == Interaction::Window, g_batchWaitMs));
        if (upgrade.failed) {
            failure->message = upgrade.message();
            failure->exitCode = 8;
            return false;
        }
        // Its pages were checked a moment ago; the lock may have changed hands since.
        if (!openForWork(*s.GlsWorkspace, s.GlsDatabase, s.GlsPath, interaction, failure, false))
            return false;
        // The shared use lock is taken only after the final open, and held in the session.
        s.GlsInUse = FileUseLock::tryLock(s.GlsPath, FileUseLock::Mode::Shared);
        if (!s.AisDatabase)
            return cannotOpen(s.AisPath);
        return true;
    }

    // Under the server engine the company folder is the program's. The database names are built
    // from UnifyNo and Account, e.g. "12345678GLS01", and are used only to register the data
    // sources.
    if (isEngine(QStringLiteral("SQL"))) {
        s.CompanyFolder = s.ProgramFolder;
        s.AisPath = QStringLiteral("AIS");
        s.GlsPath = s.UnifyNo + QStringLiteral("GLS") + s.Account;
        RegisterAisDataSource();
        RegisterGlsDataSource();
        s.AisConnect = serverConnect(QStringLiteral("RoZorAIS"));
        s.GlsConnect = serverConnect(QStringLiteral("RoZorGLS"));
        const QString password = serverPassword();
        // PWD is left out when the password is empty, so the driver can find its own password.
        s.ReportConnect = QStringLiteral("UID=") + serverUser() + (password.isEmpty() ? QString() : QStringLiteral(";PWD=") + password);
        s.DataDefaultType = 2;
        s.DataCursorType = 1;
        // Kept in locals for the error texts, because the session paths are cleared right after
        // registering.
        const QString aisName = s.AisPath;
        const QString glsName = s.GlsPath;
        s.AisPath.clear();
        s.GlsPath.clear();
        dao::DbError e;
        s.AisWorkspace = serverWorkspace(QStringLiteral("_AIS"));
        // No compaction check, lock retry or page check here: server databases open directly.
        s.AisDatabase = s.AisWorkspace->openDatabase(s.AisConnect, &e);
        if (!s.AisDatabase)
            return cannotOpen(aisName + QStringLiteral("（%1）\n%2").arg(e.number).arg(e.text));
        s.GlsWorkspace = serverWorkspace(QStringLiteral("_GLS"));
        s.GlsDatabase = s.GlsWorkspace->openDatabase(s.GlsConnect, &e);
        if (!s.GlsDatabase)
            return cannotOpen(glsName + QStringLiteral("（%1）\n%2").arg(e.number).arg(e.text));
        return true;
    }
    // An engine that is neither returns false and leaves failure untouched, so the caller gets no
    // message.
    return false;
}

void OpenSubsystemDatabase(const QString& system, const QString& unifyNo, const QString& account)
{
    Session& s = session();
    // The menu file lives in the program folder. The default workspace is created on first use and
    // reused; open errors are not reported.
    if (system == QLatin1String("GLSMenu")) {
        s.MenuPath = FindPathNoCase(s.ProgramFolder + QStringLiteral("/GLSMenu.MDB"));
        if (!s.DefaultWorkspace)
            s.DefaultWorkspace = fileWorkspace(QString());
        s.MenuDatabase = s.DefaultWorkspace->openDatabase(s.MenuPath);
        return;
    }
    if (s.Engine == QLatin1String("Access")) {
        // "CORVANE" in any case selects the shared folder. Otherwise the folder comes from the
        // session's User and Account, not from the unifyNo and account parameters.
        s.CompanyFolder = unifyNo.toUpper() == QLatin1String("CORVANE")
                              ? FindPathNoCase(s.DatabasePath + QStringLiteral("/Corvane"))
                              : ownCompanyFolder();
        if (system == QLatin1String("GLS")) {
            s.UserGlsWorkspace = fileWorkspace(QStringLiteral("_UserGLS"));
            // GLS opened here goes into a workspace of its own, apart from the main GLS, without
            // resolving letter case and without registering a data source.
            OpenCompanyDatabase(*s.UserGlsWorkspace, s.UserGlsDatabase, s.CompanyFolder + QStringLiteral("/GLS.MDB"));
            return;
        }
        const bool ics = system == QLatin1String("ICS");
        // Any other system name does nothing.
        if (!ics && system != QLatin1String("VAT"))
            return;
        const QString file = ics ? QStringLiteral("ICS.MDB") : QStringLiteral("VAT.MDB");
        QString& path = ics ? s.IcsPath : s.VatPath;
        path = FindPathNoCase(s.CompanyFolder + QLatin1Char('/') + file);
        // A missing ICS or VAT file is created from its template without asking; a creation
        // failure is ignored, and the open below then leaves the handle null.
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(s.CompanyFolder);
            createFromTemplate(TemplateDatabasePath(file), path, nullptr);
        }
        ics ? RegisterIcsDataSource() : RegisterVatDataSource();
        (ics ? s.IcsConnect : s.VatConnect) = QStringLiteral("Access");
        s.DataDefaultType = 2;
        s.DataCursorType = 0;
        auto& ws = ics ? s.IcsWorkspace : s.VatWorkspace;
        ws = fileWorkspace(ics ? QStringLiteral("_ICS") : QStringLiteral("_VAT"));
        dao::Database*& db = ics ? s.IcsDatabase : s.VatDatabase;
        OpenCompanyDatabase(*ws, db, path);
        QString findings;
        // Same damage check as openForWork, but here a damaged file is only noticed and left
        // closed, and the program goes on.
        if (db && !unchangedSinceLeft(path) && !quickCheckDatabase(*db, &findings)) {
            // Nothing is written into a damaged file; the steps that need it are skipped.
            ws->closeDatabase(db);
            db = nullptr;
            Notice(QStringLiteral("資料庫檔案 %1 已損壞，這次不會寫入它。\n檢查結果：%2\n備份在 %3。")
                       .arg(path, findings, FindPathNoCase(s.DatabasePath + QStringLiteral("/BackUP"))));
        }
        return;
    }
    if (s.Engine == QLatin1String("SQL")) {
        s.DataDefaultType = 2;
        s.DataCursorType = 1;
        const bool ics = system == QLatin1String("ICS");
        if (!ics && system != QLatin1String("VAT"))
            return;
        s.CompanyFolder = s.ProgramFolder;
        QString& path = ics ? s.IcsPath : s.VatPath;
        QString& connect = ics ? s.IcsConnect : s.VatConnect;
        // The database name is built as for GLS, registered, then cleared. Open errors are not
        // reported; the handle is null on failure.
        path = unifyNo + (ics ? QStringLiteral("ICS") : QStringLiteral("VAT")) + account;
        connect = serverConnect(ics ? QStringLiteral("RoZorICS") : QStringLiteral("RoZorVAT"));
        ics ? RegisterIcsDataSource() : RegisterVatDataSource();
        path.clear();
        auto& ws = ics ? s.IcsWorkspace : s.VatWorkspace;
        ws = serverWorkspace(ics ? QStringLiteral("_ICS") : QStringLiteral("_VAT"));
        (ics ? s.IcsDatabase : s.VatDatabase) = ws->openDatabase(connect);
    }
}

}  // namespace voz

namespace voz {
namespace {

// Builds a driver connection string. For example, driver "SQL Server", server "db1,1433" and
// database "AIS" give "DRIVER={SQL Server};SERVER=db1;PORT=1433;DATABASE=AIS;".
QString serverHostConnect(const QString& database)
{
    QString host;
    QString port;
    splitServerName(session().ServerName, &host, &port);
    QString c = QStringLiteral("DRIVER={%1};SERVER=%2;").arg(serverDriver(), host);
    if (!port.isEmpty())
        c += QStringLiteral("PORT=%1;").arg(port);
    return c + QStringLiteral("DATABASE=%1;").arg(database);
}

}  // namespace

// Returns 0 when created, 1 on any failure (including a server engine or missing login values),
// and 2 when GLS.MDB already exists; report always holds the text to show.
int CreateDemoCompany(const QString& companyName, QString* report)
{
    Session& s = session();
    if (s.Engine.compare(QLatin1String("Access"), Qt::CaseInsensitive) != 0) {
        *report = QStringLiteral("示範公司只建立在嵌入式資料庫（SYSENGINE=Access）。");
        return 1;
    }
    const QStringList missing = MissingLoginValues();
    if (!missing.isEmpty()) {
        *report = QStringLiteral("設定檔 %1 的 [Login] 缺少 %2。")
                      .arg(platform::SettingsStore().filePath(QStringLiteral("RoZor")), missing.join(QStringLiteral("、")));
        return 1;
    }
    const QString folder = ownCompanyFolder();
    const QString path = folder + QStringLiteral("/GLS.MDB");
    if (QFileInfo::exists(path)) {
        *report = QStringLiteral("公司資料庫已存在：") + path;
        return 2;
    }
    QString error;
    QDir().mkpath(folder);
    if (!createFromTemplate(TemplateDatabasePath(QStringLiteral("GLS.MDB")), path, &error)) {
        *report = QStringLiteral("無法由範本建立資料庫 %1：\n%2").arg(path, error);
        return 1;
    }
    dao::DbError e;
    auto db = dao::Database::openFile(path, &e);
    // The company name is written into the GLSPAR row picked out by its form, frame and label;
    // dao::quoted makes the name into an SQL literal.
    if (!db || !db->execute(QStringLiteral("UPDATE GLSPAR SET xBegin = ") + dao::quoted(companyName)
                                + QStringLiteral(" WHERE xForm = '公司基本資料' AND Frame = '公司名稱' AND Label = '公司名稱';"),
                            dao::ExecOption::FailOnError, &e)) {
        *report = e.text;
        return 1;
    }
    *report = QStringLiteral("已建立公司資料庫：") + path;
    return 0;
}

// Works under any engine setting. It first connects to the server's admin database: "postgres" for
// a PostgreSQL driver, "master" for any other.
bool SetupServerDatabases(QString* report)
{
    const Session& s = session();
    const QStringList missing = MissingLoginValues();
    if (!missing.isEmpty()) {
        *report = QStringLiteral("設定檔 %1 的 [Login] 缺少 %2。")
                      .arg(platform::SettingsStore().filePath(QStringLiteral("RoZor")), missing.join(QStringLiteral("、")));
        return false;
    }
    struct Target {
        QString name;
        templates::Kind kind;
    };
    const QList<Target> targets = {
        {QStringLiteral("AIS"), templates::Kind::Ais},
        {s.UnifyNo + QStringLiteral("GLS") + s.Account, templates::Kind::Gls},
        {s.UnifyNo + QStringLiteral("ICS") + s.Account, templates::Kind::Ics},
        {s.UnifyNo + QStringLiteral("VAT") + s.Account, templates::Kind::Vat},
    };
    dao::DbError e;
    const bool postgres = serverDriver().contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
    auto admin = dao::Database::openConnect(serverHostConnect(postgres ? QStringLiteral("postgres") : QStringLiteral("master")),
                                            serverUser(), serverPassword(), &e);
    if (!admin) {
        *report = QStringLiteral("無法連線到資料庫伺服器 %1：\n%2").arg(s.ServerName, e.text);
        return false;
    }
    QStringList done;
    // For each database in turn: check that it exists, create it when absent, connect, and build
    // tables only when it has none. The first failure stops the loop, and report then holds only
    // that error, not the earlier successes.
    for (const Target& t : targets) {
        bool exists = false;
        if (!admin->databaseExists(t.name, &exists, &e)) {
            *report = e.text;
            return false;
        }
        if (!exists) {
            if (!admin->createDatabase(t.name, &e)) {
                *report = QStringLiteral("無法建立資料庫 %1：\n%2").arg(t.name, e.text);
                return false;
            }
        }
        auto db = dao::Database::openConnect(serverHostConnect(t.name), serverUser(), serverPassword(), &e);
        if (!db) {
            *report = QStringLiteral("無法連線到資料庫 %1：\n%2").arg(t.name, e.text);
            return false;
        }
        if (db->tables().isEmpty()) {
            if (!templates::build(*db, t.kind, &e)) {
                *report = QStringLiteral("無法在資料庫 %1 建立資料表：\n%2").arg(t.name, e.text);
                return false;
            }
            done << t.name + QStringLiteral("：已建立");
        } else {
            done << t.name + QStringLiteral("：已存在，未變更");
        }
    }
    *report = done.join(QLatin1Char('\n'));
    return true;
}

void CloseSessionDatabases()
{
    const Session& s = session();
    QStringList files;
    // Only under the file engine, and only AIS, GLS and ICS with both an open handle and a
    // non-empty path. The list is collected while the session still holds them, before
    // resetSession runs.
    if (s.Engine == QLatin1String("Access")) {
        for (const auto& [db, path] : {std::pair{s.AisDatabase, s.AisPath}, std::pair{s.GlsDatabase, s.GlsPath},
                                       std::pair{s.IcsDatabase, s.IcsPath}})
            if (db && !path.isEmpty())
                files << path;
    }
    resetSession();
    rememberFilesAsLeft(files);
}

}  // namespace voz
