// The formula language: selections as the print command builds them, the
// operators, and hostile texts that must give a result or a clear error.

#include "chart/ChartRules.h"
#include "reports/Formula.h"
#include "reports/PrintRanges.h"

#include <gtest/gtest.h>

using reports::Formula;
using reports::FormulaText;

namespace {

// The index of a name here is the index test() hands to the row lambda after binding, so AcCode
// reads row[0] and AcAMT row[3]; every case row must list its values in this order.
const QStringList kColumns = {"AcCode", "AcName", "AcSort", "AcAMT"};

// Parses, binds to the account columns and tests one row; "error" when any step fails.
QString run(const QString& text, const QVariantList& row, QString* why = nullptr)
{
    QString error;
    // Each later step runs only while error is still empty, so the message reported is the one
    // from the first step that fails.
    Formula f = Formula::parse(text, &error);
    // A formula that parses to a value instead of a truth, such as a bare field, becomes an error
    // here, so it never reaches test().
    if (error.isEmpty() && !f.isCondition())
        error = "not a condition";
    if (error.isEmpty())
        f.bind("GLF010", kColumns, &error);
    if (!error.isEmpty()) {
        if (why)
            *why = error;
        return "error";
    }
    // QVariantList::value returns an invalid QVariant for an index past the end, so a row shorter
    // than kColumns reads the missing fields as null instead of failing.
    return f.test([&row](int c) { return row.value(c); }) ? "true" : "false";
}

// One parameterised case: name becomes the generated test's name, and expected is "true", "false"
// or "error", compared with what run returns.
struct Case {
    const char* name;
    QString formula;
    QVariantList row;   // AcCode, AcName, AcSort, AcAMT
    const char* expected;
};

class Formulas : public testing::TestWithParam<Case> {};

TEST_P(Formulas, Evaluate)
{
    const Case& c = GetParam();
    QString why;
    EXPECT_EQ(run(c.formula, c.row, &why), QString::fromLatin1(c.expected)) << qPrintable(c.formula) << " " << qPrintable(why);
}

// Appended to an upper bound, this character makes <= take every longer code that starts with the
// bound: 111199 passes <= '1111' plus kTop, while 1112 does not.
const QString kTop = QString(voz::upperBoundChar());
const QVariantList kCash = {"1111", "現金", "1111", 86500.0};

// The last argument names each generated test after Case::name, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formulas,
    testing::Values(
        Case{"EmptyIsTrue", "", kCash, "true"},
        Case{"RangeInside", "{GLF010.AcCode} >= '1101' AND {GLF010.AcCode} <= '1199" + kTop + "'", kCash, "true"},
        Case{"RangeBelow", "{GLF010.AcCode} >= '1112'", kCash, "false"},
        // The closed upper bound takes every longer code under it.
        Case{"UpperBoundTakesChildren", "{GLF010.AcCode} <= '1111" + kTop + "'", {"111199", "x", "", 0.0}, "true"},
        Case{"UpperBoundStopsAtNext", "{GLF010.AcCode} <= '1111" + kTop + "'", {"1112", "x", "", 0.0}, "false"},
        // Codes compare by character code, not as numbers and not by a locale.
        Case{"CharacterCodeOrder", "{GLF010.AcCode} > '10'", {"9", "x", "", 0.0}, "true"},
        Case{"UpperBeforeLower", "{GLF010.AcCode} < 'a'", {"Z", "x", "", 0.0}, "true"},
        Case{"LikeContains", "{GLF010.AcName} LIKE '*現*'", kCash, "true"},
        Case{"LikeOneChar", "{GLF010.AcName} LIKE '?金'", kCash, "true"},
        Case{"LikeWholeOnly", "{GLF010.AcName} LIKE '金'", kCash, "false"},
        Case{"LikeIgnoresCase", "{GLF010.AcName} LIKE 'ab*'", {"1", "ABC", "", 0.0}, "true"},
        Case{"NotLike", "{GLF010.AcName} NOT LIKE '*現*'", kCash, "false"},
        Case{"NotBindsTighterThanOr", "NOT {GLF010.AcCode} = '1111' OR {GLF010.AcSort} = '1111'", kCash, "true"},
        Case{"AndBeforeOr", "{GLF010.AcCode} = 'x' AND {GLF010.AcCode} = 'y' OR {GLF010.AcSort} = '1111'", kCash, "true"},
        Case{"Parentheses", "{GLF010.AcCode} = 'x' AND ({GLF010.AcCode} = 'y' OR {GLF010.AcSort} = '1111')", kCash, "false"},
        Case{"Numbers", "{GLF010.AcAMT} > 1000 AND {GLF010.AcAMT} <= 86500", kCash, "true"},
        Case{"NotEqual", "{GLF010.AcSort} <> '1111'", kCash, "false"},
        Case{"KeywordsAnyCase", "{glf010.accode} = '1111' and not ({AcName} like 'x')", kCash, "true"},
        Case{"NullIsEmptyText", "{GLF010.AcName} = ''", {"1", QVariant(), "", 0.0}, "true"},
        Case{"DoubledQuote", "{GLF010.AcName} = 'O''Neil'", {"1", "O'Neil", "", 0.0}, "true"},
        Case{"DoubleQuotedText", "{GLF010.AcName} = \"say \"\"hi\"\"\"", {"1", "say \"hi\"", "", 0.0}, "true"},
        // Broken formulas: an error, never a silent "everything".
        Case{"UnterminatedText", "{GLF010.AcCode} >= '1101", kCash, "error"},
        Case{"UnterminatedBrace", "{GLF010.AcCode >= '1101'", kCash, "error"},
        Case{"NestedBrace", "{{GLF010.AcCode}} = '1'", kCash, "error"},
        Case{"EmptyBrace", "{} = '1'", kCash, "error"},
        Case{"StrayBrace", "{GLF010.AcCode} = '1' }", kCash, "error"},
        Case{"MissingOperand", "{GLF010.AcCode} >=", kCash, "error"},
        Case{"DanglingAnd", "{GLF010.AcCode} = '1' AND", kCash, "error"},
        Case{"UnclosedParen", "({GLF010.AcCode} = '1'", kCash, "error"},
        Case{"BareWord", "AcCode = '1'", kCash, "error"},
        Case{"UnknownField", "{GLF010.AcFoo} = '1'", kCash, "error"},
        Case{"OtherTable", "{GLF020.AcCode} = '1'", kCash, "error"},
        Case{"NotACondition", "{GLF010.AcCode}", kCash, "error"},
        Case{"AndOfValues", "'a' AND 'b'", kCash, "error"},
        Case{"Semicolon", "{GLF010.AcCode} = '1'; DROP TABLE GLF010", kCash, "error"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Formula, ErrorsSayWhere)
{
    QString why;
    // 15 + 4 + 6 + 5 + 15 + 3 = 48 characters come before the literal's opening quote, so the
    // message must point at character 49, counting from 1.
    run("{GLF010.AcCode} >= '1101' AND {GLF010.AcName} = 'x", kCash, &why);
    EXPECT_TRUE(why.contains("第 49 個字元")) << qPrintable(why);   // the quote that opens the literal
    // The error for an unknown field must name it together with its table, as written in the
    // formula.
    run("{GLF010.AcFoo} = '1'", kCash, &why);
    EXPECT_TRUE(why.contains("GLF010.AcFoo")) << qPrintable(why);
}

TEST(Formula, HostileSizesGiveAResultOrAnError)
{
    // Deep nesting is refused instead of exhausting the stack.
    EXPECT_EQ(run(QString(100000, '(') + "{GLF010.AcCode} = '1'" + QString(100000, ')'), kCash), "error");
    // Like the 100000 parentheses above, 50000 stacked NOTs are deep nesting and must give an
    // error instead of running out of stack.
    EXPECT_EQ(run(QString("NOT ").repeated(50000) + "{GLF010.AcCode} = '1'", kCash), "error");
    // A long flat formula is fine.
    QStringList parts;
    // 20000 terms joined at one level are accepted, because only depth is limited and not length;
    // the row's code matches only the last term, '19999'.
    for (int i = 0; i < 20000; ++i)
        parts << QString("{GLF010.AcCode} = '%1'").arg(i);
    EXPECT_EQ(run(parts.join(" OR "), {"19999", "", "", 0.0}), "true");
    EXPECT_EQ(run("{GLF010.AcName} = '" + QString(1 << 20, QChar(0x73FE)) + "'", kCash), "false");
    // Under the doubled-quote rule, 1048576 quotes read as one literal: the first opens it, the
    // next 1048574 pair into 524287 quote characters, and the last closes it; a lone value is no
    // condition, so the result is "error".
    EXPECT_EQ(run(QString(1 << 20, '\''), kCash), "error");
}

TEST(Formula, QuotedValuesCannotChangeTheFormula)
{
    // Whatever a user typed, the quoted value is one literal: it matches itself and nothing else.
    const QString hostile[] = {"O'Neil", "x' OR 'a' = 'a", "'", "''", "}{", "{GLF010.AcCode}", "a\nb", "*"};
    // FormulaText quotes each value for comparison with AcName; the row holding v must match and a
    // row holding "other" must not, so no quote, brace, newline or star in v may leave the literal
    // or act as a pattern.
    for (const QString& v : hostile) {
        const QString f = "{GLF010.AcName} = " + FormulaText(v);
        EXPECT_EQ(run(f, {"1", v, "", 0.0}), "true") << qPrintable(f);
        EXPECT_EQ(run(f, {"1", "other", "", 0.0}), "false") << qPrintable(f);
    }
}

TEST(Formula, ChartSelectionFromRanges)
{
    reports::PrintRanges r;
    // Empty ranges give an empty formula, which selects every row, as the EmptyIsTrue case shows.
    EXPECT_EQ(reports::ChartSelectionFormula(r), "");
    r.CodeFrom = "1101";
    r.CodeTo = "1199";
    // Sort bounds are trimmed (" A " becomes 'A'), and equal bounds still form a range whose top
    // has kTop appended.
    r.SortFrom = " A ";
    r.SortTo = "A";
    EXPECT_EQ(reports::ChartSelectionFormula(r), "{GLF010.AcCode} >= '1101' AND {GLF010.AcCode} <= '1199" + kTop
                                                     + "' AND {GLF010.AcSort} >= 'A' AND {GLF010.AcSort} <= 'A" + kTop + "'");
    reports::PrintRanges name;
    // The name text becomes a contains match: the whole text, quotes included, must appear inside
    // the name, so the cash name fails and a name wrapping the text passes.
    name.NameContains = "x' OR '1'='1";
    const QString f = reports::ChartSelectionFormula(name);
    EXPECT_EQ(run(f, {"1", "現金", "", 0.0}), "false") << qPrintable(f);
    EXPECT_EQ(run(f, {"1", "ax' OR '1'='1b", "", 0.0}), "true") << qPrintable(f);
}

}  // namespace
