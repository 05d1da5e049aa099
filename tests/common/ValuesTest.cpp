/*
 * Table-driven checks of the value helpers. NormalizeValue rewrites a QVariant or QString in place
 * as trimmed text. HasValue and NormalizedValue answer the same questions without changing their
 * argument, and ValueText formats single values. Each case gives an input, its clean text and
 * whether it counts as a value.
 */
#include "common/Values.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct NormalizeCase {
    const char* name;
    QVariant value;
    QString expected;
    bool hasValue;
};
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.name; }

class Normalize : public ::testing::TestWithParam<NormalizeCase> {};

// Whatever the input type, even a null variant, NormalizeValue leaves a QString. String inputs
// also go through the QString overload, which must give the same text.
TEST_P(Normalize, ValueBecomesCleanText)
{
    QVariant v = GetParam().value;
    voz::NormalizeValue(v);
    EXPECT_EQ(v.typeId(), QMetaType::QString);
    EXPECT_EQ(v.toString(), GetParam().expected);
    if (GetParam().value.typeId() == QMetaType::QString) {
        QString s = GetParam().value.toString();
        voz::NormalizeValue(s);
        EXPECT_EQ(s, GetParam().expected);
    }
}

TEST_P(Normalize, HasValueTellsWithoutTouchingItsArgumentAndTheCleanTextComesApart)
{
    const QVariant given = GetParam().value;
    QVariant v = given;
    EXPECT_EQ(voz::HasValue(v), GetParam().hasValue);
    // This comparison is repeated after each call to show the argument was not changed.
    EXPECT_EQ(v, given);
    EXPECT_EQ(voz::NormalizedValue(v), GetParam().expected);
    EXPECT_EQ(v, given);
    if (given.typeId() == QMetaType::QString) {
        const QString text = given.toString();
        QString s = text;
        EXPECT_EQ(voz::HasValue(s), GetParam().hasValue);
        EXPECT_EQ(s, text);
        EXPECT_EQ(voz::NormalizedValue(s), GetParam().expected);
        EXPECT_EQ(s, text);
        // What the clean text tells is what the value told.
        EXPECT_EQ(voz::HasValue(voz::NormalizedValue(s)), GetParam().hasValue);
    }
}

// The cases show the order of steps: blanks are trimmed from both ends first, then one trailing
// control character is dropped. So "1101 \r" keeps its blank, "1101\r\n" keeps \r, and " \t \r"
// becomes "\t ". Text that is empty, or that starts with a character below a blank such as "\tA",
// counts as no value. The full-width blank is not trimmed. Numbers, dates at midnight and booleans
// become text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    ::testing::Values(
        NormalizeCase{"missing", QVariant(), QString(), false},
        NormalizeCase{"null", QVariant(QMetaType(QMetaType::QString)), QString(), false},
        NormalizeCase{"nullNumber", QVariant(QMetaType(QMetaType::Double)), QString(), false},
        NormalizeCase{"empty", QStringLiteral(""), QString(), false},
        NormalizeCase{"blanksOnly", QStringLiteral("    "), QString(), false},
        NormalizeCase{"framedByBlanks", QStringLiteral("  科目名稱  "), QStringLiteral("科目名稱"), true},
        NormalizeCase{"trailingCarriageReturn", QStringLiteral("1101\r"), QStringLiteral("1101"), true},
        NormalizeCase{"blankThenCarriageReturnKeepsTheBlank", QStringLiteral("1101 \r"), QStringLiteral("1101 "), true},
        NormalizeCase{"twoControlCharactersLoseOne", QStringLiteral("1101\r\n"), QStringLiteral("1101\r"), true},
        NormalizeCase{"trailingTab", QStringLiteral(" A\t"), QStringLiteral("A"), true},
        NormalizeCase{"onlyAControlCharacter", QStringLiteral("\r"), QString(), false},
        NormalizeCase{"controlBelowBlankIsNoValue", QStringLiteral(" \t \r"), QStringLiteral("\t "), false},
        NormalizeCase{"controlCharacterBeforeText", QStringLiteral("\tA "), QStringLiteral("\tA"), false},
        NormalizeCase{"innerBlanksStay", QStringLiteral("資    產    類"), QStringLiteral("資    產    類"), true},
        NormalizeCase{"fullWidthBlankIsNotABlank", QStringLiteral("　甲　"), QStringLiteral("　甲　"), true},
        NormalizeCase{"zeroText", QStringLiteral("0"), QStringLiteral("0"), true},
        NormalizeCase{"zeroNumber", QVariant(0), QStringLiteral("0"), true},
        NormalizeCase{"decimalNumber", QVariant(1440.5), QStringLiteral("1440.5"), true},
        NormalizeCase{"negativeNumber", QVariant(-12), QStringLiteral("-12"), true},
        NormalizeCase{"date", QVariant(QDateTime(QDate(2004, 1, 2), QTime(0, 0))), QStringLiteral("2004/01/02"), true},
        NormalizeCase{"boolean", QVariant(true), QStringLiteral("True"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A time other than midnight is kept as HH:mm:ss. 0.1 + 0.2 is not exactly 0.3 as a double, yet
// the text must read "0.3".
TEST(ValueText, DatesWithATimeKeepIt)
{
    EXPECT_EQ(voz::ValueText(QDateTime(QDate(2004, 1, 2), QTime(13, 5, 9))), QStringLiteral("2004/01/02 13:05:09"));
    EXPECT_EQ(voz::ValueText(QDate(1911, 1, 1)), QStringLiteral("1911/01/01"));
    EXPECT_EQ(voz::ValueText(0.1 + 0.2), QStringLiteral("0.3"));
}

}  // namespace
