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

// Rewrites the lines of the opening voucher `voucherNo` from the chart's
// opening amounts, storing 0 back for an amount that is not a number, and
// then, with the inventory system present, its opening bill. `written` tells
// whether the voucher got any line.
bool WriteOpeningLines(const OpeningClose& close, const QString& voucherNo, const QDate& voucherDate,
                       bool* written, dao::DbError* error = nullptr);

// The same with the chart already counted (OpeningCounts over every account).
bool WriteOpeningLines(const OpeningClose& close, const OpeningCounts& counts, const QString& voucherNo,
                       const QDate& voucherDate, bool* written, dao::DbError* error = nullptr);

}  // namespace voz
