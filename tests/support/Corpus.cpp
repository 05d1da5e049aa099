/*
 * Reads the tab-separated case tables of the corpus into rows of fields, undoing backslash escapes
 * per field, and reads files as raw bytes with a fixed placeholder when they cannot be opened.
 */
#include "Corpus.h"

#include <QFile>

namespace testsupport {
namespace {

// A backslash followed by t becomes a tab and by n a newline; any other character after it is kept
// as itself, so a doubled backslash gives one. A lone backslash at the very end stays.
QString unescaped(const QString& field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const QChar c = field[++i];
        out += c == QLatin1Char('t') ? QChar('\t') : c == QLatin1Char('n') ? QChar('\n') : c;
    }
    return out;
}

}  // namespace

QList<QStringList> tableRows(const QString& file)
{
    QList<QStringList> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    // Lines are split on real tabs before unescaping, so an escaped tab never splits a field;
    // SkipEmptyParts drops blank lines, so no empty row is returned.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields;
        for (const QString& f : line.split(QLatin1Char('\t')))
            fields << unescaped(f);
        rows << fields;
    }
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace testsupport
