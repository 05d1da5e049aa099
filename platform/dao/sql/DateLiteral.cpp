/*
 * Reads the text between the '#' of a date literal into a DateValue and writes a DateValue back as
 * ISO text. parseDateLiteral tries a date pattern with an optional trailing time first, then a
 * time-only pattern. expandYear and readTime supply the year and hour rules both patterns share.
 * isoDate leaves out the time at midnight unless forceTime asks for it.
 */
#include "DateLiteral.h"

#include <QDate>
#include <QRegularExpression>

namespace dao::sql {

namespace {

// Two-digit years follow the desktop engine's window: 00-29 is 2000-2029.
int expandYear(const QString& digits)
{
    const int y = digits.toInt();
    // Three or more digits are taken as written, so "030" is year 30 and is later refused as below
    // 100.
    if (digits.size() > 2)
        return y;
    return y < 30 ? 2000 + y : 1900 + y;
}

bool readTime(const QRegularExpressionMatch& m, int first, DateValue& d)
{
    d.hour = m.captured(first).toInt();
    d.minute = m.captured(first + 1).toInt();
    d.second = m.captured(first + 2).isEmpty() ? 0 : m.captured(first + 2).toInt();
    const QString ampm = m.captured(first + 3).toUpper();
    if (!ampm.isEmpty()) {
        // With AM/PM the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, 3 PM becomes 15.
        if (d.hour < 1 || d.hour > 12)
            return false;
        if (ampm == QLatin1String("AM"))
            d.hour = d.hour == 12 ? 0 : d.hour;
        else
            d.hour = d.hour == 12 ? 12 : d.hour + 12;
    }
    d.hasTime = true;
    // The range check comes after the AM/PM shift; hasTime is already set on failure, but callers
    // then discard d.
    return d.hour < 24 && d.minute < 60 && d.second < 60;
}

}  // namespace

std::optional<DateValue> parseDateLiteral(const QString& inner)
{
    static const QString time = QStringLiteral(R"((\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?)");
    // The \2 backreference makes the second separator repeat the first, so 1/2-2020 does not
    // match.
    static const QRegularExpression dateRe(
        QStringLiteral(R"(^\s*(\d{1,4})([/-])(\d{1,2})\2(\d{1,4})(?:\s+%1)?\s*$)").arg(time));
    static const QRegularExpression timeRe(QStringLiteral(R"(^\s*%1\s*$)").arg(time));

    DateValue d;
    if (const auto m = dateRe.match(inner); m.hasMatch()) {
        const QString a = m.captured(1), b = m.captured(3), c = m.captured(4);
        // A first field of three or four digits means year first; otherwise month/day/year, e.g.
        // 13/5/20 becomes month 5, day 13, year 2020 through the swap below.
        if (a.size() >= 3) {
            d.year = a.toInt();
            d.month = b.toInt();
            d.day = c.toInt();
        } else {
            d.month = a.toInt();
            d.day = b.toInt();
            d.year = expandYear(c);
            // Like the desktop engine, a day/month order is accepted when the
            // month/day reading cannot be a date.
            if (d.month > 12 && d.day <= 12)
                std::swap(d.month, d.day);
        }
        // Impossible dates such as 2/30/2020 are refused here, as are years below 100.
        if (!QDate(d.year, d.month, d.day).isValid() || d.year < 100)
            return std::nullopt;
        // Group 5 is the time's hour, so an empty capture means no time was written.
        if (!m.captured(5).isEmpty() && !readTime(m, 5, d))
            return std::nullopt;
        return d;
    }
    if (const auto m = timeRe.match(inner); m.hasMatch()) {
        // A time alone sits on the engine's day zero.
        d.year = 1899;
        d.month = 12;
        d.day = 30;
        if (!readTime(m, 1, d))
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

QString isoDate(const DateValue& d, QChar separator, bool forceTime)
{
    QString s = QStringLiteral("%1-%2-%3")
                    .arg(d.year, 4, 10, QLatin1Char('0'))
                    .arg(d.month, 2, 10, QLatin1Char('0'))
                    .arg(d.day, 2, 10, QLatin1Char('0'));
    const bool midnight = d.hour == 0 && d.minute == 0 && d.second == 0;
    // For example 2020-01-05 at midnight gives just the date, and 2020-01-05 at 14:30 gives
    // 2020-01-05 14:30:00.
    if (forceTime || !midnight) {
        s += separator;
        s += QStringLiteral("%1:%2:%3")
                 .arg(d.hour, 2, 10, QLatin1Char('0'))
                 .arg(d.minute, 2, 10, QLatin1Char('0'))
                 .arg(d.second, 2, 10, QLatin1Char('0'));
    }
    return s;
}

}  // namespace dao::sql
