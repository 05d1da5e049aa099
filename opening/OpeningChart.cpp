#include "OpeningChart.h"

#include "OpeningValues.h"

#include "common/Session.h"
#include "common/Values.h"

namespace voz {
namespace {

QString rangeCode(const QString& code, int accountClass)
{
    return HasValue(code) ? code : QString::number(accountClass);
}

}  // namespace

QString OpeningChart::sql()
{
    return QStringLiteral("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010 ORDER BY GLF010.AcCode;");
}

bool OpeningChart::read(dao::Database& gls, dao::DbError* error)
{
    m_accounts.clear();
    auto rs = gls.openRecordset(sql(), dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    m_accounts.reserve(size_t(rs->recordCount()));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        m_accounts.push_back({TextOrEmpty(rs->value(0)), TextOrEmpty(rs->value(1)), rs->value(2)});
    return true;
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
