#pragma once

// Number display formats: showing a number in one, and choosing them from the
// decimal places of the system options.

#include "dao/DbError.h"

#include <QString>

namespace voz {

// A number shown in one of the display formats the screens use: digit
// patterns such as "#,##0", "#,##0.00", "#0", "0.000" (a "0" always shows a
// digit, a "#" only a significant one, "," groups thousands), and the named
// formats "General Number", "Standard" and "Fixed". Rounds half away from
// zero on the number's first fifteen significant digits, so 1.005 shows as
// 1.01 the way the old screens showed it; a value that rounds to zero is
// shown without a minus sign.
QString FormatNumber(double value, const QString& format);

// Fills the session's number display formats (amount, quantity, cost, unit
// price) from the decimal places of the general-ledger system options. A
// setting that is not a number gives two decimals; at most eight are shown.
// A negative or oversized count is an error, as the old runtime raised it.
bool LoadNumberFormats(dao::DbError* error = nullptr);

// The display format for a number of decimal places: "#,##0" and, unless it
// is 0, a point and that many zeros (at most eight). False for a negative count.
bool DecimalFormat(double decimals, QString* format, dao::DbError* error = nullptr);

}  // namespace voz
