// Class ranges, the closing rule and the bank rows, on every engine.

#include "Engines.h"
#include "SessionTest.h"
#include "chart/AccountRules.h"
#include "chart/ChartRules.h"
#include "common/Parameters.h"
#include "common/Session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs on each engine with a GLS database open. The class tests compare the in-memory InClass test
// with the SQL filter from ClassFilterSql over the same codes.
class ChartRules : public SessionGlsTest<Engine> {
protected:
    // Filters m_codes in memory with InClass and keeps their order.
    QStringList codesInClass(int c)
    {
        QStringList out;
        for (const QString& code : m_codes)
            if (voz::InClass(code, c))
                out << code;
        return out;
    }
    // Asks the database the same question through ClassFilterSql. rowsText joins rows with ';',
    // which is why results compare as "1100;1234;12ZZ".
    QString sqlCodesInClass(int c)
    {
        return rowsText(*m_db, "SELECT GLF010.AcCode FROM GLF010 WHERE " + voz::ClassFilterSql(c) + "ORDER BY GLF010.AcCode;");
    }

    // These codes sit at both edges of a range: "1" and "1099" fall below 11, "1300" lies above
    // 12, and "12ZZ" shows that letters after the prefix still count.
    const QStringList m_codes = {"1", "1099", "1100", "1234", "12ZZ", "1300", "2101", "9101"};
};

TEST_P(ChartRules, ClassRangesFromParametersOrDefaults)
{
    // Without any account-code rows every class is its own digit.
    ASSERT_TRUE(m_db->execute("DELETE FROM GLSPAR WHERE GLSPAR.xForm = '科目代號設定';", dao::ExecOption::FailOnError));
    voz::LoadClassRanges();
    for (int c = 1; c <= 9; ++c) {
        // ClassFirst and ClassLast are indexed by the class number itself, so index 0 is never
        // checked.
        EXPECT_EQ(voz::session().ClassFirst[size_t(c)], QString::number(c));
        EXPECT_EQ(voz::session().ClassLast[size_t(c)], QString::number(c));
    }
    // A configured range 11..12 (the label holds four blanks between its characters).
    ASSERT_TRUE(voz::xSavePar("GLSPAR", "科目代號設定", "資    產    類", "資    產    類", "11", "12", ""));
    // The ranges are read again after saving, so class 1 now runs from 11 to 12 while class 2
    // keeps its default "2".
    voz::LoadClassRanges();
    for (const QString& c : m_codes)
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode) VALUES ('" + c + "');", dao::ExecOption::FailOnError));
    EXPECT_EQ(codesInClass(1), (QStringList{"1100", "1234", "12ZZ"}));
    EXPECT_EQ(sqlCodesInClass(1), "1100;1234;12ZZ") << "the SQL form gives the same answers";
    EXPECT_EQ(codesInClass(2), (QStringList{"2101"}));
    EXPECT_EQ(sqlCodesInClass(2), "2101");
    // ClassOfCode searches only the classes it is given, and 1300 is in none of them, so the
    // answer is 0.
    EXPECT_EQ(voz::ClassOfCode("1300", {1, 2, 3, 4, 5, 6, 7, 8}), 0) << "a code outside every range has no class";
}

TEST_P(ChartRules, ClosingRuleSetsNatureByCode)
{
    // Every account starts with nature 'X', so each nature below was set by the rule.
    for (const char* c : {"11220", "1110", "2101", "9101", "A100", "1122", "15300"})
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcDC) VALUES ('%1', '名', 'X');").arg(c),
                                  dao::ExecOption::FailOnError));
    // A bank row holding an old name checks that normalising also copies the chart's name into
    // GLF06B.
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF06B (AcCode, AcName) VALUES ('1110', '舊名');", dao::ExecOption::FailOnError));
    QString error;
    ASSERT_TRUE(voz::NormalizeClosingChart(*m_db, &error)) << error.toStdString();
    // 1122 and 11220 match prefix 1122 and 15300 matches 1530, so they become C along with 2101.
    // 1110, 9101 and A100 become D.
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcCode, GLF010.AcDC FROM GLF010 ORDER BY GLF010.AcCode;"),
              "1110|D;1122|C;11220|C;15300|C;2101|C;9101|D;A100|D");
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF06B.AcName FROM GLF06B;"), "名") << "bank names follow the chart";
}

// The rule's one pass over the key leaves every account as the rule's three
// statements do (every account "D", then "C" by first digit and by fifteen
// prefixes), at the edges of each prefix and whatever nature it had before.
TEST_P(ChartRules, ClosingRuleInOnePassAsThreeStatements)
{
    // The codes sit on each side of the prefixes. 1158 and 1160 lie around 1159, and 115: lies
    // just after it because ':' follows '9'. 1529 and 1531 lie around 1530, and 14929 falls inside
    // 1492. Single digits, letters in both cases and '~' are included too.
    const QStringList codes = {"1",    "1121", "1122", "11220", "1122Z", "1123",  "115",  "1158", "1159", "115:",
                               "1160", "1301", "1302", "1303",  "1492",  "14929", "1493", "1494", "1529", "1530",
                               "1531", "1999", "2",    "2ZZ",   "3",     "4999",  "5",    "6",    "6999", "7",
                               "7A",   "8",    "9101", "A100",  "a100",  "~1"};
    // Earlier natures are assigned in turn by index, so neighbouring codes start from different
    // values.
    const QStringList before = {"Null", "'C'", "'D'", "'X'"};
    // Refills the table from scratch, so both runs start from identical rows.
    auto fill = [&] {
        ASSERT_TRUE(m_db->execute("DELETE FROM GLF010;", dao::ExecOption::FailOnError));
        for (qsizetype i = 0; i < codes.size(); ++i)
            ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcDC) VALUES ('%1', '名', %2);")
                                          .arg(codes[i], before[i % before.size()]),
                                      dao::ExecOption::FailOnError));
    };
    fill();
    // The reference result comes from running the plain statements on the same rows.
    for (const char* sql :
         {"UPDATE GLF010 SET GLF010.AcDC = 'D' WHERE Left(GLF010.AcCode,1) <> '2' AND Left(GLF010.AcCode,1) <> '3' "
          "AND Left(GLF010.AcCode,1) <> '4' AND Left(GLF010.AcCode,1) <> '7';",
          "UPDATE GLF010 SET GLF010.AcDC = 'C' WHERE Left(GLF010.AcCode,1) = '2' OR Left(GLF010.AcCode,1) = '3' "
          "OR Left(GLF010.AcCode,1) = '4' OR Left(GLF010.AcCode,1) = '7' OR Left(GLF010.AcCode,4) = '1159' "
          "OR Left(GLF010.AcCode,4) = '1122' OR Left(GLF010.AcCode,4) = '1124' OR Left(GLF010.AcCode,4) = '1137' "
          "OR Left(GLF010.AcCode,4) = '1302' OR Left(GLF010.AcCode,4) = '1620' OR Left(GLF010.AcCode,4) = '1422' "
          "OR Left(GLF010.AcCode,4) = '1432' OR Left(GLF010.AcCode,4) = '1442' OR Left(GLF010.AcCode,4) = '1452' "
          "OR Left(GLF010.AcCode,4) = '1462' OR Left(GLF010.AcCode,4) = '1492' OR Left(GLF010.AcCode,4) = '1493' "
          "OR Left(GLF010.AcCode,4) = '1520' OR Left(GLF010.AcCode,4) = '1530';"})
        ASSERT_TRUE(m_db->execute(QString::fromUtf8(sql), dao::ExecOption::FailOnError));
    const QString threeStatements = rowsText(*m_db, "SELECT GLF010.AcCode, GLF010.AcDC FROM GLF010 ORDER BY GLF010.AcCode;");
    // Guards the reference itself: 1159 must be C and 115: must stay D.
    ASSERT_TRUE(threeStatements.contains("1159|C") && threeStatements.contains("115:|D")) << threeStatements.toStdString();
    fill();
    dao::DbError error;
    ASSERT_TRUE(voz::NormalizeClosingChart(*m_db, &error)) << error.text.toStdString();
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcCode, GLF010.AcDC FROM GLF010 ORDER BY GLF010.AcCode;"), threeStatements);
    ASSERT_TRUE(voz::NormalizeClosingChart(*m_db, &error)) << error.text.toStdString();
    // recordsAffected is read right after the second run, so it counts only that run's changes.
    EXPECT_EQ(m_db->recordsAffected(), 0) << "a chart closed before is left as it is";
}

// The rule runs only for a chart where some account has no nature, empty or null.
TEST_P(ChartRules, NaturesCompletedOnlyWhereSomeAreMissing)
{
    const struct {
        const char* name;
        const char* cashNature;   // SQL value of 1110's AcDC
        const char* after;
    } cases[] = {
        {"empty", "''", "1110|D;2101|C;A100|D"},
        {"null", "Null", "1110|D;2101|C;A100|D"},
        {"all set", "'C'", "1110|C;2101|C;A100|D"},
    };
    // Each case rebuilds the same three rows and varies only 1110's nature. In the all-set case
    // 1110 keeps C where the rule would give D, which shows the rule did not run.
    for (const auto& c : cases) {
        ASSERT_TRUE(m_db->execute("DELETE FROM GLF010;", dao::ExecOption::FailOnError));
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcDC) VALUES ('1110', '現金', %1);")
                                      .arg(c.cashNature),
                                  dao::ExecOption::FailOnError));
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode, AcName, AcDC) VALUES ('2101', '借款', 'C');",
                                  dao::ExecOption::FailOnError));
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode, AcName, AcDC) VALUES ('A100', '暫記', 'D');",
                                  dao::ExecOption::FailOnError));
        QString error;
        ASSERT_TRUE(voz::CompleteDebitCredit(*m_db, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcCode, GLF010.AcDC FROM GLF010 ORDER BY GLF010.AcCode;"), c.after)
            << c.name;
    }
}

TEST_P(ChartRules, BankRowsInsertedOnceAndDeletedByExactCode)
{
    voz::InsertBankRow(*m_db, "111201", "台灣銀行");
    // Inserting the same code a second time adds no row.
    voz::InsertBankRow(*m_db, "111201", "台灣銀行");
    // An apostrophe in both the code and the name must reach the table unchanged.
    voz::InsertBankRow(*m_db, "O'Hare", "O'Hare Bank");
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF06B.AcCode, GLF06B.AcName FROM GLF06B ORDER BY GLF06B.AcCode;"),
              "111201|台灣銀行;O'Hare|O'Hare Bank");
    // Deleting by the exact code removes only that row, leaving 111201.
    ASSERT_TRUE(voz::DeleteBankRow(*m_db, "O'Hare"));
    EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF06B;"), "1");
}

// Each test runs once per engine and is named after it.
INSTANTIATE_TEST_SUITE_P(Engines, ChartRules, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

// A new account's position from its code's length in characters: a character
// outside the basic plane (two UTF-16 units) counts once.
TEST(DefaultPosition, CountsCharactersNotUnits)
{
    // Up to four characters give M and five or more give R, with empty giving M. Four
    // supplementary characters make eight UTF-16 units yet still give M.
    const struct {
        QString code;
        const char* position;
    } cases[] = {
        {QString(), "M"},
        {QStringLiteral("1111"), "M"},
        {QStringLiteral("11111"), "R"},
        {QStringLiteral("5𠀋𠀋"), "M"},          // 3 characters, 5 units
        {QStringLiteral("𠀋𠀋𠀋𠀋"), "M"},       // 4 characters, 8 units
        {QStringLiteral("1𠀋𠀋𠀋𠀋"), "R"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(voz::DefaultAcRML(c.code), QLatin1String(c.position)) << c.code.toStdString();
}

}  // namespace
