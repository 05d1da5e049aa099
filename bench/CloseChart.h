#pragma once

// The company both close benchmarks work on: the same chart and the same
// ledger in use, whichever engine holds it.

#include "dao/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <random>
#include <vector>

namespace bench {

struct Account {
    QString code;
    QString name;
    QString sort;
    double amount = 0;
};

// A chart of `count` accounts, every one with a non-zero opening amount: a
// third are items, customers and suppliers, the rest spread over the eight
// classes of the voucher, a tenth of all on the other side of their class.
inline std::vector<Account> makeChart(int count)
{
    std::mt19937 random(20240101);
    std::uniform_int_distribution<int> cents(1, 99999999);
    std::vector<Account> chart;
    chart.reserve(size_t(count));
    auto add = [&](const QString& code, const QString& name, const QString& sort) {
        Account a{code, name, sort, cents(random) / 100.0};
        if (random() % 10 == 0)
            a.amount = -a.amount;
        chart.push_back(a);
    };
    for (int i = 0; i < count * 8 / 100; ++i)
        add(QStringLiteral("1131%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("存貨-商品%1").arg(i), QStringLiteral("1131"));
    for (int i = 0; i < count * 12 / 100; ++i)
        add(QStringLiteral("1123%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("應收帳款-客戶%1").arg(i), QStringLiteral("1123"));
    for (int i = 0; i < count * 10 / 100; ++i)
        add(QStringLiteral("2122%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("應付帳款-廠商%1").arg(i), QStringLiteral("2122"));
    for (int i = 0; i < count * 2 / 100; ++i)
        add(QStringLiteral("%1%2").arg(i % 2 ? QStringLiteral("2121") : QStringLiteral("1121")).arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("票據%1").arg(i), QString());
    for (int i = 0; int(chart.size()) < count; ++i) {
        const int c = 1 + i % 8;
        add(QStringLiteral("%1%2").arg(c).arg(i + 100000, 7, 10, QLatin1Char('0')), QStringLiteral("科目%1").arg(i),
            QString::number(c));
    }
    return chart;
}

// Writes the chart and a ledger already in use (a few hundred ordinary
// vouchers through the year) into an empty ledger database, in one
// transaction. On failure `*step` names what failed.
inline bool fillLedger(dao::Database& db, const std::vector<Account>& chart, const char** step, dao::DbError* e)
{
    std::vector<QVariantList> rows;
    for (const Account& a : chart)
        rows.push_back({a.code, a.name, QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("D"), a.sort, a.amount});
    std::vector<QVariantList> headers;
    std::vector<QVariantList> lines;
    for (int v = 0; v < 300; ++v) {
        const QString no = QStringLiteral("V%1").arg(v, 6, 10, QLatin1Char('0'));
        headers.push_back({QDate(2024, 1 + v % 12, 1 + v % 28), no, QStringLiteral("1"), QStringLiteral("Y"),
                           QStringLiteral("1"), QStringLiteral("NTD"), 1.0});
        const Account& a = chart[size_t(v * 7) % chart.size()];
        const Account& b = chart[size_t(v * 13 + 1) % chart.size()];
        lines.push_back({no, QStringLiteral("001"), a.code, 100.0, 0.0});
        lines.push_back({no, QStringLiteral("501"), b.code, 0.0, 100.0});
    }
    auto ok = [step](bool done, const char* what) {
        if (!done)
            *step = what;
        return done;
    };
    return ok(db.beginTrans(e), "begin")
           && ok(db.appendRows(QStringLiteral("GLF010"),
                               {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"),
                                QStringLiteral("AcRML"), QStringLiteral("AcDC"), QStringLiteral("AcSort"),
                                QStringLiteral("AcAMT")},
                               rows, e),
                 "chart")
           && ok(db.appendRows(QStringLiteral("GLF020"),
                               {QStringLiteral("VouDate"), QStringLiteral("VoucherNo"), QStringLiteral("VouKind"),
                                QStringLiteral("PrintMark"), QStringLiteral("Belong"), QStringLiteral("xCurrency"),
                                QStringLiteral("ExchangeRate")},
                               headers, e),
                 "vouchers")
           && ok(db.appendRows(QStringLiteral("GLF030"),
                               {QStringLiteral("VoucherNo"), QStringLiteral("VouSEQ"), QStringLiteral("AcCode"),
                                QStringLiteral("Debit"), QStringLiteral("Credit")},
                               lines, e),
                 "voucher lines")
           && ok(db.commitTrans(e), "commit");
}

}  // namespace bench
