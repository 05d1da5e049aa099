/*
 * Runs voz::IsKeyAbsent and voz::FirstOrLastValue against the GLS database, pairing each case with
 * each engine that allEngines yields. addAccounts seeds GLF010 with four accounts, one of them
 * with a quote in its code, and some cases also add vouchers to GLF020. The lookups report
 * failures through a DbError, so each test checks both the value returned and whether an error was
 * set.
 */
#include "DbFixture.h"
#include "common/ValueLookups.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using commontest::Engine;
using testsupport::EngineCaseName;
using commontest::EngineTest;
using commontest::PerEngine;

// Adds 1101 and 1102 (type 1), 2101 (type 2) and O'Neil (type 9). The doubled quote in the SQL
// literal stores a single quote. The ASSERT here returns from this helper only.
void addAccounts(dao::Database& db)
{
    for (const char* row : {"('1101','現金','1')", "('1102','銀行存款','1')", "('2101','短期借款','2')",
                            "('O''Neil','引號科目','9')"}) {
        dao::DbError err;
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType) VALUES ")
                                   + QString::fromUtf8(row) + QLatin1Char(';'),
                               dao::ExecOption::FailOnError, &err))
            << err.text.toStdString() << " " << err.engineText.toStdString();
    }
}

// extra is either further condition text or, when it starts with WHERE, a clause that replaces the
// key test.
struct KeyCase {
    const char* name;
    QString key;
    QString extra;
    bool absent;
    QString keyAfter;   // the caller's key, normalised
    bool fails = false;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyAbsent : public EngineTest<std::tuple<Engine, KeyCase>> {};

// key is passed by reference and normalised in place, so keyAfter checks what the caller's
// variable holds afterwards.
TEST_P(KeyAbsent, TellsWhetherARowMatches)
{
    addAccounts(gls());
    const KeyCase& c = std::get<1>(GetParam());
    QString key = c.key;
    dao::DbError err;
    EXPECT_EQ(voz::IsKeyAbsent(gls(), QStringLiteral("GLF010"), QStringLiteral("AcCode"), key, c.extra, &err), c.absent);
    EXPECT_EQ(err.isError(), c.fails) << err.text.toStdString() << " " << err.engineText.toStdString();
    EXPECT_EQ(key, c.keyAfter);
}

// 1101 has type 1, so adding AND AcType='2' finds nothing and the key reads as absent. 9999 is
// missing, but WHERE AcType='2' matches 2101, so it reads as taken. A failing statement also reads
// as taken, with the error set. The quoted key O'Neil is found, and x' OR '1'='1 is compared as
// one whole code, so it matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyAbsent,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            KeyCase{"taken", QStringLiteral("1101"), QString(), false, QStringLiteral("1101")},
            KeyCase{"free", QStringLiteral("1103"), QString(), true, QStringLiteral("1103")},
            KeyCase{"keyIsNormalised", QStringLiteral("  1101\r"), QString(), false, QStringLiteral("1101")},
            KeyCase{"furtherCondition", QStringLiteral("1101"), QStringLiteral("AND GLF010.AcType='2'"), true,
                    QStringLiteral("1101")},
            KeyCase{"whereReplacesTheKey", QStringLiteral("9999"), QStringLiteral("WHERE GLF010.AcType='2'"), false,
                    QStringLiteral("9999")},
            KeyCase{"whereMatchingNothing", QStringLiteral("1101"), QStringLiteral("WHERE GLF010.AcType='7'"), true,
                    QStringLiteral("1101")},
            // Only "WHERE" in capitals replaces the condition; anything else
            // continues it, and a second where clause cannot be run.
            KeyCase{"lowerCaseWhereDoesNotReplace", QStringLiteral("9999"), QStringLiteral("where 1=1"), false,
                    QStringLiteral("9999"), true},
            KeyCase{"quoteInTheKey", QStringLiteral("O'Neil"), QString(), false, QStringLiteral("O'Neil")},
            KeyCase{"quoteCannotWidenTheCondition", QStringLiteral("x' OR '1'='1"), QString(), true,
                    QStringLiteral("x' OR '1'='1")})),
    EngineCaseName{});

class LookupFailures : public PerEngine {};

// A missing table returns false, as a taken key does, so callers must check err to tell the two
// apart.
TEST_P(LookupFailures, KeyLookupOnAMissingTableIsAnError)
{
    QString key = QStringLiteral("1101");
    dao::DbError err;
    EXPECT_FALSE(voz::IsKeyAbsent(gls(), QStringLiteral("GLF999"), QStringLiteral("AcCode"), key, QString(), &err));
    EXPECT_NE(err.number, 0);
}

// which picks Min or Max, and field is the value returned. order is the sort that decides the
// first or last row, and where is an optional clause ending in a blank. dateMode decides what an
// empty result becomes.
struct EdgeValueCase {
    const char* name;
    QString table;
    QString which;
    QString field;
    QString order;
    QString where;
    bool dateMode;
    bool fillVouchers;
    QString expected;   // "today" for today's date
};
void PrintTo(const EdgeValueCase& c, std::ostream* os) { *os << c.name; }

class EdgeValues : public EngineTest<std::tuple<Engine, EdgeValueCase>> {};

TEST_P(EdgeValues, FirstOrLastRowsValueAsText)
{
    const EdgeValueCase& c = std::get<1>(GetParam());
    addAccounts(gls());
    // Adds three dated vouchers and 0004 with no date. 0004 comes last by VoucherNo, but its
    // VouDate is null.
    if (c.fillVouchers) {
        for (const char* row : {"(#2004/03/05#, '0001')", "(#2004/01/02#, '0002')", "(#2004/12/31#, '0003')"}) {
            dao::DbError err;
            ASSERT_TRUE(gls().execute(QStringLiteral("INSERT INTO GLF020 (VouDate, VoucherNo) VALUES ")
                                          + QString::fromUtf8(row) + QLatin1Char(';'),
                                      dao::ExecOption::FailOnError, &err))
                << err.text.toStdString();
        }
        dao::DbError err;
        ASSERT_TRUE(gls().execute(QStringLiteral("INSERT INTO GLF020 (VoucherNo) VALUES ('0004');"),
                                  dao::ExecOption::FailOnError, &err));
    }
    // The "today" marker is replaced by the current date, in the yyyy/MM/dd form the function
    // returns.
    const QString expected = c.expected == QLatin1String("today")
                                 ? QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))
                                 : c.expected;
    dao::DbError err;
    EXPECT_EQ(voz::FirstOrLastValue(gls(), c.table, c.which, c.field, c.order, c.where, c.dateMode, &err), expected);
    EXPECT_EQ(err.number, 0) << err.text.toStdString() << " " << err.engineText.toStdString();
}

// From the cases: an empty table or a null value gives today's date in date mode and empty text
// otherwise. Max by VoucherNo reaches 0004, whose date is null. Only "Max" in exactly that case
// takes the last row, so "max" gives the first code, 1101. O'Neil is the largest code, because 'O'
// sorts after the digits. With AcType='1' the rows are 1101 and 1102, so Max by code returns
// 1102's name, 銀行存款.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeValues,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            EdgeValueCase{"emptyVouchersInDateModeGiveToday", "GLF020", "Min", "VouDate", "GLF020.VouDate", "", true,
                          false, "today"},
            EdgeValueCase{"emptyTableOtherwiseEmpty", "GLF020", "Min", "VoucherNo", "GLF020.VoucherNo", "", false,
                          false, ""},
            EdgeValueCase{"smallestDate", "GLF020", "Min", "VouDate", "GLF020.VouDate",
                          "WHERE GLF020.VouDate IS NOT NULL ", true, true, "2004/01/02"},
            EdgeValueCase{"largestDate", "GLF020", "Max", "VouDate", "GLF020.VouDate",
                          "WHERE GLF020.VouDate IS NOT NULL ", true, true, "2004/12/31"},
            EdgeValueCase{"nullInDateModeGivesToday", "GLF020", "Max", "VouDate", "GLF020.VoucherNo", "", true,
                          true, "today"},
            EdgeValueCase{"nullOtherwiseEmpty", "GLF020", "Max", "VouDate", "GLF020.VoucherNo", "", false, true,
                          ""},
            EdgeValueCase{"smallestCode", "GLF010", "Min", "AcCode", "GLF010.AcCode", "", false, false, "1101"},
            EdgeValueCase{"largestCode", "GLF010", "Max", "AcCode", "GLF010.AcCode", "", false, false, "O'Neil"},
            EdgeValueCase{"whichIsCaseSensitive", "GLF010", "max", "AcCode", "GLF010.AcCode", "", false, false,
                          "1101"},
            EdgeValueCase{"withCondition", "GLF010", "Max", "AcName", "GLF010.AcCode",
                          "WHERE GLF010.AcType='1' ", false, false, "銀行存款"})),
    EngineCaseName{});

INSTANTIATE_TEST_SUITE_P(Engines, LookupFailures, testsupport::allEngines(), EngineCaseName{});

}  // namespace
