/*
 * Tests voz::FormatNumber and voz::DecimalFormat with two parameterised gtest suites. Each case is
 * a plain struct, and its name field labels the generated test. FormatNumber cases cover grouping,
 * rounding, sign handling and the named formats "General Number", "Standard" and "Fixed".
 * DecimalFormat cases cover how a decimal count becomes a pattern and which error number a bad
 * count sets.
 */
#include "common/NumberFormats.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct FormatCase {
    const char* name;
    double value;
    const char* format;
    const char* expected;
};
// Makes gtest print only the case name in failure messages instead of the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ShowTheNumberAsTheScreensDid)
{
    const FormatCase& c = GetParam();
    // The pattern and the expected text are UTF-8 literals, so both sides become QStrings before
    // they are compared.
    EXPECT_EQ(voz::FormatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
}

// Rounding is half away from zero: 2.5 gives 3 and -2.5 gives -3. 1.005 gives 1.01 even though its
// double lies just below 1.005, and -0.004 gives 0.00 with no minus sign. "0.##" on 2 keeps the
// point as "2.", and "General Number" shows 0.1 + 0.2 as "0.3".
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(FormatCase{"groupedWhole", 1234567, "#,##0", "1,234,567"},
                      FormatCase{"groupedTwoDecimals", 1234567.891, "#,##0.00", "1,234,567.89"},
                      FormatCase{"smallGrouped", 12.5, "#,##0.00", "12.50"},
                      FormatCase{"zeroGrouped", 0, "#,##0", "0"},
                      FormatCase{"zeroTwoDecimals", 0, "#,##0.00", "0.00"},
                      FormatCase{"exactlyThreeDigits", 999.999, "#,##0.00", "1,000.00"},
                      FormatCase{"halfUpToWhole", 2.5, "#,##0", "3"},
                      FormatCase{"halfAwayFromZeroNegative", -2.5, "#,##0", "-3"},
                      FormatCase{"halfAtTheSecondDecimal", 0.125, "#,##0.00", "0.13"},
                      FormatCase{"decimalHalfNotBinaryBelowHalf", 1.005, "#,##0.00", "1.01"},
                      FormatCase{"negativeGrouped", -1234.5, "#,##0.00", "-1,234.50"},
                      FormatCase{"negativeRoundingToZero", -0.004, "#,##0.00", "0.00"},
                      FormatCase{"eightDecimals", 1.123456789, "#,##0.00000000", "1.12345679"},
                      FormatCase{"pointWithoutDecimals", 1234.4, "#,##0.", "1,234."},
                      FormatCase{"hashZero", 1234.6, "#0", "1235"},
                      FormatCase{"hashZeroNegative", -7, "#0", "-7"},
                      FormatCase{"optionalDecimals", 2.5, "0.##", "2.5"},
                      FormatCase{"optionalDecimalsAllZero", 2, "0.##", "2."},
                      FormatCase{"bigAmount", 98765432109.99, "#,##0.00", "98,765,432,109.99"},
                      FormatCase{"generalNumber", 1234567.891, "General Number", "1234567.891"},
                      FormatCase{"generalNumberSum", 0.1 + 0.2, "General Number", "0.3"},
                      FormatCase{"generalNumberNegative", -5, "General Number", "-5"},
                      FormatCase{"standard", 1234.5, "Standard", "1,234.50"},
                      FormatCase{"fixed", 1234.567, "Fixed", "1234.57"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecimalCase {
    const char* name;
    // A double so that fractional counts such as 2.5 and 0.4 can be passed in.
    double decimals;
    bool ok;
    const char* expected;
    int error;
};
void PrintTo(const DecimalCase& c, std::ostream* os) { *os << c.name; }

class DecimalFormats : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalFormats, FormatFromTheNumberOfDecimals)
{
    const DecimalCase& c = GetParam();
    // The output starts as a marker, and it is only compared when the call reports success.
    QString format = QStringLiteral("unchanged");
    dao::DbError err;
    EXPECT_EQ(voz::DecimalFormat(c.decimals, &format, &err), c.ok);
    if (c.ok)
        EXPECT_EQ(format, QString::fromUtf8(c.expected));
    // On success the error number must stay zero.
    EXPECT_EQ(err.number, c.error);
}

// A count of ten is capped at eight digits, and 2.5 rounds to two (half to even). 0.4 rounds to no
// digits but still keeps a trailing point, unlike 0. A negative count and 3e9 both fail, each with
// its own error number.
INSTANTIATE_TEST_SUITE_P(Cases, DecimalFormats,
                         ::testing::Values(DecimalCase{"none", 0, true, "#,##0", 0},
                                           DecimalCase{"two", 2, true, "#,##0.00", 0},
                                           DecimalCase{"eight", 8, true, "#,##0.00000000", 0},
                                           DecimalCase{"tenShowsEight", 10, true, "#,##0.00000000", 0},
                                           DecimalCase{"halfRoundsToEven", 2.5, true, "#,##0.00", 0},
                                           DecimalCase{"belowOneHalf", 0.4, true, "#,##0.", 0},
                                           DecimalCase{"negative", -1, false, "", 5},
                                           DecimalCase{"tooLarge", 3e9, false, "", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
