#include "OpeningLines.h"

#include "InventoryOpeningBill.h"
#include "LineNumbers.h"
#include "OpeningValues.h"
#include "dao/RowStatement.h"
#include "VoucherRecords.h"

#include "common/Values.h"
#include "dao/SqlText.h"

#include <cmath>
#include <vector>

namespace voz {
namespace {

struct PendingLine {
    const ChartAccount* account = nullptr;
    double amount = 0;   // as the line carries it, never negative
    bool debit = true;
};

bool fail(dao::DbError* error, int number, const QString& text)
{
    if (error)
        *error = dao::DbError::make(number, text);
    return false;
}

// Stores 0 (or the number a numeric text reads as) back over every amount of
// the voucher's classes that is not a number. Numbers are left alone:
// writing one back over itself would change nothing.
bool storeAmountsBack(dao::Database& gls, const std::vector<const ChartAccount*>& accounts, dao::DbError* error)
{
    if (accounts.empty())
        return true;
    dao::RowStatement store(gls, QStringLiteral("UPDATE GLF010 SET GLF010.AcAMT = ? WHERE GLF010.AcCode = ?;"),
                       dao::ExecOption::FailOnError);
    std::vector<QVariantList> rows;
    rows.reserve(accounts.size());
    for (const ChartAccount* a : accounts)
        rows.push_back({NumberOrZero(a->amount), a->code});
    return store.runRows(rows, error);
}

}  // namespace

bool WriteOpeningLines(const OpeningClose& close, const QString& voucherNo, const QDate& voucherDate,
                       bool* written, dao::DbError* error)
{
    OpeningChart chart;
    if (!chart.read(close.gls, error))
        return false;
    return WriteOpeningLines(close, chart, voucherNo, voucherDate, written, error);
}

bool WriteOpeningLines(const OpeningClose& close, const OpeningChart& chart, const QString& voucherNo,
                       const QDate& voucherDate, bool* written, dao::DbError* error)
{
    *written = false;
    if (!close.gls.execute(QStringLiteral("DELETE FROM GLF030 ") + QStringLiteral("WHERE GLF030.VoucherNo =")
                               + dao::quoted(voucherNo) + QLatin1Char(';'),
                           dao::ExecOption::Quiet, error))
        return false;

    // Class by class in code order; with overlapping ranges an account is
    // taken once for every class that holds it.
    std::vector<PendingLine> lines;
    std::vector<const ChartAccount*> notNumbers;
    std::vector<bool> seen(chart.accounts().size(), false);
    const auto collect = [&](int accountClass, bool debitSide) {
        const OpeningChart::Range range = OpeningChart::classRange(accountClass);
        for (size_t i = 0; i < chart.accounts().size(); ++i) {
            const ChartAccount& a = chart.accounts()[i];
            if (!OpeningChart::inRange(a.code, range))
                continue;
            if (!HoldsNumber(a.amount) && !seen[i])
                notNumbers.push_back(&a);
            seen[i] = true;
            const double amount = NumberOrZero(a.amount);
            if (std::fabs(amount) <= ZeroAmount || !HasValue(a.code))
                continue;
            const bool onOwnSide = amount >= ZeroAmount;
            lines.push_back({&a, onOwnSide ? amount : -amount, debitSide ? onOwnSide : !onOwnSide});
        }
    };
    for (int c : DebitSideClasses)
        collect(c, true);
    for (int c : CreditSideClasses)
        collect(c, false);
    if (!storeAmountsBack(close.gls, notNumbers, error))
        return false;
    if (lines.empty())
        return true;

    // Numbers are chosen once the count of each side is known, so that no
    // two lines can meet on one number.
    int debitLines = 0;
    for (const PendingLine& l : lines)
        debitLines += l.debit ? 1 : 0;
    OpeningLineNumbers numbers(debitLines, int(lines.size()) - debitLines);
    if (!numbers.fits())
        return fail(error, dao::err::FieldTooSmall,
                    QStringLiteral("開帳傳票分錄過多（%1 筆），傳票序號無法編排。").arg(lines.size()));

    VoucherLineWriter writer(close.gls, QStringLiteral("GLF030"));
    VoucherLine line;
    line.voucherNo = voucherNo;
    for (const PendingLine& p : lines) {
        line.vouSeq = p.debit ? numbers.nextDebit() : numbers.nextCredit();
        line.acCode = p.account->code;
        line.debit = p.debit ? p.amount : 0.0;
        line.credit = p.debit ? 0.0 : p.amount;
        if (!writer.add(line, error))
            return false;
    }
    if (!writer.flush(error))
        return false;
    *written = true;
    if (close.ics)
        return WriteInventoryOpeningBill(close.gls, *close.ics, voucherNo, voucherDate, close.today, error);
    return true;
}

}  // namespace voz
