#pragma once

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

}  // namespace voz
