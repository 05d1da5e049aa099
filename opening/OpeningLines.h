#pragma once

#include "OpeningChart.h"

#include "dao/Database.h"

#include <QDate>
#include <QString>

namespace voz {

// The databases one close works on and the day it runs.
struct OpeningClose {
    dao::Database& gls;
    dao::Database* ics = nullptr;   // no inventory system: no hand-over and no bill
    QDate today;
};

// The classes of the opening voucher in the order they are written, debit
// side first; class 9 never reaches the voucher.
inline constexpr int DebitSideClasses[] = {1, 5, 6, 8};
inline constexpr int CreditSideClasses[] = {2, 3, 4, 7};

// Rewrites the lines of the opening voucher `voucherNo` from the chart's
// opening amounts, storing 0 back for an amount that is not a number, and
// then, with the inventory system present, its opening bill. `written` tells
// whether the voucher got any line.
bool WriteOpeningLines(const OpeningClose& close, const QString& voucherNo, const QDate& voucherDate,
                       bool* written, dao::DbError* error = nullptr);

// The same with the chart already read.
bool WriteOpeningLines(const OpeningClose& close, const OpeningChart& chart, const QString& voucherNo,
                       const QDate& voucherDate, bool* written, dao::DbError* error = nullptr);

}  // namespace voz
