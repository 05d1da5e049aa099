#include "StartUp.h"

#include "Connections.h"
#include "SuiteConfig.h"
#include "common/Parameters.h"
#include "common/PathCase.h"
#include "common/Session.h"
#include "common/NumberFormats.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "core/SafeFiles.h"
#include "core/SettingsStore.h"
#include "db/WorkDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace voz {

namespace {
// The program folder of the suite the entry chose, set before the start-up;
// without one, the program's own folder.
ProgramLocation chosenProgram;
}  // namespace

void setRunningProgram(const ProgramLocation& program)
{
    chosenProgram = program;
}

ProgramLocation runningProgram()
{
    if (!chosenProgram.folder.isEmpty())
        return chosenProgram;
    ProgramLocation p;
    p.folder = QCoreApplication::applicationDirPath();
    p.name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return p;
}

namespace {

bool refuse(StartFailure* failure, const QString& message)
{
    failure->message = message;
    failure->exitCode = 3;
    return false;
}

bool hasControlCharacter(const QString& value)
{
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// The login values name the company's folder and its server databases: each must be
// a plain name, so that no value reaches outside the database folder.
bool checkLoginValues(const Session& s, StartFailure* failure)
{
    const struct {
        const char* key;
        const QString& value;
    } values[] = {{"User", s.User}, {"UnifyNo", s.UnifyNo}, {"Account", s.Account}};
    for (const auto& v : values) {
        if (!v.value.contains(QLatin1Char('/')) && !v.value.contains(QLatin1Char('\\'))
            && !v.value.contains(QLatin1String("..")) && !hasControlCharacter(v.value))
            continue;
        return refuse(failure, QStringLiteral("設定檔 %1 的登入值 [Login] %2=\"%3\" 不可含有路徑分隔字元（/ 或 \\）、「..」或控制字元；請由選單程式重新登入。")
                                   .arg(platform::SettingsStore().filePath(QStringLiteral("RoZor")),
                                        QString::fromLatin1(v.key), platform::visibleText(v.value)));
    }
    return true;
}

// Why a folder cannot be used, in the system's words; empty when it is a folder or is missing.
QString unusableFolder(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    return S_ISDIR(st.st_mode) ? QString() : QString::fromLocal8Bit(std::strerror(ENOTDIR));
}

// The settings store may hold the server's password. Told once a run: in a
// message by a window, on the error stream by a command.
void warnIfSettingsExposed(Interaction interaction)
{
    static bool told = false;
    const QString file = platform::SettingsStore().filePath(QStringLiteral("RoZor"));
    if (told || !platform::readableByOthers(file))
        return;
    told = true;
    const QString text = QStringLiteral("設定檔 %1 其他使用者也能讀取，而其中可能有資料庫伺服器的密碼。"
                                        "程式下次寫入設定時會把它改為只有您能讀寫；也可以現在執行 chmod 600 %1。")
                             .arg(file);
    if (interaction == Interaction::Window) {
        platform::MessageService::show(text, 48, session().ProgramTitle);
    } else {
        const QByteArray bytes = text.toLocal8Bit() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
}

}  // namespace

bool LoadSuiteSettings(const ProgramLocation& program, StartFailure* failure, Interaction interaction)
{
    Session& s = session();
    warnIfSettingsExposed(interaction);
    // Suites copied from another system spell the file in any case, like every other file.
    const QString configPath = FindPathNoCase(QDir::cleanPath(configFilePath(program.folder)));
    const QString suiteRoot = suiteRootOf(configPath);

    s.Engine = QStringLiteral("Access");
    s.DatabasePath = defaultDatabasePath(program.folder);

    QStringList lines;
    QString error;
    if (!readConfigLines(configPath, &lines, &error, suiteRoot)) {
        failure->message = error;
        failure->exitCode = 3;
        return false;
    }
    s.ServerName = ReadServerName(lines);

    platform::SettingsStore store;
    // A store that cannot be read is not an empty one: the user did log in.
    if (QString why; !store.readable(QStringLiteral("RoZor"), &why))
        return refuse(failure, QStringLiteral("無法讀取使用者設定檔，不知道登入的公司：%1").arg(why));
    s.Command = store.get(QStringLiteral("RoZor"), QStringLiteral("AIS"), QStringLiteral("Command"));
    SuiteConfig config;
    config.Engine = s.Engine;
    config.ServerName = s.ServerName;
    config.DatabasePath = s.DatabasePath;
    readSection(lines, s.Command, &config);
    s.Engine = config.Engine;
    s.ServerName = config.ServerName;
    s.DatabasePath = config.DatabasePath;
    // The server name goes into the data sources' attribute text, whose entries a control character would split.
    if (hasControlCharacter(s.ServerName))
        return refuse(failure, QStringLiteral("系統設定檔 %1 的 SERVERNAME=\"%2\" 含有控制字元。")
                                   .arg(configPath, platform::visibleText(s.ServerName)));
    if (config.databasePathSet) {
        if (config.DatabasePath.isEmpty())
            return refuse(failure, QStringLiteral("系統設定檔 %1 的 DATABASEPATH 是空的；請填入資料庫資料夾。").arg(configPath));
        if (hasControlCharacter(config.DatabasePath))
            return refuse(failure, QStringLiteral("系統設定檔 %1 的 DATABASEPATH=\"%2\" 含有控制字元。")
                                       .arg(configPath, platform::visibleText(config.DatabasePath)));
        // A relative folder is the suite's, never the one the program was started from.
        s.DatabasePath = absoluteDatabasePath(config.DatabasePath, suiteRoot);
    }

    s.User = store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"));
    s.UnifyNo = store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("UnifyNo"));
    s.Account = store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Account"));
    const QString selection = store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Selection"));
    if (selection.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0)
        s.SettingsSuffix = QLatin1Char('_') + s.User;
    else if (selection.compare(QLatin1String("2"), Qt::CaseInsensitive) == 0)
        s.SettingsSuffix = QLatin1Char('_') + s.UnifyNo + QLatin1Char('.') + s.Account;
    else
        s.SettingsSuffix.clear();
    if (!checkLoginValues(s, failure))
        return false;

    if (s.DatabasePath.size() > 1 && (s.DatabasePath.endsWith(QLatin1Char('\\')) || s.DatabasePath.endsWith(QLatin1Char('/'))))
        s.DatabasePath.chop(1);
    // A folder yet to be made is fine; one that cannot be looked at is not another program's doing.
    const QString unusable = unusableFolder(FindPathNoCase(s.DatabasePath));
    if (!unusable.isEmpty())
        return refuse(failure, QStringLiteral("系統設定檔 %1 的資料庫資料夾 DATABASEPATH=\"%2\" 無法使用：%3。")
                                   .arg(configPath, platform::visibleText(s.DatabasePath), unusable));
    s.ProgramFolder = program.folder;
    s.ProgramName = program.name;

    // Every later step needs both main databases; an engine that opens none cannot run.
    const bool access = s.Engine.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0;
    const bool server = s.Engine.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0;
    if (!access && !server) {
        failure->message = QStringLiteral("系統設定檔 %1 的資料庫引擎 SYSENGINE=\"%2\" 無法使用，只支援 Access 或 SQL。")
                               .arg(configPath, platform::visibleText(s.Engine));
        failure->exitCode = 3;
        return false;
    }
    return true;
}

bool StartUp(const ProgramLocation& program, Interaction interaction, StartFailure* failure)
{
    if (!LoadSuiteSettings(program, failure, interaction))
        return false;
    if (!OpenMainDatabases(interaction, failure))
        return false;
    LoadCompanyOptions();
    SetBackupFolder();
    return true;
}

bool OpenSession(bool workDatabase, const ProgramLocation& program, Interaction interaction, StartFailure* failure)
{
    session().ReturnForm.clear();
    if (!StartUp(program, interaction, failure))
        return false;
    QString error;
    if (workDatabase && !CreateWorkDatabase(&error)) {
        failure->message = error;
        failure->exitCode = 7;
        return false;
    }
    LoadNumberFormats();
    return true;
}

void LoadCompanyOptions()
{
    Session& s = session();
    QString begin, end, note;
    xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("公司基本資料"), QStringLiteral("公司名稱"), QStringLiteral("公司名稱"),
            begin, end, note);
    s.CompanyName = begin;
    begin.clear();
    end.clear();
    note.clear();
    xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("報表日期採用《民國年》"),
            QStringLiteral("報表日期採用《民國年》"), begin, end, note);
    s.RocYearDates = begin.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0 ? QStringLiteral("1") : QStringLiteral("0");
}

void SetBackupFolder()
{
    session().BackupFolder = session().DatabasePath + QStringLiteral("/BackUP");
}

}  // namespace voz
