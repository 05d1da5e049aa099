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

bool fail(dao::DbError* error, int number, const QString& text)
{
    if (error)
        *error = dao::DbError::make(number, text);
    return false;
}

// Stores 0 (or the number a numeric text reads as) back over every amount of
// the voucher's classes that is not a number. Numbers are left alone:
// writing one back over itself would change nothing.
bool storeAmountsBack(dao::Database& gls, const std::vector<std::pair<QString, double>>& amounts, dao::DbError* error)
{
    if (amounts.empty())
        return true;
    dao::RowStatement store(gls, QStringLiteral("UPDATE GLF010 SET GLF010.AcAMT = ? WHERE GLF010.AcCode = ?;"),
                            dao::ExecOption::FailOnError);
    std::vector<QVariantList> rows;
    rows.reserve(amounts.size());
    for (const auto& [code, amount] : amounts)
        rows.push_back({amount, code});
    return store.runRows(rows, error);
}

}  // namespace

bool WriteOpeningLines(const OpeningClose& close, const QString& voucherNo, const QDate& voucherDate,
                       bool* written, dao::DbError* error)
{
    OpeningCounts counts;
    if (!OpeningChart::forEach(close.gls, [&](const ChartAccount& a) { counts.add(a); return true; }, error))
        return false;
    return WriteOpeningLines(close, counts, voucherNo, voucherDate, written, error);
}

bool WriteOpeningLines(const OpeningClose& close, const OpeningCounts& counts, const QString& voucherNo,
                       const QDate& voucherDate, bool* written, dao::DbError* error)
{
    *written = false;
    if (!close.gls.execute(QStringLiteral("DELETE FROM GLF030 ") + QStringLiteral("WHERE GLF030.VoucherNo =")
                               + dao::quoted(voucherNo) + QLatin1Char(';'),
                           dao::ExecOption::Quiet, error))
        return false;
    if (!storeAmountsBack(close.gls, counts.notNumbers, error))
        return false;
    if (counts.debitLines + counts.creditLines == 0)
        return true;

    // Numbers are chosen from the count of each side, so that no two lines
    // can meet on one number.
    OpeningLineNumbers numbers(counts.debitLines, counts.creditLines);
    if (!numbers.fits())
        return fail(error, dao::err::FieldTooSmall,
                    QStringLiteral("開帳傳票分錄過多（%1 筆），傳票序號無法編排。").arg(counts.debitLines + counts.creditLines));

    // Class by class in code order, each line written as it is read.
    VoucherLineWriter writer(close.gls, QStringLiteral("GLF030"), true);
    VoucherLine line;
    line.voucherNo = voucherNo;
    int debitLines = 0, creditLines = 0;
    const auto writeClass = [&](int accountClass, bool debitSide) {
        const auto take = [&](const QString& code, const QVariant& value) {
            const double amount = NumberOrZero(value);
            if (std::fabs(amount) <= ZeroAmount || !HasValue(code))
                return true;
            const bool onOwnSide = amount >= ZeroAmount;
            const bool debit = debitSide ? onOwnSide : !onOwnSide;
            // The chart cannot change under the close; should it all the same, no number is given twice.
            if (++(debit ? debitLines : creditLines) > (debit ? counts.debitLines : counts.creditLines))
                return fail(error, dao::err::Generic, QStringLiteral("會計科目在結束時變動，開帳傳票未重建。"));
            line.vouSeq = debit ? numbers.nextDebit() : numbers.nextCredit();
            line.acCode = code;
            line.debit = debit ? (onOwnSide ? amount : -amount) : 0.0;
            line.credit = debit ? 0.0 : (onOwnSide ? amount : -amount);
            return writer.add(line, error);
        };
        if (!counts.keepLines)
            return OpeningChart::forEachOfClass(close.gls, accountClass, take, error);
        // The accounts as read before: in code order, with the amounts stored back since.
        const OpeningChart::Range range = OpeningChart::classRange(accountClass);
        for (const auto& [code, amount] : counts.lines)
            if (OpeningChart::inRange(code, range) && !take(code, amount))
                return false;
        return true;
    };
    for (int c : DebitSideClasses)
        if (!writeClass(c, true))
            return false;
    for (int c : CreditSideClasses)
        if (!writeClass(c, false))
            return false;
    if (!writer.flush(error))
        return false;
    *written = true;
    if (close.ics)
        return WriteInventoryOpeningBill(close.gls, *close.ics, voucherNo, voucherDate, close.today, error);
    return true;
}

}  // namespace voz
