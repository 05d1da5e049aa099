#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>

namespace {

constexpr double None = std::numeric_limits<double>::quiet_NaN();

struct ReadCase {
    const char* name;
    const char* text;
    double value;  // None: the text is no number
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadNumber : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumber, ReadsTheTextOrRefusesIt)
{
    const ReadCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const std::optional<double> read = platform::readNumber(text);
    if (std::isnan(c.value)) {
        EXPECT_FALSE(read.has_value()) << "read as " << read.value_or(0);
        EXPECT_FALSE(platform::isNumber(text));
    } else {
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.value);
        EXPECT_TRUE(platform::isNumber(text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumber,
    ::testing::Values(
        // Half-width forms the screens and the settings always read.
        ReadCase{"digit", "2", 2}, ReadCase{"decimal", "2.5", 2.5}, ReadCase{"leadingPoint", ".5", 0.5},
        ReadCase{"trailingPoint", "5.", 5}, ReadCase{"negative", "-1", -1}, ReadCase{"plus", "+5", 5},
        ReadCase{"leadingZeros", "00012", 12}, ReadCase{"blanksAround", " 3 ", 3},
        ReadCase{"tabsAndNewlineAround", "\t42\r\n", 42}, ReadCase{"blankAfterSign", "- 5", -5},
        // Every comma is a thousands separator, wherever it stands.
        ReadCase{"grouped", "1,000", 1000}, ReadCase{"groupedDecimal", "1,234,567.89", 1234567.89},
        ReadCase{"commaAnywhere", "12,34", 1234}, ReadCase{"commaBeforeTheNumber", ",5", 5},
        ReadCase{"commaOnly", ",", None},
        // Exponents, with E as the screens read it and D as the settings did.
        ReadCase{"exponent", "1E1", 10}, ReadCase{"exponentLower", "2.5e3", 2500},
        ReadCase{"exponentSigned", "1e+2", 100}, ReadCase{"exponentNegative", "15e-1", 1.5},
        ReadCase{"exponentD", "1d2", 100}, ReadCase{"exponentWithoutDigits", "1e", None},
        ReadCase{"exponentAlone", "e5", None},
        // Full-width forms from an input method in full-width mode.
        ReadCase{"fullWidthDigits", "５００", 500}, ReadCase{"fullWidthMinus", "－１２", -12},
        ReadCase{"fullWidthPlus", "＋７", 7}, ReadCase{"fullWidthPoint", "１２．５", 12.5},
        ReadCase{"fullWidthComma", "１，２３４", 1234}, ReadCase{"fullWidthBlanksAround", "　８８　", 88},
        ReadCase{"mixedWidths", "1，２34.５", 1234.5},
        // The bound: below 1e15 in size, never infinite or NaN.
        ReadCase{"largestHeld", "999999999999999", 999999999999999.0},
        ReadCase{"largestHeldNegative", "-999,999,999,999,999", -999999999999999.0},
        ReadCase{"limit", "1000000000000000", None}, ReadCase{"limitNegative", "-1e15", None},
        ReadCase{"huge", "1e16", None}, ReadCase{"hugeFullWidth", "１０００００００００００００００００", None},
        ReadCase{"overflow", "1e400", None}, ReadCase{"vanishing", "1e-400", None},
        ReadCase{"inf", "inf", None}, ReadCase{"minusInfinity", "-Infinity", None}, ReadCase{"nan", "nan", None},
        // Nothing there, or no number.
        ReadCase{"empty", "", None}, ReadCase{"blank", "  ", None}, ReadCase{"word", "兩位", None},
        ReadCase{"pointOnly", ".", None}, ReadCase{"signOnly", "-", None}, ReadCase{"trailingText", "2a", None},
        ReadCase{"hex", "0x10", None}, ReadCase{"innerBlank", "1 000", None}, ReadCase{"twoPoints", "1.2.3", None},
        ReadCase{"twoSigns", "--5", None}, ReadCase{"signAfter", "5-", None},
        ReadCase{"fullWidthLetter", "１ｅ５", None}),
    [](const auto& info) { return std::string(info.param.name); });

// The plain text of a number, for a reader that keeps its digits: the same forms
// as above, written half-width without commas or blanks; the digits as typed.
TEST(NumberText, WritesTheNumberPlainOrNothing)
{
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"－１，２００", "-1200"}, {"＋１２．５０", "+12.50"}, {" - 5 ", "-5"},     {"1,234,567.8900", "1234567.8900"},
        {"1D2", "1e2"},         {"1e400", "1e400"},       {"１２３４５６７８９０１２３４５６７", "12345678901234567"},
        {"", ""},               {"兩位", ""},             {"1 000", ""},         {"1.2.3", ""},
        {"inf", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::numberText(QString::fromUtf8(c.text)), QString::fromUtf8(c.plain)) << c.text;
}

}  // namespace
