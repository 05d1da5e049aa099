#include "ChartTotals.h"

#include "ChartRules.h"
#include "common/Session.h"
#include "common/Values.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QCoreApplication>
#include <QTimer>

namespace voz {
namespace {

// Reads a sum as the screens show it: a null sum (no accounts) is 0.
double sumValue(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && !v.isNull() ? d : 0.0;
}

bool debitSide(int accountClass)
{
    return accountClass == 1 || accountClass == 5 || accountClass == 6 || accountClass == 8;
}

QString classRange(int c)
{
    const Session& s = session();
    return QStringLiteral("(GLF010.AcCode >= %1 AND GLF010.AcCode <= %2)")
        .arg(dao::quoted(s.ClassFirst[size_t(c)]), dao::quoted(s.ClassLast[size_t(c)] + upperBoundChar()));
}

QString anyRange(const QList<int>& classes)
{
    QStringList ranges;
    for (int c : classes)
        ranges << classRange(c);
    return QLatin1Char('(') + ranges.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// Every class's total and the four sums of the opening totals, read in one
// pass over the chart: the first screen asks for all of them at once, and a
// range scan each cost a pass each. A figure is handed out once; asked again,
// or after a write through the connection, or once the event loop has run
// (another station may have written), they are read again.
struct ChartTotals {
    dao::Database* db = nullptr;
    quint64 changes = 0;
    double classTotal[9] = {};
    bool classPending[9] = {};
    double opening[4] = {};   // debit classes above 0, credit below, credit above, debit below
    bool openingPending = false;
};

ChartTotals& chartTotals()
{
    static ChartTotals totals;
    return totals;
}

bool chartTotalsCurrent(dao::Database* gls)
{
    const ChartTotals& t = chartTotals();
    return t.db == gls && t.changes == gls->changeCount();
}

bool readChartTotals(dao::Database* gls, dao::DbError* error)
{
    ChartTotals& t = chartTotals();
    t.db = nullptr;
    QStringList sums;
    const QString amount = QStringLiteral("GLF010.AcAMT");
    auto sumWhen = [&](const QString& condition) {
        sums << QStringLiteral("Sum(IIf(%1, %2, Null)) AS S%3").arg(condition, amount).arg(sums.size());
    };
    for (int c = 1; c <= 8; ++c)
        sumWhen(classRange(c));
    const QString debitClasses = anyRange({1, 5, 6, 8});
    const QString creditClasses = anyRange({2, 3, 4, 7});
    // The sign first: it is cheaper than the ranges and rules out most rows.
    sumWhen(amount + QStringLiteral(" > 0 AND ") + debitClasses);
    sumWhen(amount + QStringLiteral(" < 0 AND ") + creditClasses);
    sumWhen(amount + QStringLiteral(" > 0 AND ") + creditClasses);
    sumWhen(amount + QStringLiteral(" < 0 AND ") + debitClasses);
    auto rs = gls->openRecordset(QStringLiteral("SELECT ") + sums.join(QLatin1String(", ")) + QStringLiteral(" FROM GLF010;"),
                                 dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    const bool any = rs->recordCount() > 0;
    if (any)
        rs->moveFirst();
    for (int c = 1; c <= 8; ++c) {
        t.classTotal[c] = any ? sumValue(rs->value(c - 1)) : 0.0;
        t.classPending[c] = true;
    }
    for (int i = 0; i < 4; ++i)
        t.opening[i] = any ? sumValue(rs->value(8 + i)) : 0.0;
    t.openingPending = true;
    t.db = gls;
    t.changes = gls->changeCount();
    if (auto* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [] { chartTotals().db = nullptr; });
    return true;
}

dao::Database* glsOrError(dao::DbError* error)
{
    dao::Database* gls = session().GlsDatabase;
    if (!gls)
        *error = dao::DbError::make(dao::err::CannotOpen, QStringLiteral("The general-ledger database is not open."));
    return gls;
}

bool takeClassTotal(int c, double* total, dao::DbError* error)
{
    dao::Database* gls = glsOrError(error);
    if (!gls)
        return false;
    ChartTotals& t = chartTotals();
    if (!(chartTotalsCurrent(gls) && t.classPending[c]) && !readChartTotals(gls, error))
        return false;
    t.classPending[c] = false;
    *total = t.classTotal[c];
    return true;
}

bool takeOpeningSums(double sums[4], dao::DbError* error)
{
    dao::Database* gls = glsOrError(error);
    if (!gls)
        return false;
    ChartTotals& t = chartTotals();
    if (!(chartTotalsCurrent(gls) && t.openingPending) && !readChartTotals(gls, error))
        return false;
    t.openingPending = false;
    for (int i = 0; i < 4; ++i)
        sums[i] = t.opening[i];
    return true;
}

}  // namespace

bool ReadClassTotal(const QString& code, int* accountClass, double* total, dao::DbError* error)
{
    dao::DbError local;
    if (!error)
        error = &local;
    *accountClass = ClassOfCode(code, {1, 2, 3, 4, 5, 6, 7, 8});
    *total = 0;
    return *accountClass == 0 || takeClassTotal(*accountClass, total, error);
}

bool WriteOpeningVoucherLines(const QString& code, int accountClass, dao::DbError* error)
{
    Session& s = session();
    dao::DbError local;
    if (!error)
        error = &local;
    if (!s.GlsDatabase || accountClass == 0)
        return true;
    double amount = 0;
    auto rs = s.GlsDatabase->openRecordset(
        QStringLiteral("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode =") + dao::quoted(code) + QLatin1Char(';'),
        dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        amount = rs->value(0).toDouble();
    }
    const bool positive = amount >= 0.0000001;
    const bool onDebit = debitSide(accountClass) == positive;
    const double value = positive ? amount : -amount;
    // The voucher lines are no part of the chart's totals: the ones read
    // before stay good for the opening totals asked for next.
    const bool current = chartTotalsCurrent(s.GlsDatabase);
    if (!s.GlsDatabase->execute(
            QStringLiteral("UPDATE GLF030 SET GLF030.Debit = %1 , GLF030.Credit = %2 WHERE GLF030.AcCode = %3 "
                           "AND Left(GLF030.VoucherNo,2) = '**';")
                .arg(dao::plainNumber(onDebit ? value : 0), dao::plainNumber(onDebit ? 0 : value), dao::quoted(code)),
            dao::ExecOption::Quiet, error))
        return false;
    if (current)
        chartTotals().changes = s.GlsDatabase->changeCount();
    return true;
}

bool ReadOpeningFigures(OpeningFigures* figures, dao::DbError* error)
{
    dao::DbError local;
    if (!error)
        error = &local;
    double sums[4];
    if (!takeOpeningSums(sums, error))
        return false;
    const auto [debitAbove, creditBelow, creditAbove, debitBelow] = sums;
    figures->debit = debitAbove - creditBelow;
    figures->credit = creditAbove - debitBelow;
    figures->difference = figures->debit - figures->credit;
    return true;
}

}  // namespace voz
