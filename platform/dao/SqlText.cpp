/*
 * Builds the text forms that values take inside statements. Quoting doubles every single quote,
 * and date literals are wrapped in # marks, with a midnight time dropped. Numbers print as plain
 * decimals, and lengths count a surrogate pair as one character.
 */
#include "SqlText.h"

#include <cmath>

namespace dao {

QString sqlValue(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString quoted(const QString& value)
{
    return QLatin1Char('\'') + sqlValue(value) + QLatin1Char('\'');
}

QString shortDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QString dateLiteral(const QDate& date)
{
    return QLatin1Char('#') + shortDate(date) + QLatin1Char('#');
}

QString dateLiteral(const QDateTime& dateTime)
{
    // A time of exactly midnight counts as no time, so a date and its midnight date-time give the
    // same literal.
    if (dateTime.time() == QTime(0, 0))
        return dateLiteral(dateTime.date());
    return QLatin1Char('#') + dateTime.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QLatin1Char('#');
}

QString plainNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Whole values under 1e15 in magnitude print as integers through qint64, so 3.0 gives "3".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    // Shortest text that reads back as the same double, never in exponent form.
    QString s = QString::number(value, 'f', 15);
    // Tries 1, 2, 3… decimals and keeps the first text that parses back to the same double; 0.1
    // stops at prec 1 with "0.1".
    for (int prec = 1; prec <= 60; ++prec) {
        const QString t = QString::number(value, 'f', prec);
        if (t.toDouble() == value) {
            s = t;
            break;
        }
    }
    // The prec-15 fallback can end in zeros; those and a bare point are trimmed, so "2.500"
    // becomes "2.5".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

qsizetype fieldLength(const QString& text)
{
    qsizetype n = 0;
    // Only the high half of a surrogate pair counts, so each pair adds one.
    for (const QChar c : text)
        n += c.isLowSurrogate() ? 0 : 1;
    return n;
}

}  // namespace dao
