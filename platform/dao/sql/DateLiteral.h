#pragma once

#include "Token.h"

#include <QString>

#include <optional>

namespace dao::sql {

// Reads the text between the '#' of a date literal: y/m/d, y-m-d or m/d/y
// (the program's own order), each optionally followed by a time with or
// without AM/PM, or a time alone. Empty when the text is not a valid date.
std::optional<DateValue> parseDateLiteral(const QString& inner);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (separator between date and time).
QString isoDate(const DateValue& d, QChar separator = QLatin1Char(' '), bool forceTime = false);

}  // namespace dao::sql
