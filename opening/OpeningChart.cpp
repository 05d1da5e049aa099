/*
 * Reads the chart of accounts forward for the opening close and counts what the voucher will take
 * from it. Each class's range comes from the session's first and last codes for that class.
 * forEachOfClass turns that range into a key range for the engine, then keeps only the codes that
 * pass inRange, which is the same test OpeningCounts::add applies to every class at once. Reading
 * stops, without an error of its own, once a callback returns false.
 */
#include "OpeningChart.h"

#include "OpeningValues.h"

#include "common/Session.h"
#include "common/Values.h"
#include "dao/SqlText.h"

#include <cmath>

namespace voz {
namespace {

QString rangeCode(const QString& code, int accountClass)
{
    // A class with no first or last code falls back to its digit, so class 5 without bounds covers
    // the codes that start with "5".
    return HasValue(code) ? code : QString::number(accountClass);
}

// The least text above every code that begins with `prefix`, or none.
QString pastPrefix(QString prefix)
{
    // Trailing units of 0xFFFF cannot be raised, so they are dropped. "1139" gives "113:", and a
    // prefix made only of such units, or an empty one, gives the empty text, which the caller
    // reads as no upper bound.
    while (!prefix.isEmpty()) {
        const char16_t last = prefix.back().unicode();
        prefix.chop(1);
        if (last != 0xFFFF)
            return prefix + QChar(char16_t(last + 1));
    }
    return {};
}

// Reads `sql` forward; stops taking rows (but not the engine) once `take` says no.
bool readRows(dao::Database& gls, const QString& sql, const std::function<bool(const QVariantList&)>& take,
              dao::DbError* error)
{
    bool going = true;
    // Once take returns false it is not called for the remaining rows, and false is returned even
    // though the engine still reads every row.
    if (!gls.forEachRow(sql, [&](const QVariantList& values) { going = going && take(values); }, error))
        return false;
    return going;
}

}  // namespace

OpeningCounts::OpeningCounts()
{
    for (int c : DebitSideClasses)
        m_classes.push_back({OpeningChart::classRange(c), true});
    for (int c : CreditSideClasses)
        m_classes.push_back({OpeningChart::classRange(c), false});
}

void OpeningCounts::add(const ChartAccount& account)
{
    bool counted = false;
    const double amount = NumberOrZero(account.amount);
    const bool line = std::fabs(amount) > ZeroAmount && HasValue(account.code);
    for (const ClassRange& c : m_classes) {
        if (!OpeningChart::inRange(account.code, c.range))
            continue;
        // An account held by several classes is listed as a non-number only once, for the first
        // class that holds it.
        if (!counted && !HoldsNumber(account.amount))
            notNumbers.emplace_back(account.code, amount);
        counted = true;
        // The side follows the sign: a class-2 account at -300 belongs to the credit side but is
        // negative, so it counts as a debit line.
        if (line)
            ++((amount >= ZeroAmount) == c.debitSide ? debitLines : creditLines);
    }
    if (keepLines && line)
        lines.emplace_back(account.code, amount);
}

bool OpeningChart::forEach(dao::Database& gls, const std::function<bool(const ChartAccount&)>& take,
                           dao::DbError* error)
{
    ChartAccount a;
    return readRows(gls,
                    gls.isServer() ? QStringLiteral("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010 "
                                                    "ORDER BY GLF010.AcCode;")
                                   : QStringLiteral("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010;"),
                    [&](const QVariantList& row) {
                        a.code = TextOrEmpty(row.at(0));
                        a.name = TextOrEmpty(row.at(1));
                        // The one ChartAccount is overwritten for each row, so take must copy
                        // whatever it keeps.
                        a.amount = row.at(2);
                        return take(a);
                    },
                    error);
}

bool OpeningChart::forEachOfClass(dao::Database& gls, int accountClass,
                                  const std::function<bool(const QString&, const QVariant&)>& take, dao::DbError* error)
{
    // The class as a range of the key, so that the engine reads only its
    // accounts; the prefix comparison then decides each one.
    const Range range = classRange(accountClass);
    QString sql = QStringLiteral("SELECT GLF010.AcCode, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode >= ")
                  + dao::quoted(range.first);
    const QString past = pastPrefix(range.last);
    if (!past.isEmpty())
        sql += QStringLiteral(" AND GLF010.AcCode < ") + dao::quoted(past);
    sql += QStringLiteral(" ORDER BY GLF010.AcCode;");
    QString code;
    return readRows(gls, sql,
                    [&](const QVariantList& row) {
                        code = TextOrEmpty(row.at(0));
                        // Rows that the key range lets through but inRange rejects are skipped,
                        // and reading goes on.
                        return !inRange(code, range) || take(code, row.at(1));
                    },
                    error);
}

OpeningChart::Range OpeningChart::classRange(int accountClass)
{
    const Session& s = session();
    return {rangeCode(s.ClassFirst[size_t(accountClass)], accountClass),
            rangeCode(s.ClassLast[size_t(accountClass)], accountClass)};
}

bool OpeningChart::inRange(const QString& code, const Range& range)
{
    // QString compares UTF-16 code units, the binary order the engines compare codes in.
    const QStringView c(code);
    // With the range {"11","19"}, "1205" compares as "12" and lies inside, while "2" is above "19"
    // and lies outside.
    return c.left(range.first.size()).compare(range.first, Qt::CaseSensitive) >= 0
           && c.left(range.last.size()).compare(range.last, Qt::CaseSensitive) <= 0;
}

bool OpeningChart::handedOver(const QString& code)
{
    const QString prefix = code.left(4);
    return prefix == QLatin1String("1131") || prefix == QLatin1String("1121") || prefix == QLatin1String("1123")
           || prefix == QLatin1String("2121") || prefix == QLatin1String("2122");
}

}  // namespace voz
