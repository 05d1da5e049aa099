#include "SuiteConfig.h"

#include "common/Values.h"

#include <QFile>
#include <QStringDecoder>

namespace voz {
namespace {

bool onlyTwoByteCharacters(const QString& text)
{
    bool any = false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x800)
            return false;
        any = any || c.unicode() >= 0x80;
    }
    return any;
}

}  // namespace

bool readConfigLines(const QString& path, QStringList* lines, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.exists() ? QStringLiteral("無法讀取系統設定檔：%1（%2）").arg(path, f.errorString())
                                : QStringLiteral("找不到系統設定檔：%1").arg(path);
        return false;
    }
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // Files written by older tools of the suite are in the Traditional-Chinese code page.
        QStringDecoder big5("windows-950");
        text = big5.isValid() ? big5.decode(bytes) : QString::fromLatin1(bytes);
    } else if (onlyTwoByteCharacters(text)) {
        // Chinese text takes three bytes a character in UTF-8; well-formed UTF-8 made of
        // two-byte characters alone is code-page-950 text whose byte pairs happen to fit.
        QStringDecoder big5("windows-950");
        const QString decoded = big5.decode(bytes);
        if (big5.isValid() && !big5.hasError())
            text = decoded;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    *lines = text.split(QLatin1Char('\n'));
    // A line ending of the old platform leaves a carriage return that the normaliser drops.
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

namespace {

QString valueOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    QString v = eq < 0 ? QString() : line.mid(eq + 1);
    NormalizeValue(v);
    return v;
}

}  // namespace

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
        if (upper.contains(QLatin1String("DATABASEPATH")))
            config->DatabasePath = valueOf(line);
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
