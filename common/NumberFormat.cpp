/*
 * Turns a double into display text by a digit pattern. parse() splits the pattern into a literal
 * prefix and suffix and counts its grouping, point, required and optional digits. scaledDigits()
 * gives the value times ten to the number of decimals as a rounded digit string taken from its
 * fifteen-digit scientific form. FormatNumber() splits that string at the decimals, pads or trims
 * each side to the pattern, groups thousands and puts the sign after the prefix. Non-finite
 * values, an empty pattern and "General Number" use the general fifteen-digit form, while
 * "Standard" and "Fixed" are rewritten as patterns.
 */
#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace voz {
namespace {

struct Pattern {
    bool grouping = false;
    bool point = false;
    int integerZeros = 0;     // digits always shown before the point
    int fractionZeros = 0;    // digits always shown after it
    int fractionHashes = 0;   // further digits shown when not zero
    QString prefix;
    QString suffix;
};

Pattern parse(const QString& format)
{
    Pattern p;
    qsizetype start = 0;
    // The prefix ends at the first of '#', '0', ',' or '.', and the suffix starts after the last
    // one, so "$#,##0.00 kr" has prefix "$" and suffix " kr".
    while (start < format.size() && !QStringLiteral("#0,.").contains(format.at(start)))
        ++start;
    qsizetype end = format.size();
    while (end > start && !QStringLiteral("#0,.").contains(format.at(end - 1)))
        --end;
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    bool afterPoint = false;
    // Other characters between prefix and suffix are skipped; a ',' after the point groups
    // nothing, and an integer '#' adds nothing because significant integer digits always show.
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('.')) {
            afterPoint = p.point = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterPoint)
                p.grouping = true;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            // In the fraction a "0" after a "#" can show nothing more than the "#" does.
            if (afterPoint && c == QLatin1Char('0') && p.fractionHashes == 0)
                ++p.fractionZeros;
            else if (afterPoint)
                ++p.fractionHashes;
            else if (c == QLatin1Char('0'))
                ++p.integerZeros;
        }
    }
    return p;
}

// |value| * 10^decimals as a decimal digit string, rounded half away from
// zero after the value is first cut to fifteen significant digits.
QString scaledDigits(double value, int decimals)
{
    // Example: 1.005 prints as 1.00500000000000e+00, so digits is "100500000000000" and exponent
    // 0; with two decimals keep is 3, kept is "100", and the next digit '5' rounds it to "101".
    const QString sci = QString::number(std::fabs(value), 'e', 14);   // d.dddddddddddddde±XX
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const QString digits = sci.left(1) + sci.mid(2, e - 2);            // fifteen digits
    const int exponent = sci.mid(e + 1).toInt();
    const int keep = exponent + 1 + decimals;                          // digits before the cut
    // When keep is 0, the first digit alone decides: 0.005 with two decimals gives "1", while
    // 0.004 gives "0".
    if (keep < 0)
        return QStringLiteral("0");
    QString kept = digits.left(keep);
    // Past fifteen digits the scaled value is padded with zeros: 1e20 with no decimals keeps 21
    // digits.
    while (kept.size() < keep)
        kept += QLatin1Char('0');
    const bool roundUp = keep < digits.size() && digits.at(keep) >= QLatin1Char('5');
    if (roundUp) {
        qsizetype i = kept.size() - 1;
        // The carry runs through nines: "199" becomes "200", and "99" becomes "100" by the
        // prepended one.
        for (; i >= 0 && kept.at(i) == QLatin1Char('9'); --i)
            kept[i] = QLatin1Char('0');
        if (i >= 0)
            kept[i] = QChar(kept.at(i).unicode() + 1);
        else
            kept.prepend(QLatin1Char('1'));
    }
    // kept is empty only when keep is 0 and nothing rounded up.
    return kept.isEmpty() ? QStringLiteral("0") : kept;
}

QString group(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1234567"
        // gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

QString generalNumber(double value)
{
    // Example: 1e20 gives "1E+20" once the exponent marker is upper-cased.
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0)
        s[e] = QLatin1Char('E');
    return s;
}

}  // namespace

QString FormatNumber(double value, const QString& format)
{
    if (!std::isfinite(value))
        return generalNumber(value);
    if (format.isEmpty() || format.compare(QLatin1String("General Number"), Qt::CaseInsensitive) == 0)
        return generalNumber(value);
    if (format.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        return FormatNumber(value, QStringLiteral("#,##0.00"));
    if (format.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0)
        return FormatNumber(value, QStringLiteral("0.00"));

    const Pattern p = parse(format);
    const int decimals = p.fractionZeros + p.fractionHashes;
    QString digits = scaledDigits(value, decimals);
    // At least one integer digit is kept: 0.05 under "0.00" scales to "5", padded to "005",
    // integer "0" and fraction "05".
    while (digits.size() < decimals + 1)
        digits.prepend(QLatin1Char('0'));
    QString integer = digits.left(digits.size() - decimals);
    QString fraction = digits.right(decimals);
    // Zero is judged after rounding, so -0.001 under "0.00" prints "0.00" without a minus.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });

    // All leading zeros go, then the required ones come back, so "#.##" shows 0.5 as ".5".
    while (integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    while (integer.size() < p.integerZeros)
        integer.prepend(QLatin1Char('0'));
    if (p.grouping)
        integer = group(integer);
    // Trailing zeros beyond the required count go: "0.0#" shows 1.50 as "1.5" and 1.00 as "1.0".
    while (fraction.size() > p.fractionZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    QString out = p.prefix;
    if (value < 0 && !zero)
        out += QLatin1Char('-');
    out += integer;
    // A pattern ending in a point still prints the point with an empty fraction: "#." shows 5 as
    // "5.".
    if (p.point)
        out += QLatin1Char('.') + fraction;
    return out + p.suffix;
}

}  // namespace voz
