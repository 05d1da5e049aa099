#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// The statement that stores one account of the chart.
inline QString accountRow(const QString& code, const QString& name, const QString& sort, double amount,
                          const QString& type = "1", const QString& dc = "D")
{
    return QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                          "VALUES ('%1', '%2', '%3', 'M', '%4', '%5', %6);")
        .arg(code, QString(name).replace("'", "''"), type, dc, sort)
        .arg(amount, 0, 'f', 2);
}

// A small chart over three classes: two accounts that share a sort, a
// receivable, a loan and a purchase account.
inline const QStringList kChart = {
    accountRow("1100", "現金", "1111", 1000),     accountRow("1102", "零用金", "1111", 0),
    accountRow("1121", "應收票據", "1121", 500), accountRow("2101", "短期借款", "2101", 1500),
    accountRow("5101", "進貨", "51", 0),
};

}  // namespace testsupport
