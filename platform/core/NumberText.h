#pragma once

#include <QString>

#include <optional>

namespace platform {

// Amounts and counts are held below this magnitude: a larger figure no longer
// fits the amount field and its grouped display, so it is refused as it is typed.
inline constexpr double NumberLimit = 1e15;

// The one reading of a typed, imported or stored text as a number. Blanks around
// it are ignored; full-width digits, sign, point and comma (as a Chinese input
// method types them) count as their half-width forms; every comma is dropped as
// a thousands separator; a blank may follow the sign; the exponent is written
// with E or D. Empty text, text that is no number, infinities, NaN and values
// of NumberLimit or more in size are no number (nullopt).
std::optional<double> readNumber(const QString& text);

// The number that text writes, as plain half-width text without commas or
// blanks, the exponent written with e ("－１，２００" -> "-1200", "- 5" -> "-5");
// empty when the text is no number in the form readNumber takes. For a reader
// that needs the digits themselves (an exact import) rather than the double.
QString numberText(const QString& text);

inline bool isNumber(const QString& text)
{
    return readNumber(text).has_value();
}

}  // namespace platform
