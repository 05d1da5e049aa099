// Expressions on their own, in every dialect: operators and their binding,
// functions, literals and names.

#include "TranslateTestSupport.h"

using namespace sqltest;

namespace {

// One expression and its expected select-list text in each dialect; an expected value of the form
// error N means translation must fail with error number N.
struct ExprCase {
    // Becomes the gtest case name through caseName, so each entry needs a distinct one.
    const char* name;
    const char* input;
    const char* sqlite;
    const char* postgres;
    const char* sqlServer;
};

// Each input is written as "SELECT <input> FROM t" and the list item compared.
const ExprCase kExpressions[] = {
    // operators and how tightly they bind
    {"ConcatFlattened", "a & b & c", "jet_concat(a, b, c)", "concat(a, b, c)", "CONCAT(a, b, c)"},
    {"ConcatThroughParentheses", "a & (b & c)", "jet_concat(a, b, c)", "concat(a, b, c)", "CONCAT(a, b, c)"},
    {"ConcatBelowArithmetic", "a + 1 & b * 2", "jet_concat(a + 1, b * 2)",
     "concat(pg_temp.voz_numbertext(a + 1), pg_temp.voz_numbertext(b * 2))",
     "CONCAT(a + 1, b * 2)"},
    {"ConcatAboveComparison", "a & b = 'xy'", "jet_concat(a, b) = 'xy'", "concat(a, b) = 'xy'", "CONCAT(a, b) = 'xy'"},
    {"PlusOfNumbersStaysPlus", "a + b", "a + b", "a + b", "a + b"},
    {"PlusWithLiteralConcatenates", "'x' + a", "'x' || a", "'x' || a", "'x' + a"},
    {"PlusWithTextFunctionConcatenates", "Left(a, 2) + Trim(b) + c", "jet_left(a, 2) || jet_trim(b) || c",
     "left(a, 2) || trim(b) || c", "LEFT(a, 2) + LTRIM(RTRIM(b)) + c"},
    {"PlusAfterConcatenation", "(a & b) + c", "(jet_concat(a, b)) || c", "(concat(a, b)) || c",
     "(CONCAT(a, b)) + c"},
    {"TextPlusKeepsMultiplicationTogether", "'a' + b * 2", "'a' || (b * 2)", "'a' || b * 2", "'a' + b * 2"},
    {"TextPlusUnderMultiplication", "('a' + b) * 2", "('a' || b) * 2", "('a' || b) * 2", "('a' + b) * 2"},
    {"ModBelowMultiplication", "a Mod b * c", "jet_mod(a, b * c)",
     "CAST(CAST(a AS double precision) AS bigint) % CAST(CAST(b * c AS double precision) AS bigint)", "a % (b * c)"},
    {"MultiplicationThenMod", "a * b Mod c", "jet_mod(a * b, c)",
     "CAST(CAST(a * b AS double precision) AS bigint) % CAST(CAST(c AS double precision) AS bigint)", "a * b % c"},
    {"ModAboveAddition", "a + b Mod c", "a + jet_mod(b, c)",
     "a + CAST(CAST(b AS double precision) AS bigint) % CAST(CAST(c AS double precision) AS bigint)", "a + b % c"},
    {"SubtractionLeftAssociative", "a - b - c", "a - b - c", "a - b - c", "a - b - c"},
    {"SubtractionGroupedRight", "a - (b - c)", "a - (b - c)", "a - (b - c)", "a - (b - c)"},
    {"DivisionNeverTruncates", "a / 2", "CAST(a AS REAL) / 2", "CAST(a AS double precision) / 2",
     "CAST(a AS float) / 2"},
    {"DivisionByFraction", "a / 2.5", "a / 2.5", "a / 2.5", "a / 2.5"},
    {"DoubleNegation", "- -a", "-(-a)", "-(-a)", "-(-a)"},
    {"MinusOfNegative", "5 - -3", "5 - -3", "5 - -3", "5 - -3"},
    {"NotBelowComparison", "Not a = 1", "NOT a = 1", "NOT a = 1", "NOT a = 1"},
    {"AndAboveOr", "a = 1 Or b = 2 And c = 3", "a = 1 OR b = 2 AND c = 3", "a = 1 OR b = 2 AND c = 3",
     "a = 1 OR b = 2 AND c = 3"},
    {"ChainedComparisonGrouped", "a = b < c", "(a = b) < c", "(a = b) < c", "(a = b) < c"},
    {"ChainedEqualityGrouped", "a = b = c", "(a = b) = c", "(a = b) = c", "(a = b) = c"},
    {"IsNullOfComparison", "a = b Is Null", "(a = b) IS NULL", "a = b IS NULL", "(a = b) IS NULL"},
    {"IsNotNull", "a Is Not Null", "a IS NOT NULL", "a IS NOT NULL", "a IS NOT NULL"},
    {"BetweenKeepsItsAnd", "a Between 1 And 3 And b", "a BETWEEN 1 AND 3 AND b", "a BETWEEN 1 AND 3 AND b",
     "a BETWEEN 1 AND 3 AND b"},
    {"NotBetween", "a Not Between b + 1 And c", "a NOT BETWEEN b + 1 AND c", "a NOT BETWEEN b + 1 AND c",
     "a NOT BETWEEN b + 1 AND c"},
    {"InList", "a In ('x', \"y\", 3)", "a IN ('x', 'y', 3)", "a IN ('x', 'y', 3)", "a IN ('x', 'y', 3)"},
    {"NotInList", "a Not In (1)", "a NOT IN (1)", "a NOT IN (1)", "a NOT IN (1)"},
    {"InSubquery", "a In (SELECT b FROM u)", "a IN (SELECT b FROM u)", "a IN (SELECT b FROM u)",
     "a IN (SELECT b FROM u)"},
    {"Exists", "Exists (SELECT * FROM u WHERE u.k = t.k)", "EXISTS (SELECT * FROM u WHERE u.k = t.k)",
     "EXISTS (SELECT * FROM u WHERE u.k = t.k)", "EXISTS (SELECT * FROM u WHERE u.k = t.k)"},
    {"ScalarSubquery", "(SELECT Max(b) FROM u) + 1", "(SELECT Max(b) FROM u) + 1", "(SELECT Max(b) FROM u) + 1",
     "(SELECT Max(b) FROM u) + 1"},
    {"Parameter", "a = ?", "a = ?", "a = ?", "a = ?"},

    // functions
    {"Left", "Left(a, 3)", "jet_left(a, 3)", "left(a, 3)", "LEFT(a, 3)"},
    {"RightTextVariant", "Right$(a, 1)", "jet_right(a, 1)", "right(a, 1)", "RIGHT(a, 1)"},
    {"MidToEnd", "Mid(a, 2)", "jet_mid(a, 2)", "substr(a, 2)", "SUBSTRING(a, 2, 2147483647)"},
    {"MidWithLength", "mid(a, 2, 3)", "jet_mid(a, 2, 3)", "substr(a, 2, 3)", "SUBSTRING(a, 2, 3)"},
    {"Len", "Len(a)", "jet_len(a)", "length(a)", "LEN(a + 'x') - 1"},
    {"LenInArithmetic", "Len(a) * 2", "jet_len(a) * 2", "length(a) * 2", "(LEN(a + 'x') - 1) * 2"},
    {"Space", "Space(3)", "jet_space(3)", "repeat(' ', 3)", "SPACE(3)"},
    {"Trims", "Trim(a) & LTrim(b) & RTrim(c)", "jet_concat(jet_trim(a), jet_ltrim(b), jet_rtrim(c))",
     "concat(trim(a), ltrim(b), rtrim(c))", "CONCAT(LTRIM(RTRIM(a)), LTRIM(b), RTRIM(c))"},
    {"Case", "UCase(a) & LCase(b)", "jet_concat(jet_ucase(a), jet_lcase(b))", "concat(upper(a COLLATE \"default\"), lower(b COLLATE \"default\"))",
     "CONCAT(UPPER(a), LOWER(b))"},
    {"InStr", "InStr(a, 'x')", "jet_instr(a, 'x')", "strpos(lower(a COLLATE \"default\"), lower('x' COLLATE \"default\"))", "CHARINDEX('x', a)"},
    {"InStrFromOne", "InStr(1, a, 'x')", "jet_instr(1, a, 'x')", "strpos(lower(a COLLATE \"default\"), lower('x' COLLATE \"default\"))", "CHARINDEX('x', a, 1)"},
    {"InStrFromLater", "InStr(n + 1, a, 'x')", "jet_instr(n + 1, a, 'x')",
     "CASE WHEN strpos(substr(lower(a COLLATE \"default\"), n + 1), lower('x' COLLATE \"default\")) = 0 THEN 0 ELSE strpos(substr(lower(a COLLATE \"default\"), n + 1), "
     "lower('x' COLLATE \"default\")) + (n + 1) - 1 END",
     "CHARINDEX('x', a, n + 1)"},
    {"IsNullFunction", "IsNull(a)", "(a IS NULL)", "(a IS NULL)", "(a IS NULL)"},
    {"IsNullOfConcat", "IsNull(a & b)", "(jet_concat(a, b) IS NULL)", "(concat(a, b) IS NULL)",
     "(CONCAT(a, b) IS NULL)"},
    {"NzOneArgument", "Nz(a)", "jet_nz(a)", "coalesce(a, '')", "COALESCE(a, '')"},
    {"NzWithDefault", "Nz(a, 0)", "jet_nz(a, 0)", "coalesce(a, 0)", "COALESCE(a, 0)"},
    {"IIf", "IIf(a > 0, 'D', 'C')", "CASE WHEN a > 0 THEN 'D' ELSE 'C' END", "CASE WHEN a > 0 THEN 'D' ELSE 'C' END",
     "CASE WHEN a > 0 THEN 'D' ELSE 'C' END"},
    {"Conversions", "CStr(a) & CDbl(b) & CLng(c) & CInt(d) & CDate(e)",
     "jet_concat(jet_cstr(a), jet_cdbl(b), jet_clng(c), jet_cint(d), jet_datetext(jet_cdate(e)))",
     "concat(CAST(a AS text), pg_temp.voz_numbertext(CAST(b AS double precision)), "
     "pg_temp.voz_numbertext(CAST(CAST(c AS double precision) AS integer)), "
     "pg_temp.voz_numbertext(CAST(CAST(d AS double precision) AS integer)), pg_temp.voz_datetext(CAST(e AS timestamp)))",
     "CONCAT(CAST(a AS nvarchar(max)), CAST(b AS float), CAST(c AS int), CAST(d AS int), CAST(e AS datetime))"},
    {"Characters", "Chr(65) & Asc(a)", "jet_concat(jet_chr(65), jet_asc(a))",
     "concat(chr(65), pg_temp.voz_numbertext(ascii(a)))",
     "CONCAT(NCHAR(65), UNICODE(a))"},
    {"Today", "Date()", "jet_date()", "CURRENT_DATE", "CAST(GETDATE() AS date)"},
    {"Now", "Now()", "jet_now()", "LOCALTIMESTAMP", "GETDATE()"},
    {"DateParts", "Year(d) * 10000 + Month(d) * 100 + Day(d)",
     "jet_year(d) * 10000 + jet_month(d) * 100 + jet_day(d)",
     "CAST(EXTRACT(YEAR FROM d) AS integer) * 10000 + CAST(EXTRACT(MONTH FROM d) AS integer) * 100 + "
     "CAST(EXTRACT(DAY FROM d) AS integer)",
     "YEAR(d) * 10000 + MONTH(d) * 100 + DAY(d)"},
    {"Abs", "Abs(a - b)", "abs(a - b)", "abs(a - b)", "ABS(a - b)"},
    {"AggregatesAsWritten", "Sum(a) + COUNT(*) + Min(b) + max(c) + Avg(d)",
     "Sum(a) + COUNT(*) + Min(b) + max(c) + Avg(d)", "Sum(a) + COUNT(*) + Min(b) + max(c) + Avg(d)",
     "Sum(a) + COUNT(*) + Min(b) + max(c) + Avg(d)"},
    {"Val", "Val(a)", "jet_val(a)", "pg_temp.voz_val(CAST(a AS text))", "error 3251"},

    // literals and names
    {"DoubleQuotedString", "\"say \"\"hi\"\"\"", "'say \"hi\"'", "'say \"hi\"'", "'say \"hi\"'"},
    {"SingleQuoteInsideDoubleQuotes", "\"it's\"", "'it''s'", "'it''s'", "'it''s'"},
    {"DateYearFirst", "#2004/01/31#", "'2004-01-31'", "TIMESTAMP '2004-01-31 00:00:00'",
     "CONVERT(datetime, '2004-01-31T00:00:00', 126)"},
    {"DateWithDashes", "#2004-1-5#", "'2004-01-05'", "TIMESTAMP '2004-01-05 00:00:00'",
     "CONVERT(datetime, '2004-01-05T00:00:00', 126)"},
    {"DateMonthFirst", "#1/31/2004#", "'2004-01-31'", "TIMESTAMP '2004-01-31 00:00:00'",
     "CONVERT(datetime, '2004-01-31T00:00:00', 126)"},
    {"DateWithTime", "#2004/01/31 13:45:00#", "'2004-01-31 13:45:00'", "TIMESTAMP '2004-01-31 13:45:00'",
     "CONVERT(datetime, '2004-01-31T13:45:00', 126)"},
    {"DateWithAfternoonTime", "#1/31/2004 1:45:00 PM#", "'2004-01-31 13:45:00'", "TIMESTAMP '2004-01-31 13:45:00'",
     "CONVERT(datetime, '2004-01-31T13:45:00', 126)"},
    {"Booleans", "a = True Or b = False", "a = 1 OR b = 0", "a = true OR b = false", "a = 1 OR b = 0"},
    {"Null", "Null", "NULL", "NULL", "NULL"},
    {"Numbers", "1.5E3 + .25", "1.5E3 + .25", "1.5E3 + .25", "1.5E3 + .25"},
    {"QualifiedStar", "t.*", "t.*", "t.*", "t.*"},
    {"BracketedNames", "[T 1].[Order No]", "\"T 1\".\"Order No\"", "\"t 1\".\"order no\"", "[T 1].[Order No]"},
    {"KeywordColumnUnbracketed", "t.Action", "t.\"Action\"", "t.action", "t.Action"},
    {"UnicodeColumn", "[科目名稱]", "\"科目名稱\"", "\"科目名稱\"", "[科目名稱]"},
    {"PowerOperator", "2 ^ 3", "error 3251", "2 ^ 3", "POWER(2, 3)"},
};

// Translates SELECT input FROM t for one dialect and returns only the select-list part, so the
// tables can state expectations without the wrapper. For a / 2 in SQLite the result SELECT CAST(a
// AS REAL) / 2 FROM t loses its 7-character prefix and 7-character suffix, leaving CAST(a AS REAL)
// / 2.
QString listItem(const char* input, Dialect dialect)
{
    const Translation t = run(QStringLiteral("SELECT %1 FROM t").arg(QString::fromUtf8(input)), dialect);
    // A failed translation is reduced to its number, which is how entries such as Val for SQL
    // Server or the ^ operator for SQLite state an expected error.
    if (t.error.isError())
        return QStringLiteral("error %1").arg(t.error.number);
    const QString prefix = QStringLiteral("SELECT ");
    const QString suffix = QStringLiteral(" FROM t");
    // If the translator changed the text around the list item, the full SQL is returned instead,
    // so the mismatch shows what came out.
    if (!t.sql.startsWith(prefix) || !t.sql.endsWith(suffix))
        return QStringLiteral("unexpected shape: ") + t.sql;
    // Starts after the prefix and keeps the size minus both lengths, 14 characters in all.
    return t.sql.mid(prefix.size(), t.sql.size() - prefix.size() - suffix.size());
}

// Each row of kExpressions runs as three tests, one per dialect, so a failure names both the case
// and the dialect.
class ExpressionTranslation : public ::testing::TestWithParam<ExprCase> {};

// SQLite expectations route most functions through jet_ functions, turn + into || when an operand
// is text (a literal, a text function or a concatenation) while a + b stays, and write Mod as
// jet_mod with its operands grouped by precedence.
TEST_P(ExpressionTranslation, SQLite)
{
    EXPECT_EQ(listItem(GetParam().input, Dialect::SQLite), QString::fromUtf8(GetParam().sqlite));
}

// PostgreSQL expectations lower-case both bracketed and unbracketed names, wrap text in COLLATE
// "default" for the case functions and InStr, cast Mod operands through double precision to
// bigint, and pass numbers inside a concatenation through pg_temp.voz_numbertext.
TEST_P(ExpressionTranslation, PostgreSQL)
{
    EXPECT_EQ(listItem(GetParam().input, Dialect::PostgreSQL), QString::fromUtf8(GetParam().postgres));
}

// SQL Server expectations keep bracketed names and write Mod as %, but rewrite Len as LEN(a + 'x')
// - 1 so that trailing spaces count, and cast a / 2 to float so the division does not truncate.
TEST_P(ExpressionTranslation, SqlServer)
{
    EXPECT_EQ(listItem(GetParam().input, Dialect::SqlServer), QString::fromUtf8(GetParam().sqlServer));
}

// ValuesIn makes one instance per table row, named from that row's name.
INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionTranslation, ::testing::ValuesIn(kExpressions),
                         [](const auto& info) { return caseName(info.param.name); });

// A Like condition and its expected WHERE-clause text in each dialect.
struct LikeCase {
    const char* name;
    const char* condition;
    const char* sqlite;
    const char* postgres;
    const char* sqlServer;
};

// Each condition is written as "SELECT a FROM t WHERE <condition>".
const LikeCase kLike[] = {
    {"AnyRun", "a Like '*cash*'", "a LIKE '*cash*'", "a COLLATE \"default\" ILIKE '%cash%'", "a LIKE '%cash%'"},
    {"OneCharacter", "a Like '11?1'", "a LIKE '11?1'", "a COLLATE \"default\" ILIKE '11_1'", "a LIKE '11_1'"},
    {"LiteralPercentAndUnderscore", "a Like '100%_*'", "a LIKE '100%_*'", "a COLLATE \"default\" ILIKE '100\\%\\_%'",
     "a LIKE '100[%][_]%'"},
    {"Backslash", "a Like 'c:\\*'", "a LIKE 'c:\\*'", "a COLLATE \"default\" ILIKE 'c:\\\\%'", "a LIKE 'c:\\%'"},
    {"Digit", "a Like '##01'", "a LIKE '##01'", "a COLLATE \"default\" ~* '^[0-9][0-9]01$'", "a LIKE '[0-9][0-9]01'"},
    {"Set", "a Like '[a-c]*'", "a LIKE '[a-c]*'", "a COLLATE \"default\" ~* '^[a-c].*$'", "a LIKE '[a-c]%'"},
    {"NegatedSet", "a Not Like '[!a-c]?.x'", "a NOT LIKE '[!a-c]?.x'", "a COLLATE \"default\" !~* '^[^a-c].\\.x$'",
     "a NOT LIKE '[^a-c]_.x'"},
    {"WildcardInsideSetIsLiteral", "a Like '[*]#'", "a LIKE '[*]#'", "a COLLATE \"default\" ~* '^[*][0-9]$'", "a LIKE '[*][0-9]'"},
    {"DoubleQuotedPattern", "a Like \"1*\"", "a LIKE '1*'", "a COLLATE \"default\" ILIKE '1%'", "a LIKE '1%'"},
    {"QuoteInPattern", "a Like 'O''B*'", "a LIKE 'O''B*'", "a COLLATE \"default\" ILIKE 'O''B%'", "a LIKE 'O''B%'"},
    {"ComputedPattern", "a Like b", "a LIKE b",
     "a COLLATE \"default\" ~* pg_temp.voz_like_regex(b)",
     "a LIKE REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(b, '%', '[%]'), '_', '[_]'), '*', '%'), '?', '_'), '#', "
     "'[0-9]')"},
    {"PatternBuiltWithConcat", "a Like '*' & b & '_*'", "a LIKE jet_concat('*', b, '_*')",
     "a COLLATE \"default\" ~* pg_temp.voz_like_regex(concat('*', b, '_*'))",
     "a LIKE CONCAT('%', REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(b, '%', '[%]'), '_', '[_]'), '*', '%'), '?', '_'), "
     "'#', '[0-9]'), '[_]%')"},
    {"DigitInBuiltPattern", "a Like '#' & b", "a LIKE jet_concat('#', b)", "a COLLATE \"default\" ~* pg_temp.voz_like_regex(concat('#', b))",
     "a LIKE CONCAT('[0-9]', REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(b, '%', '[%]'), '_', '[_]'), '*', '%'), '?', "
     "'_'), '#', '[0-9]'))"},
    {"SubjectIsConcatenation", "a & b Like 'x*'", "jet_concat(a, b) LIKE 'x*'", "concat(a, b) COLLATE \"default\" ILIKE 'x%'",
     "CONCAT(a, b) LIKE 'x%'"},
    {"LikeInsideNot", "Not a Like 'x*' And b = 1", "NOT a LIKE 'x*' AND b = 1", "NOT a COLLATE \"default\" ILIKE 'x%' AND b = 1",
     "NOT a LIKE 'x%' AND b = 1"},
    {"RegexCompared", "(a Like '#*') = False", "(a LIKE '#*') = 0", "(a COLLATE \"default\" ~* '^[0-9].*$') = false",
     "(a LIKE '[0-9]%') = 0"},
};

// Works like listItem, but wraps condition as SELECT a FROM t WHERE condition and returns
// everything after the 22-character prefix; there is no suffix to check.
QString whereClause(const char* condition, Dialect dialect)
{
    const Translation t = run(QStringLiteral("SELECT a FROM t WHERE %1").arg(QString::fromUtf8(condition)), dialect);
    if (t.error.isError())
        return QStringLiteral("error %1").arg(t.error.number);
    const QString prefix = QStringLiteral("SELECT a FROM t WHERE ");
    if (!t.sql.startsWith(prefix))
        return QStringLiteral("unexpected shape: ") + t.sql;
    return t.sql.mid(prefix.size());
}

class LikeTranslation : public ::testing::TestWithParam<LikeCase> {};

// SQLite keeps Like and its pattern as written, only turning double-quoted patterns into
// single-quoted ones and True or False into 1 or 0.
TEST_P(LikeTranslation, SQLite)
{
    EXPECT_EQ(whereClause(GetParam().condition, Dialect::SQLite), QString::fromUtf8(GetParam().sqlite));
}

// PostgreSQL turns literal patterns that use only * and ? into ILIKE with % and _, escaping a
// literal %, _ or backslash with a backslash; patterns with # or a [ ] set become an anchored ~*
// regular expression, so ##01 becomes ^[0-9][0-9]01$; computed patterns go through
// pg_temp.voz_like_regex.
TEST_P(LikeTranslation, PostgreSQL)
{
    EXPECT_EQ(whereClause(GetParam().condition, Dialect::PostgreSQL), QString::fromUtf8(GetParam().postgres));
}

// SQL Server keeps LIKE and writes * ? # as % _ [0-9], bracketing a literal % or _. A computed
// pattern goes through nested REPLACE calls that apply the same mapping at run time, escaping %
// and _ first so the % produced from * is not bracketed afterwards.
TEST_P(LikeTranslation, SqlServer)
{
    EXPECT_EQ(whereClause(GetParam().condition, Dialect::SqlServer), QString::fromUtf8(GetParam().sqlServer));
}

// Same naming scheme as the expression suite; the Patterns prefix keeps the test names of the two
// suites apart.
INSTANTIATE_TEST_SUITE_P(Patterns, LikeTranslation, ::testing::ValuesIn(kLike),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
