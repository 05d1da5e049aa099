#include "InventoryOpeningBill.h"

#include "OpeningValues.h"
#include "RowStatement.h"

#include "common/Session.h"
#include "dao/SqlText.h"

#include <cmath>

namespace voz {
namespace {

QString trimmedText(const QVariant& value)
{
    return TrimBlanks(TextOrEmpty(value));
}

bool writeBillHeader(dao::Database& ics, const QString& billNo, const QDate& billDate, const QDate& today,
                     dao::DbError* error)
{
    if (!ics.execute(QStringLiteral("INSERT INTO ICF240 (BillNo) VALUES (") + dao::quoted(billNo) + QStringLiteral(");"),
                     dao::ExecOption::Quiet, error))
        return false;
    const QString sql = QStringLiteral("UPDATE ICF240 SET BillCode='00', BillDate=") + dao::dateLiteral(billDate)
                        + QStringLiteral(",InvoiceDate=") + dao::dateLiteral(billDate) + QStringLiteral(",")
                        + QStringLiteral("TaxType='3',Belong='2',") + QStringLiteral("CreateDate=")
                        + dao::dateLiteral(today) + QStringLiteral(",CreatePeople=")
                        + dao::quoted(session().UnifyNo) + QStringLiteral(",")
                        + QStringLiteral("ExchangeRate=1,SysNote='GLM023' ") + QStringLiteral("WHERE BillNo=")
                        + dao::quoted(billNo) + QStringLiteral(";");
    return ics.execute(sql, dao::ExecOption::Quiet, error);
}

}  // namespace

bool WriteInventoryOpeningBill(dao::Database& gls, dao::Database& ics, const QString& voucherNo,
                               const QDate& voucherDate, const QDate& today, dao::DbError* error)
{
    Q_UNUSED(voucherNo);
    Q_UNUSED(voucherDate);
    auto rs = gls.openRecordset(
        QStringLiteral("SELECT GLF020.VouDate, GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, "
                       "GLF030.Debit, GLF030.Credit "
                       "FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) "
                       "ON GLF020.VoucherNo = GLF030.VoucherNo "
                       "WHERE Left(GLF010.AcSort,3) = '113' "
                       "AND Left(GLF020.VoucherNo,2)='**' "
                       "ORDER BY GLF020.VoucherNo, GLF030.VouSEQ;"),
        dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;

    // Each pair below acts as insert-or-update, one statement when the row is
    // where the usual close finds it: the item the hand-over has just made is
    // renamed, the new bill's line is inserted whole; only otherwise does the
    // other statement of the pair run. The rows end as the key insertion and
    // its update would leave them.
    RowStatement nameItem(ics, QStringLiteral("UPDATE ICF220 SET ItemName=? WHERE ItemCode=?"));
    RowStatement newItem(ics, QStringLiteral("INSERT INTO ICF220 (ItemCode, ItemName) VALUES (?, ?);"));
    RowStatement newLine(ics, QStringLiteral("INSERT INTO ICF250 (BillNo,BillSEQ,ItemCode,AMT,MavgCost,YavgCost,"
                                             "CavgCost,TaxAMT,ForeignAMT,Rebate) VALUES (?,?,?,?,?,?,?,?,?,10);"));
    RowStatement fillLine(ics, QStringLiteral("UPDATE ICF250 SET ItemCode=?,AMT= ?,MavgCost=?,YavgCost=?,"
                                              "CavgCost=?,TaxAMT=?,ForeignAMT=?,Rebate=10 "
                                              "WHERE BillNo=? AND BillSEQ=?;"));
    // By position: the engines do not all name a joined column alike.
    enum { colDate, colNo, colSeq, colCode, colName, colDebit, colCredit };

    bool first = true;
    QString lastBillNo;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString billNo = trimmedText(rs->value(colNo));
        if (first || billNo != lastBillNo) {
            if (!writeBillHeader(ics, billNo, DateOrAbsent(rs->value(colDate)), today, error))
                return false;
            first = false;
            lastBillNo = billNo;
        }
        const QString itemCode = trimmedText(rs->value(colCode));
        const QString lineNo = trimmedText(rs->value(colSeq));
        QString itemName = trimmedText(rs->value(colName));
        const qsizetype dash = itemName.indexOf(QLatin1Char('-'));
        if (dash >= 0)
            itemName = itemName.mid(dash + 1);
        const double amount = NumberOrZero(rs->value(colDebit)) - NumberOrZero(rs->value(colCredit));
        if (std::fabs(amount) < ZeroAmount)
            continue;
        qint64 renamed = 0;
        if (!nameItem.run({itemName, itemCode}, error, &renamed)
            || (renamed == 0 && !newItem.run({itemCode, itemName}, error)))
            return false;
        qint64 added = 0;
        if (!newLine.run({billNo, lineNo, itemCode, amount, amount, amount, amount, amount, amount}, error, &added)
            || (added == 0
                && !fillLine.run({itemCode, amount, amount, amount, amount, amount, amount, billNo, lineNo}, error)))
            return false;
    }
    return true;
}

}  // namespace voz
