/*
 * Chooses the session's number display formats from decimal-place settings in GLSPAR, and formats
 * numbers by digit pattern. LoadNumberFormats() runs four loaders in order and stops at the first
 * failure, so later session fields keep their previous values. Each loader reads one setting
 * through xGetPar(), turns it into a count and builds the pattern with DecimalFormat(). The
 * formatter works as follows: parse() reads the pattern, scaledDigits() rounds the scaled value on
 * its first fifteen significant digits, and FormatNumber() pads, trims, groups and signs the
 * result.
 */
#include "NumberFormats.h"

#include "Parameters.h"
#include "RuntimeError.h"
#include "Session.h"
#include "Values.h"
#include "core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace voz {
namespace {

// Conversion to a whole number rounds half to even, as the runtime's did.
bool toWhole(double value, double low, double high, qint64* out, dao::DbError* error)
{
    // nearbyint follows the current rounding mode, half to even by default: 2.5 gives 2 and 3.5
    // gives 4.
    const double r = std::nearbyint(value);
    // The test is written as a negated range check, so NaN, which fails every comparison, also
    // counts as overflow.
    if (!(r >= low && r <= high))
        return failWith(error, runtimeError(rterr::Overflow));
    *out = static_cast<qint64>(r);
    return true;
}

QString readDecimals(const QString& item, dao::DbError* error, bool* ok)
{
    QString xBegin, xEnd, note;
    *ok = xGetPar(QStringLiteral("GLSPAR"), QStringLiteral("系統選項"), QStringLiteral("小數點位數"), item, xBegin,
                  xEnd, note, error);
    // xBegin starts empty and is changed only by a found, non-null field, then normalised by
    // xGetPar.
    return xBegin;
}

// Amount and quantity hold their count as a 16-bit number.
bool loadWhole(const QString& item, int* decimals, QString* format, dao::DbError* error)
{
    bool ok = false;
    const QString value = readDecimals(item, error, &ok);
    if (!ok)
        return false;
    // The count stays two when readNumber gives nothing; a number outside the 16-bit range, such
    // as "40000", fails with overflow, while "2.5" rounds to 2.
    qint64 count = 2;
    const std::optional<double> number = platform::readNumber(value);
    if (number && !toWhole(*number, -32768, 32767, &count, error))
        return false;
    *decimals = static_cast<int>(count);
    // The count is stored before DecimalFormat checks it, so "-1" lands in *decimals and the call
    // still fails.
    return DecimalFormat(static_cast<double>(count), format, error);
}

// Cost and unit price keep the setting's own text.
bool loadText(const QString& item, QString* decimals, QString* format, dao::DbError* error)
{
    bool ok = false;
    const QString value = readDecimals(item, error, &ok);
    if (!ok)
        return false;
    const std::optional<double> number = platform::readNumber(value);
    *decimals = number ? value : QStringLiteral("2");
    return DecimalFormat(number.value_or(2), format, error);
}

}  // namespace

bool DecimalFormat(double decimals, QString* format, dao::DbError* error)
{
    QString f = QStringLiteral("#,##0");
    // Zero skips the conversion; any other value is rounded half to even and must fit a signed
    // 32-bit integer.
    if (decimals != 0) {
        qint64 count = 0;
        if (!toWhole(decimals, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), &count, error))
            return false;
        if (count < 0)
            return failWith(error, runtimeError(rterr::InvalidCall));
        // left() of a count above eight still gives all eight zeros, which caps the decimals: 12
        // gives "#,##0.00000000".
        f += QLatin1Char('.') + QStringLiteral("00000000").left(count);
    }
    *format = f;
    return true;
}

bool LoadNumberFormats(dao::DbError* error)
{
    Session& s = session();
    // Evaluation stops at the first failing setting, and the formats loaded before it stay in the
    // session.
    return loadWhole(QStringLiteral("金額"), &s.AmountDecimals, &s.AmountFormat, error)
           && loadWhole(QStringLiteral("數量"), &s.QuantityDecimals, &s.QuantityFormat, error)
           && loadText(QStringLiteral("成本"), &s.CostDecimals, &s.CostFormat, error)
           && loadText(QStringLiteral("單價"), &s.PriceDecimals, &s.PriceFormat, error);
}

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
    // Text outside the first and last pattern character is literal: "0.0 %" keeps " %" as its
    // suffix.
    while (start < format.size() && !QStringLiteral("#0,.").contains(format.at(start)))
        ++start;
    qsizetype end = format.size();
    while (end > start && !QStringLiteral("#0,.").contains(format.at(end - 1)))
        --end;
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    bool afterPoint = false;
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
    // Example: 2.675 with two decimals prints as 2.67500000000000e+00, keep is 3, kept is "267",
    // and the next '5' rounds it to "268".
    const QString sci = QString::number(std::fabs(value), 'e', 14);   // d.dddddddddddddde±XX
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const QString digits = sci.left(1) + sci.mid(2, e - 2);            // fifteen digits
    const int exponent = sci.mid(e + 1).toInt();
    // Example: 1234.5 with no decimals has exponent 3, keep 4, kept "1234", and rounds to "1235".
    const int keep = exponent + 1 + decimals;                          // digits before the cut
    if (keep < 0)
        return QStringLiteral("0");
    QString kept = digits.left(keep);
    while (kept.size() < keep)
        kept += QLatin1Char('0');
    const bool roundUp = keep < digits.size() && digits.at(keep) >= QLatin1Char('5');
    if (roundUp) {
        qsizetype i = kept.size() - 1;
        // Nines carry: "999" becomes "000", and then the prepended one makes "1000".
        for (; i >= 0 && kept.at(i) == QLatin1Char('9'); --i)
            kept[i] = QLatin1Char('0');
        if (i >= 0)
            kept[i] = QChar(kept.at(i).unicode() + 1);
        else
            kept.prepend(QLatin1Char('1'));
    }
    return kept.isEmpty() ? QStringLiteral("0") : kept;
}

QString group(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Commas count from the right: "12345" gives "12,345".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

}  // namespace

QString FormatNumber(double value, const QString& format)
{
    if (!std::isfinite(value))
        return GeneralNumber(value);
    if (format.isEmpty() || format.compare(QLatin1String("General Number"), Qt::CaseInsensitive) == 0)
        return GeneralNumber(value);
    if (format.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
        return FormatNumber(value, QStringLiteral("#,##0.00"));
    if (format.compare(QLatin1String("Fixed"), Qt::CaseInsensitive) == 0)
        return FormatNumber(value, QStringLiteral("0.00"));

    // Example: -1234.567 under "#,##0.00" gives digits "123457", integer "1234" grouped to
    // "1,234", fraction "57", and the text "-1,234.57".
    const Pattern p = parse(format);
    const int decimals = p.fractionZeros + p.fractionHashes;
    QString digits = scaledDigits(value, decimals);
    while (digits.size() < decimals + 1)
        digits.prepend(QLatin1Char('0'));
    QString integer = digits.left(digits.size() - decimals);
    QString fraction = digits.right(decimals);
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == QLatin1Char('0'); });

    while (integer.startsWith(QLatin1Char('0')))
        integer.remove(0, 1);
    while (integer.size() < p.integerZeros)
        integer.prepend(QLatin1Char('0'));
    if (p.grouping)
        integer = group(integer);
    while (fraction.size() > p.fractionZeros && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    QString out = p.prefix;
    // The sign follows the prefix: "$#,##0" shows -5 as "$-5".
    if (value < 0 && !zero)
        out += QLatin1Char('-');
    out += integer;
    if (p.point)
        out += QLatin1Char('.') + fraction;
    return out + p.suffix;
}

}  // namespace voz
