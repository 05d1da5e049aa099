#pragma once

#include "dao/DbError.h"

#include <QString>

namespace voz {

// Fills the session's number display formats (amount, quantity, cost, unit
// price) from the decimal places of the general-ledger system options. A
// setting that is not a number gives two decimals; at most eight are shown.
// A negative or oversized count is an error, as the old runtime raised it.
bool LoadNumberFormats(dao::DbError* error = nullptr);

// The display format for a number of decimal places: "#,##0" and, unless it
// is 0, a point and that many zeros (at most eight). False for a negative count.
bool DecimalFormat(double decimals, QString* format, dao::DbError* error = nullptr);

// Whether a text reads as a number the way the settings were always read:
// blanks around it, a sign, digits with grouping commas, a point, an exponent.
bool IsNumericText(const QString& text);

}  // namespace voz
