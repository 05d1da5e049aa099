/*
 * Unit tests for the numbering and amount helpers behind the opening voucher. NextSerial advances
 * a counter string in place. OpeningLineNumbers hands out debit and credit line numbers: the
 * ledger's 001/501 scheme while the counts fit, four-character numbers otherwise. VoucherAmount
 * rounds to the session's amount format, VoucherLineTable maps a header table name to a line table
 * name, and VoucherRemark rewrites quotes. The amount cases change the global session and reset it
 * at the end.
 */
#include "common/NumberFormats.h"
#include "common/Session.h"
#include "opening/LineNumbers.h"
#include "opening/NextSerial.h"
#include "opening/VoucherRecords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// counter is the value before the call, and next is the value the call must return and leave
// behind in counter.
struct SerialCase {
    const char* name;
    QString counter;
    QString next;
};
void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class NextSerialCases : public ::testing::TestWithParam<SerialCase> {};

TEST_P(NextSerialCases, GivesTheNextValueAndKeepsIt)
{
    const SerialCase& c = GetParam();
    QString counter = c.counter;
    // NextSerial takes its argument by reference, so the test checks both the returned value and
    // the changed counter.
    EXPECT_EQ(voz::NextSerial(counter), c.next);
    EXPECT_EQ(counter, c.next);
}

// Worked carries: '499' gives '500' and '999' grows to '1000'. A letter stops the carry, so 'A99'
// gives 'A100', and a trailing letter just gets '1' appended ('12A' to '12A1'). The input is
// trimmed first, so ' 009\r' gives '010'.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextSerialCases,
    ::testing::Values(SerialCase{"debitStart", QStringLiteral("000"), QStringLiteral("001")},
                      SerialCase{"creditStart", QStringLiteral("500"), QStringLiteral("501")},
                      SerialCase{"ninesCarry", QStringLiteral("499"), QStringLiteral("500")},
                      SerialCase{"allNinesGrow", QStringLiteral("999"), QStringLiteral("1000")},
                      SerialCase{"singleNine", QStringLiteral("9"), QStringLiteral("10")},
                      SerialCase{"letterBeforeNines", QStringLiteral("A99"), QStringLiteral("A100")},
                      SerialCase{"letterLast", QStringLiteral("12A"), QStringLiteral("12A1")},
                      SerialCase{"middleDigit", QStringLiteral("0109"), QStringLiteral("0110")},
                      SerialCase{"normalisedFirst", QStringLiteral(" 009\r"), QStringLiteral("010")},
                      SerialCase{"emptyStaysEmpty", QString(), QString(QLatin1String(""))}),
    [](const auto& info) { return std::string(info.param.name); });

// Line numbers for every line of a voucher with the given count on each side.
struct Numbered {
    std::vector<QString> debit;
    std::vector<QString> credit;
};
// Takes every debit number before any credit number, from one OpeningLineNumbers built for exactly
// these counts.
Numbered numberAll(int debit, int credit)
{
    voz::OpeningLineNumbers numbers(debit, credit);
    Numbered out;
    for (int i = 0; i < debit; ++i)
        out.debit.push_back(numbers.nextDebit());
    for (int i = 0; i < credit; ++i)
        out.credit.push_back(numbers.nextCredit());
    return out;
}

struct CountCase {
    const char* name;
    int debit;
    int credit;
    bool classic;   // the ledger's own numbers: debit "001".., credit "501"..
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class LineNumberCases : public ::testing::TestWithParam<CountCase> {};

// For any counts, no number may appear twice across both sides, and none may be longer than four
// characters.
TEST_P(LineNumberCases, NeverCollideAndAlwaysFit)
{
    const CountCase& c = GetParam();
    const Numbered n = numberAll(c.debit, c.credit);
    std::set<QString> all;
    for (const auto* side : {&n.debit, &n.credit})
        for (const QString& s : *side) {
            EXPECT_LE(s.size(), 4) << s.toStdString();
            EXPECT_TRUE(all.insert(s).second) << "taken twice: " << s.toStdString();
        }
    // The set drops duplicates, so its size equals the line count only when all the numbers
    // differ.
    EXPECT_EQ(all.size(), size_t(c.debit + c.credit));
    EXPECT_EQ(voz::OpeningLineNumbers(c.debit, c.credit).classic(), c.classic);

    if (c.classic) {
        // Exactly the counters the ledger always kept.
        QString debit = QStringLiteral("000");
        QString credit = QStringLiteral("500");
        for (const QString& s : n.debit)
            ASSERT_EQ(s, voz::NextSerial(debit));
        for (const QString& s : n.credit)
            ASSERT_EQ(s, voz::NextSerial(credit));
    } else {
        // Fixed width, each side in order, every debit line before every credit line.
        for (const auto* side : {&n.debit, &n.credit}) {
            for (size_t i = 0; i < side->size(); ++i) {
                ASSERT_EQ((*side)[i].size(), 4);
                if (i > 0)
                    ASSERT_LT((*side)[i - 1], (*side)[i]);
            }
        }
        // At a fixed width of 4, string order equals numeric order, so comparing the last debit
        // with the first credit shows that the two sides do not overlap.
        if (!n.debit.empty() && !n.credit.empty())
            EXPECT_LT(n.debit.back(), n.credit.front());
    }
}

// The classic scheme holds while debits fit 001 to 500 and credits fit 501 to 9999, that is up to
// 500 debits and 9499 credits. One line more on either side switches to four-character numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineNumberCases,
    ::testing::Values(CountCase{"empty", 0, 0, true}, CountCase{"small", 3, 2, true},
                      CountCase{"debitAtItsBound", 500, 499, true}, CountCase{"creditIntoFourDigits", 10, 600, true},
                      CountCase{"creditAtItsBound", 500, 9499, true}, CountCase{"oneDebitTooMany", 501, 1, false},
                      CountCase{"oneCreditTooMany", 1, 9500, false}, CountCase{"sixHundredEach", 600, 600, false},
                      CountCase{"moreDebitThanFiveThousand", 7000, 4000, false},
                      CountCase{"pastFourDigits", 20000, 30000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineNumbers, KeepTheLedgersNumbersAtTheEdges)
{
    const Numbered n = numberAll(500, 9499);
    EXPECT_EQ(n.debit.front(), QStringLiteral("001"));
    EXPECT_EQ(n.debit.back(), QStringLiteral("500"));
    EXPECT_EQ(n.credit.front(), QStringLiteral("501"));
    // Index 499 is the 500th credit, where the NextSerial counter grows from three digits to four.
    EXPECT_EQ(n.credit[498], QStringLiteral("999"));
    EXPECT_EQ(n.credit[499], QStringLiteral("1000"));
    EXPECT_EQ(n.credit.back(), QStringLiteral("9999"));
}

TEST(LineNumbers, FourCharacterNumbersPastTheBounds)
{
    const Numbered n = numberAll(600, 600);
    // Past the bounds, debits run from 0001 and credits from 5001, both four characters wide.
    EXPECT_EQ(n.debit.front(), QStringLiteral("0001"));
    EXPECT_EQ(n.debit.back(), QStringLiteral("0600"));
    EXPECT_EQ(n.credit.front(), QStringLiteral("5001"));
    EXPECT_EQ(n.credit.back(), QStringLiteral("5600"));
    EXPECT_EQ(voz::OpeningLineNumbers::wideNumber(9999), QStringLiteral("9999"));
    // Above 9999 the first character becomes a letter, and letters appear in the last place too:
    // 10035, which is 35 past 10000, gives 'A00Z'.
    EXPECT_EQ(voz::OpeningLineNumbers::wideNumber(10000), QStringLiteral("A000"));
    EXPECT_EQ(voz::OpeningLineNumbers::wideNumber(10035), QStringLiteral("A00Z"));
    EXPECT_EQ(voz::OpeningLineNumbers::wideNumber(voz::OpeningLineNumbers::Capacity), QStringLiteral("ZZZZ"));
}

TEST(LineNumbers, TooManyLinesForFourCharactersDoNotFit)
{
    // With credits starting at 5001, 5000 debits leave room for Capacity - 5000 credits, and one
    // more credit no longer fits.
    EXPECT_TRUE(voz::OpeningLineNumbers(5000, voz::OpeningLineNumbers::Capacity - 5000).fits());
    EXPECT_FALSE(voz::OpeningLineNumbers(5000, voz::OpeningLineNumbers::Capacity - 4999).fits());
}

struct AmountCase {
    const char* name;
    QString format;
    double amount;
    // stored is the amount expected after rounding to the number of decimals the format shows.
    double stored;
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class AmountCases : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountCases, AreStoredAsTheFormatShowsThem)
{
    const AmountCase& c = GetParam();
    voz::session().AmountFormat = c.format;
    EXPECT_EQ(voz::VoucherAmount(c.amount), c.stored);
    // The same number the screens read back from the shown text.
    QString shown = voz::FormatNumber(c.amount, c.format);
    EXPECT_EQ(voz::VoucherAmount(c.amount), shown.remove(QLatin1Char(',')).toDouble());
    // This line is reached even when an EXPECT above fails, since EXPECT does not return, so the
    // next test starts from the default session.
    voz::resetSession();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountCases,
    ::testing::Values(AmountCase{"alreadyRound", QStringLiteral("#,##0.00"), 1234.5, 1234.5},
                      AmountCase{"halfCentUp", QStringLiteral("#,##0.00"), 1.005, 1.01},
                      AmountCase{"halfCentAwayFromZero", QStringLiteral("#,##0.00"), -2.675, -2.68},
                      AmountCase{"belowHalf", QStringLiteral("#,##0.00"), 0.004, 0.0},
                      AmountCase{"tinyAmount", QStringLiteral("#,##0.00"), 0.00000005, 0.0},
                      AmountCase{"noDecimals", QStringLiteral("#,##0"), 1234.5, 1235.0},
                      AmountCase{"fourDecimals", QStringLiteral("#,##0.0000"), 0.12345, 0.1235},
                      AmountCase{"large", QStringLiteral("#,##0.00"), 98765432.125, 98765432.13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoucherLineTable, FollowsTheHeaderTable)
{
    // Worked mappings: 'GLF02A' gives 'GLF03A', 'GLF020' gives 'GLF030', 'GLF03X' comes back
    // unchanged, and lower-case 'glf02a' gives 'GLF030'.
    EXPECT_EQ(voz::VoucherLineTable(QStringLiteral("GLF02A")), QStringLiteral("GLF03A"));
    EXPECT_EQ(voz::VoucherLineTable(QStringLiteral("GLF03X")), QStringLiteral("GLF03X"));
    EXPECT_EQ(voz::VoucherLineTable(QStringLiteral("GLF020")), QStringLiteral("GLF030"));
    EXPECT_EQ(voz::VoucherLineTable(QStringLiteral("glf02a")), QStringLiteral("GLF030"));
}

TEST(VoucherRemark, QuotesBecomeDoubleQuotesAndBlanksGo)
{
    // Outer blanks are trimmed and each single quote becomes a double quote, so two quotes in a
    // row become two double quotes.
    EXPECT_EQ(voz::VoucherRemark(QStringLiteral("  O'Neil's ''bill'' ")), QStringLiteral("O\"Neil\"s \"\"bill\"\""));
    EXPECT_EQ(voz::VoucherRemark(QStringLiteral("期初'開帳")), QStringLiteral("期初\"開帳"));
}

}  // namespace
