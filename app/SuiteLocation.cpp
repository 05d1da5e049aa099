/*
 * Decides which suite folder a run uses and, unless the program already sits inside a suite, fills
 * that folder with whatever it lacks from the installed package data. suiteRequestOfThisRun
 * gathers the inputs from the process, the environment and the standard paths. PrepareSuite picks
 * the root from them in a fixed order and then calls layOut. layOut copies ordinary files, links
 * report files and creates the GLS, KvDbs/BackUP and Temp folders. A file already present is never
 * replaced.
 */
#include "SuiteLocation.h"

#include "SuiteConfig.h"
#include "common/PathCase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef VOZ_DATA_FROM_PROGRAM
// The path is relative to the program folder; a program in /usr/bin gets /usr/share/voz010 once
// the path is cleaned.
#define VOZ_DATA_FROM_PROGRAM "../../share/voz010"
#endif

namespace voz {

namespace {

bool refuse(StartFailure* failure, const QString& message)
{
    failure->message = message;
    // Every suite failure in this file ends the run with exit code 3.
    failure->exitCode = 3;
    return false;
}

bool sitsInSuite(const QString& programFolder)
{
    if (programFolder.isEmpty())
        return false;
    // configFilePath goes one level up for a folder ending in GLS and two levels otherwise; only
    // the AIS folder must exist, found regardless of case, not KvSys.INF itself.
    const QString ais = QFileInfo(QDir::cleanPath(configFilePath(programFolder))).path();
    return QFileInfo(FindPathNoCase(ais)).isDir();
}

bool isReportFile(const QString& path)
{
    return path.endsWith(QLatin1String(".rpt"), Qt::CaseInsensitive);
}

// A copy appears whole under its name or not at all, also when two first
// starts race; the package's files are read-only, the user's copies are not.
bool copyIfMissing(const QString& from, const QString& to, QString* error)
{
    // The process id in the temporary name keeps two racing starts from writing the same part
    // file.
    const QString part = to + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
    QFile::remove(part);
    QFile source(from);
    if (!source.copy(part)) {
        *error = QStringLiteral("無法把 %1 複製到 %2：%3").arg(from, to, source.errorString());
        return false;
    }
    QFile copy(part);
    // Package files are read-only, so the copy gets owner write permission for the user to change
    // it later.
    copy.setPermissions(copy.permissions() | QFile::WriteOwner | QFile::ReadOwner);
    if (copy.rename(to))
        return true;
    // The rename fails when the target already exists, for example when another start finished
    // first; the existing file then counts as success.
    copy.remove();
    if (QFileInfo::exists(to))
        return true;
    *error = QStringLiteral("無法建立 %1：%2").arg(to, copy.errorString());
    return false;
}

// Report files are linked, so that they follow the package's updates; a link
// left pointing nowhere by a moved package is made again.
bool linkIfMissing(const QString& from, const QString& to, QString* error)
{
    const QFileInfo there(to);
    // A symbolic link whose target is gone is removed so that it can be made again.
    if (there.isSymLink() && !there.exists())
        QFile::remove(to);
    // The link also fails when the name is already taken; any existing file there counts as done.
    if (QFile::link(from, to) || QFileInfo::exists(to))
        return true;
    // A file system without links gets a copy.
    return copyIfMissing(from, to, error);
}

bool layOut(const QString& data, const QString& root, QString* error)
{
    QDirIterator files(data, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // The canonical path makes the link point at the real package file, not through a relative
        // or linked folder.
        const QString from = QFileInfo(files.next()).canonicalFilePath();
        // FindPathNoCase reuses an existing name that differs only in case, so "ais" is not
        // duplicated as "AIS".
        const QString to = FindPathNoCase(root + QLatin1Char('/') + QDir(data).relativeFilePath(files.filePath()));
        if (QFileInfo::exists(to))
            continue;
        if (!QDir().mkpath(QFileInfo(to).path())) {
            *error = QStringLiteral("無法建立資料夾 %1。").arg(QFileInfo(to).path());
            return false;
        }
        if (!(isReportFile(to) ? linkIfMissing(from, to, error) : copyIfMissing(from, to, error)))
            return false;
    }
    // The programs, the backups and the work files have folders of their own.
    for (const char* folder : {"GLS", "KvDbs/BackUP", "Temp"}) {
        const QString path = FindPathNoCase(root + QLatin1Char('/') + QLatin1String(folder));
        if (!QDir().mkpath(path)) {
            *error = QStringLiteral("無法建立資料夾 %1。").arg(path);
            return false;
        }
    }
    return true;
}

}  // namespace

SuiteRequest suiteRequestOfThisRun(const QString& commandLine)
{
    SuiteRequest r;
    r.commandLine = commandLine;
    r.programFolder = QCoreApplication::applicationDirPath();
    r.programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    r.environment = qEnvironmentVariable("VOZ010_SUITE");
    r.userDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    r.packageData = QDir::cleanPath(r.programFolder + QStringLiteral("/" VOZ_DATA_FROM_PROGRAM));
    return r;
}

bool PrepareSuite(const SuiteRequest& request, ProgramLocation* program, StartFailure* failure)
{
    program->name = request.programName;
    QString root;
    // The command line wins even over a suite the program sits in; only that in-suite case skips
    // the layout.
    if (!request.commandLine.isEmpty()) {
        root = request.commandLine;
    } else if (sitsInSuite(request.programFolder)) {
        program->folder = request.programFolder;
        return true;
    } else if (!request.environment.isEmpty()) {
        root = request.environment;
    } else if (!request.userDataFolder.isEmpty()) {
        root = request.userDataFolder + QStringLiteral("/RoZor");
    } else {
        return refuse(failure, QStringLiteral("找不到使用者的資料夾（$XDG_DATA_HOME 或 $HOME），無法決定套件資料夾；請以 --suite 指定。"));
    }
    // A relative root is taken from the current folder.
    root = FindPathNoCase(QDir(root).absolutePath());
    program->folder = FindPathNoCase(root + QStringLiteral("/GLS"));

    const bool configured = QFileInfo::exists(FindPathNoCase(root + QStringLiteral("/AIS/KvSys.INF")));
    if (!QFileInfo::exists(request.packageData + QStringLiteral("/AIS/KvSys.INF"))) {
        // Without the package's copy a suite can be used, but not made.
        if (configured && QDir().mkpath(program->folder))
            return true;
        return refuse(failure, QStringLiteral("套件資料夾 %1 沒有系統設定檔 AIS/KvSys.INF，而安裝的初始資料 %2 也找不到，無法建立新套件；"
                                              "請重新安裝程式，或以 --suite 指定既有的套件資料夾。")
                                   .arg(root, request.packageData));
    }
    if (!QDir().mkpath(root) || !QFileInfo(root).isDir())
        return refuse(failure, QStringLiteral("無法建立套件資料夾 %1。").arg(root));
    QString error;
    if (!layOut(request.packageData, root, &error))
        return refuse(failure, QStringLiteral("無法在 %1 建立套件：%2").arg(root, error));
    return true;
}

}  // namespace voz
