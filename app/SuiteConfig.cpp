#include "SuiteConfig.h"

#include "common/PathCase.h"
#include "common/Values.h"
#include "core/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace voz {
namespace {

// Far beyond any configuration file; a device or a runaway file is not read.
constexpr qint64 kMaxConfigBytes = 4 * 1024 * 1024;

QString valueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    QString v = eq < 0 ? QString() : line.mid(eq + 1);
    NormalizeValue(v);
    return v;
}

// Whether some DATABASEPATH line of the text names a folder that exists.
bool namesExistingFolder(const QString& text, const QString& suiteRoot)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.toUpper().contains(QLatin1String("DATABASEPATH")))
            continue;
        const QString value = valueOf(line);
        if (!value.isEmpty() && QFileInfo(FindPathNoCase(absoluteDatabasePath(value, suiteRoot))).isDir())
            return true;
    }
    return false;
}

}  // namespace

QString suiteRootOf(const QString& configPath)
{
    return QDir::cleanPath(QFileInfo(configPath).absolutePath() + QStringLiteral("/.."));
}

QString absoluteDatabasePath(const QString& value, const QString& suiteRoot)
{
    QString path = value;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isAbsolutePath(path))
        path = suiteRoot + QLatin1Char('/') + path;
    return QDir::cleanPath(path);
}

bool readConfigLines(const QString& path, QStringList* lines, QString* error, const QString& suiteRoot)
{
    QByteArray bytes;
    QString why;
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("找不到系統設定檔：%1").arg(path);
        return false;
    }
    if (!platform::readRegularFile(path, kMaxConfigBytes, &bytes, &why)) {
        if (error)
            *error = QStringLiteral("無法讀取系統設定檔：%1（%2）").arg(path, why);
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    QStringDecoder big5("windows-950");
    if (utf8.hasError()) {
        // Files written by older tools of the suite are in the Traditional-Chinese code page.
        text = big5.isValid() ? big5.decode(bytes) : QString::fromLatin1(bytes);
    } else if (big5.isValid()) {
        // Some code-page-950 text is also well-formed UTF-8 (its byte pairs fit two-byte
        // sequences), and so is UTF-8 with accented, Greek or Cyrillic letters. The
        // reading whose database folder exists is the one meant; UTF-8 when in doubt.
        const QString other = big5.decode(bytes);
        const QString root = suiteRoot.isEmpty() ? suiteRootOf(path) : suiteRoot;
        if (!big5.hasError() && other != text && namesExistingFolder(other, root) && !namesExistingFolder(text, root))
            text = other;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    *lines = text.split(QLatin1Char('\n'));
    // The line end of the old platform goes before the value is trimmed: a blank
    // in front of it is no part of the value.
    for (QString& line : *lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return true;
}

QString bracketedSection(const QString& command)
{
    QString s = command;
    if (!s.startsWith(QLatin1Char('[')))
        s.prepend(QLatin1Char('['));
    if (!s.endsWith(QLatin1Char(']')))
        s.append(QLatin1Char(']'));
    return s;
}

QString ReadServerName(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (line.toUpper().contains(QLatin1String("SERVERNAME")) && line.contains(QLatin1Char('=')))
            return valueOf(line);
    }
    return QString();
}

void readSection(const QStringList& lines, const QString& command, SuiteConfig* config)
{
    const QString header = bracketedSection(command).toUpper();
    for (const QString& line : lines) {
        const QString upper = line.toUpper();
        if (upper.contains(header))
            config->sectionFound = true;
        if (!config->sectionFound)
            continue;
        // A line that names two keys sets both, as the old reader did.
        if (upper.contains(QLatin1String("SYSENGINE")))
            config->Engine = valueOf(line);
        if (upper.contains(QLatin1String("SERVERNAME")))
            config->ServerName = valueOf(line);
        if (upper.contains(QLatin1String("DATABASEPATH"))) {
            config->DatabasePath = valueOf(line);
            config->databasePathSet = true;
        }
        if (upper.contains(QLatin1String("[END]")))
            break;
    }
}

QString configFilePath(const QString& programFolder)
{
    if (programFolder.right(3).compare(QLatin1String("GLS"), Qt::CaseInsensitive) == 0)
        return programFolder + QStringLiteral("/../AIS/KvSys.INF");
    return programFolder + QStringLiteral("/../../AIS/KvSys.INF");
}

QString defaultDatabasePath(const QString& programFolder)
{
    const qsizetype at = programFolder.indexOf(QLatin1String("RoZor"), 0, Qt::CaseInsensitive);
    const qsizetype p = at < 0 ? 5 : at + 1 + 5;  // position counted from 1, plus the length of "RoZor"
    return programFolder.left(p) + QStringLiteral("KvDbs");
}

}  // namespace voz
