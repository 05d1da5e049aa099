// The program's own statements, translated for the embedded engine and the
// server; each compared with the whole expected text.

#include "ProgramStatements.h"
#include "TranslateTestSupport.h"

using namespace sqltest;

namespace {

// Each row of kStatements is checked twice, once per dialect, against its sqlite and postgres
// texts; the row's name becomes the test name.
class StatementTranslation : public ::testing::TestWithParam<StatementCase> {};

TEST_P(StatementTranslation, SQLite)
{
    const StatementCase& c = GetParam();
    // sqlOrError turns a refusal into "error N: text", so a statement the translator refuses fails
    // the comparison with its reason shown instead of an empty string. Input and expectation are
    // read as UTF-8 so literals with characters beyond ASCII reach the translator unchanged.
    EXPECT_EQ(sqlOrError(run(QString::fromUtf8(c.input), Dialect::SQLite)), QString::fromUtf8(c.sqlite));
}

TEST_P(StatementTranslation, PostgreSQL)
{
    const StatementCase& c = GetParam();
    EXPECT_EQ(sqlOrError(run(QString::fromUtf8(c.input), Dialect::PostgreSQL)), QString::fromUtf8(c.postgres));
}

// caseName turns every character that is not a letter or digit into an underscore, because gtest
// accepts only such characters in parameter names.
INSTANTIATE_TEST_SUITE_P(ProgramStatements, StatementTranslation, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return caseName(info.param.name); });

// A SQL Server case needs one expected text, so these rows are kept apart from the two-dialect
// table.
struct SqlServerCase {
    const char* name;
    const char* input;
    const char* expected;
};

// The rows pin these rules: & becomes CONCAT; UPDATE and DELETE over a join name the target first
// and move the join into FROM; an aliased target is updated by its alias; '*' in LIKE becomes '%';
// #...# literals become CONVERT(datetime, ..., 126) with a time part always written; literals with
// characters beyond ASCII get the N prefix and plain ones do not; [Note] loses its brackets while
// [Order], [Group] and [My Table] keep theirs; TOP and SELECT INTO pass through; trailing
// semicolons are dropped.
const SqlServerCase kSqlServer[] = {
    {"PaddedCodeAndName",
     "SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile FROM GLF010 ORDER BY GLF010.AcCode;",
     "SELECT CONCAT(LEFT(CONCAT(GLF010.AcCode, SPACE(11)), 11), GLF010.AcName) AS dbcFile FROM GLF010 "
     "ORDER BY GLF010.AcCode"},
    {"UpdateThroughJoin",
     "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;",
     "UPDATE GLF06B SET AcName = GLF010.AcName FROM GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode"},
    {"UpdateAliasedTarget",
     "UPDATE GLF010 AS a SET a.AcDC = 'D' WHERE a.AcCode = '1'",
     "UPDATE a SET AcDC = 'D' FROM GLF010 AS a WHERE a.AcCode = '1'"},
    {"DeleteThroughJoin",
     "DELETE GLF030.* FROM GLF030 INNER JOIN GLF010 ON GLF030.AcCode = GLF010.AcCode WHERE GLF010.AcType = '9'",
     "DELETE GLF030 FROM GLF030 INNER JOIN GLF010 ON GLF030.AcCode = GLF010.AcCode WHERE GLF010.AcType = '9'"},
    {"DeleteStar",
     "DELETE * FROM GLSPAR WHERE GLSPAR.xForm ='frmVOZ010S';",
     "DELETE FROM GLSPAR WHERE GLSPAR.xForm = 'frmVOZ010S'"},
    {"TopKept",
     "SELECT TOP 3 AcCode FROM GLF010 ORDER BY AcAMT DESC",
     "SELECT TOP 3 AcCode FROM GLF010 ORDER BY AcAMT DESC"},
    {"SelectIntoKept",
     "SELECT AcCode INTO TmpChart FROM GLF010",
     "SELECT AcCode INTO TmpChart FROM GLF010"},
    {"DateLiteral",
     "UPDATE ICF240 SET BillDate=#1911/01/01#, CreateDate=#2024/03/05 13:45:00# WHERE BillNo='**2024';",
     "UPDATE ICF240 SET BillDate = CONVERT(datetime, '1911-01-01T00:00:00', 126), CreateDate = CONVERT(datetime, "
     "'2024-03-05T13:45:00', 126) WHERE BillNo = '**2024'"},
    {"UnicodeLiteralsMarked",
     "SELECT * FROM GLF010 WHERE AcName LIKE '*現金*' OR AcCode <= '1ÿ' OR AcCode = 'plain'",
     "SELECT * FROM GLF010 WHERE AcName LIKE N'%現金%' OR AcCode <= N'1ÿ' OR AcCode = 'plain'"},
    {"BracketsOnlyWhenNeeded",
     "SELECT [Order].[Group], [Note], [My Table].x FROM [My Table], [Order]",
     "SELECT [Order].[Group], Note, [My Table].x FROM [My Table], [Order]"},
    {"IsNullAndTrim",
     "DELETE FROM GLF0301 WHERE IsNull(GLF0301.AcCode) OR Trim(GLF0301.AcCode) = '';",
     "DELETE FROM GLF0301 WHERE (GLF0301.AcCode IS NULL) OR LTRIM(RTRIM(GLF0301.AcCode)) = ''"},
};

class SqlServerTranslation : public ::testing::TestWithParam<SqlServerCase> {};

TEST_P(SqlServerTranslation, Text)
{
    const SqlServerCase& c = GetParam();
    // The same comparison as above, for the one expected text of a SQL Server row.
    EXPECT_EQ(sqlOrError(run(QString::fromUtf8(c.input), Dialect::SqlServer)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(ProgramStatements, SqlServerTranslation, ::testing::ValuesIn(kSqlServer),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
