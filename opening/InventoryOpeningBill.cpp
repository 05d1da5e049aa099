#include "InventoryOpeningBill.h"

#include "OpeningValues.h"
#include "dao/RowStatement.h"

#include "common/Session.h"
#include "dao/SqlText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <vector>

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
    // The opening vouchers' dates first: read with each line, a date would
    // be converted once per line.
    QHash<QString, QDate> dates;
    if (!gls.forEachRow(QStringLiteral("SELECT GLF020.VoucherNo, GLF020.VouDate FROM GLF020 "
                                       "WHERE Left(GLF020.VoucherNo,2)='**';"),
                        [&](const QVariantList& row) { dates.insert(TextOrEmpty(row.at(0)), DateOrAbsent(row.at(1))); },
                        error))
        return false;

    // Each pair below acts as insert-or-update, one statement when the row is
    // where the usual close finds it: the item the hand-over has just made is
    // renamed, the new bill's line is inserted whole; only otherwise does the
    // other statement of the pair run. The rows end as the key insertion and
    // its update would leave them.
    dao::RowStatement nameItem(ics, QStringLiteral("UPDATE ICF220 SET ItemName=? WHERE ItemCode=?"));
    dao::RowStatement newItem(ics, QStringLiteral("INSERT INTO ICF220 (ItemCode, ItemName) VALUES (?, ?);"));
    dao::RowStatement newLine(ics, QStringLiteral("INSERT INTO ICF250 (BillNo,BillSEQ,ItemCode,AMT,MavgCost,YavgCost,"
                                             "CavgCost,TaxAMT,ForeignAMT,Rebate) VALUES (?,?,?,?,?,?,?,?,?,10);"));
    dao::RowStatement fillLine(ics, QStringLiteral("UPDATE ICF250 SET ItemCode=?,AMT= ?,MavgCost=?,YavgCost=?,"
                                              "CavgCost=?,TaxAMT=?,ForeignAMT=?,Rebate=10 "
                                              "WHERE BillNo=? AND BillSEQ=?;"));
    // By position: the engines do not all name a joined column alike.
    enum { colNo, colSeq, colCode, colName, colDebit, colCredit };

    struct Line {
        QString billNo;
        QString lineNo;
        QString itemCode;
        QString itemName;
        double amount = 0;
    };
    std::vector<Line> lines;
    QStringList bills;

    // One line at a time, each pair as described.
    const auto oneByOne = [&]() {
        for (const Line& l : lines) {
            const double a = l.amount;
            qint64 renamed = 0;
            if (!nameItem.run({l.itemName, l.itemCode}, error, &renamed)
                || (renamed == 0 && !newItem.run({l.itemCode, l.itemName}, error)))
                return false;
            qint64 added = 0;
            if (!newLine.run({l.billNo, l.lineNo, l.itemCode, a, a, a, a, a, a}, error, &added)
                || (added == 0 && !fillLine.run({l.itemCode, a, a, a, a, a, a, l.billNo, l.lineNo}, error)))
                return false;
        }
        lines.clear();
        return true;
    };
    // A server takes the lines in batches, once all are known (below); the
    // embedded engine writes each statement as cheaply alone, so its lines
    // go as they are read and the bill needs no memory for a larger chart.
    const bool inBatches = ics.isServer();

    bool going = true;
    QString lastBillNo;
    const bool read = gls.forEachRow(
        QStringLiteral("SELECT GLF020.VoucherNo, GLF030.VouSEQ, GLF030.AcCode, GLF010.AcName, "
                       "GLF030.Debit, GLF030.Credit "
                       "FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) "
                       "ON GLF020.VoucherNo = GLF030.VoucherNo "
                       "WHERE Left(GLF010.AcSort,3) = '113' "
                       // The same accounts as a range of the classification's index: the engine
                       // starts from them instead of from every line of the opening vouchers.
                       "AND GLF010.AcSort >= '113' AND GLF010.AcSort < '114' "
                       "AND Left(GLF020.VoucherNo,2)='**' "
                       "ORDER BY GLF020.VoucherNo, GLF030.VouSEQ;"),
        [&](const QVariantList& row) {
            if (!going)
                return;
            const QString rawBillNo = TextOrEmpty(row.at(colNo));
            const QString billNo = TrimBlanks(rawBillNo);
            if (bills.isEmpty() || billNo != lastBillNo) {
                if (!writeBillHeader(ics, billNo, dates.value(rawBillNo, AbsentDate()), today, error)) {
                    going = false;
                    return;
                }
                lastBillNo = billNo;
                bills << billNo;
            }
            Line l;
            l.billNo = billNo;
            l.itemCode = trimmedText(row.at(colCode));
            l.lineNo = trimmedText(row.at(colSeq));
            l.itemName = trimmedText(row.at(colName));
            const qsizetype dash = l.itemName.indexOf(QLatin1Char('-'));
            if (dash >= 0)
                l.itemName = l.itemName.mid(dash + 1);
            l.amount = NumberOrZero(row.at(colDebit)) - NumberOrZero(row.at(colCredit));
            if (std::fabs(l.amount) < ZeroAmount)
                return;
            lines.push_back(std::move(l));
            if (!inBatches)
                going = oneByOne();
        },
        error);
    if (!read || !going)
        return false;
    if (lines.empty())
        return true;

    // In batches: the keys there are now tell which statement of each pair
    // a row needs. Should the engine refuse a row after all (a key written
    // meanwhile, a rule), every line goes again one by one; the statements
    // set the same values again, so the rows end the same.
    QSet<QString> items;
    QSet<QString> billLines;
    dao::DbError e;
    dao::ResultTable keys;
    if (!ics.queryNative(QStringLiteral("SELECT ") + ics.identifier(QStringLiteral("ItemCode")) + QStringLiteral(" FROM ")
                             + ics.identifier(QStringLiteral("ICF220")),
                         {}, &keys, &e))
        return oneByOne();
    for (const QVariantList& r : keys.rows)
        items.insert(r.value(0).toString());
    for (const QString& bill : bills) {
        keys = {};
        if (!ics.queryNative(QStringLiteral("SELECT ") + ics.identifier(QStringLiteral("BillSEQ")) + QStringLiteral(" FROM ")
                                 + ics.identifier(QStringLiteral("ICF250")) + QStringLiteral(" WHERE ")
                                 + ics.identifier(QStringLiteral("BillNo")) + QStringLiteral(" = ?"),
                             {bill}, &keys, &e))
            return oneByOne();
        for (const QVariantList& r : keys.rows)
            billLines.insert(bill + QLatin1Char('\n') + r.value(0).toString());
    }
    std::vector<QVariantList> renames, itemInserts, lineInserts, lineFills;
    for (const Line& l : lines) {
        const double a = l.amount;
        if (items.contains(l.itemCode)) {
            renames.push_back({l.itemName, l.itemCode});
        } else {
            items.insert(l.itemCode);
            itemInserts.push_back({l.itemCode, l.itemName});
        }
        const QString key = l.billNo + QLatin1Char('\n') + l.lineNo;
        if (billLines.contains(key)) {
            lineFills.push_back({l.itemCode, a, a, a, a, a, a, l.billNo, l.lineNo});
        } else {
            billLines.insert(key);
            lineInserts.push_back({l.billNo, l.lineNo, l.itemCode, a, a, a, a, a, a});
        }
    }
    bool refused = false;
    dao::DbError batchError;
    if (nameItem.runRows(renames, &batchError, nullptr, &refused)
        && newItem.runRows(itemInserts, &batchError, nullptr, &refused)
        && newLine.runRows(lineInserts, &batchError, nullptr, &refused)
        && fillLine.runRows(lineFills, &batchError, nullptr, &refused))
        return true;
    if (refused)
        return oneByOne();
    if (error)
        *error = batchError;
    return false;
}

}  // namespace voz
