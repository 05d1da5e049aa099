// The small conversions the writers rely on: LIKE patterns, date literals and
// how names are written per engine.

#include "TranslateTestSupport.h"

#include "dao/sql/DateLiteral.h"
#include "dao/sql/Identifiers.h"
#include "dao/sql/LikePattern.h"
#include "dao/sqlite/JetFunctions.h"

#include <QRegularExpression>

using namespace dao::sql;
using dao::Dialect;

namespace {

// One LIKE pattern and one value. No expected answer is stored, because each entry only checks
// that the generated expression and jetLike agree, whether they agree on a match or on a miss.
struct MatchCase {
    const char* pattern;
    const char* value;
};

// The regular expression written for the server must match exactly what the
// desktop LIKE matches (its SQLite implementation is the reference here).
const MatchCase kMatches[] = {
    {"*cash*", "Petty CASH box"}, {"*現金*", "零用現金"}, {"1*", "1101"},     {"1*", "2101"},
    {"11?1", "1101"},             {"11?1", "111"},        {"##01", "1101"},   {"##01", "A101"},
    {"[a-c]*", "Bank"},           {"[!a-c]*", "Bank"},    {"[!a-c]*", "Dog"}, {"[*]x", "*x"},
    {"[*]x", "ax"},               {"a.b", "a.b"},         {"a.b", "axb"},     {"(1)+", "(1)+"},
    {"(1)+", "11"},               {"$^|{}", "$^|{}"},     {"1#*", "1a"},      {"[0-9][!0-9]", "5x"},
    {"[0-9][!0-9]", "55"},        {"*", ""},              {"a*b*c", "aXbYc"}, {"a*b*c", "aXbY"},
    {"x\\y", "x\\y"},             {"100%", "100%"},       {"100%", "1000"},   {"a[]b]", "a]"},
    {"a[]b]", "ab"},              {"a[]b]", "ac"},        {"[!]", "z"},       {"[!]", "]"},
    {"[[]x", "[x"},               {"x[ab", "xb"},         {"x[ab", "xc"},     {"x[", "x"},
    {"a_b", "a_b"},               {"a_b", "axb"},         {"[a-]", "-"},      {"[^a]", "^"},
};

TEST(LikeToRegex, MatchesLikeTheDesktopEngine)
{
    for (const MatchCase& c : kMatches) {
        const QString pattern = QString::fromUtf8(c.pattern);
        const QString value = QString::fromUtf8(c.value);
        // The expression is compiled case-insensitively, so pairs such as "*cash*" against "Petty
        // CASH box" check agreement under that option, not any case folding written into the text
        // itself.
        const QRegularExpression re(likeToRegex(pattern), QRegularExpression::CaseInsensitiveOption);
        // ASSERT ends the whole loop at the first pattern whose output fails to compile, and
        // prints that output.
        ASSERT_TRUE(re.isValid()) << likeToRegex(pattern).toStdString();
        // hasMatch looks for a match anywhere in the value, so matching the whole value has to
        // come from likeToRegex's own output.
        EXPECT_EQ(re.match(value).hasMatch(), dao::sqlite::jetLike(pattern, value))
            << c.pattern << " ~ " << c.value << " via " << likeToRegex(pattern).toStdString();
    }
}

struct PatternCase {
    const char* pattern;
    const char* ilike;      // nullptr: needs a regular expression instead
    const char* sqlServer;
};

// Worked cases: in "50%_off" the server's own wildcards % and _ are literal, so ILIKE escapes each
// with a backslash and SQL Server wraps each in brackets. "##" has no ILIKE form but becomes
// [0-9][0-9] for SQL Server. "[!a-z]" turns into [^a-z], and the unclosed "x[ab" is given a
// closing bracket.
const PatternCase kPatterns[] = {
    {"*cash*", "%cash%", "%cash%"},
    {"a?c", "a_c", "a_c"},
    {"50%_off", "50\\%\\_off", "50[%][_]off"},
    {"c:\\dir]", "c:\\\\dir]", "c:\\dir]"},
    {"##", nullptr, "[0-9][0-9]"},
    {"[a-z]x", nullptr, "[a-z]x"},
    {"[!a-z]x", nullptr, "[^a-z]x"},
    {"[]a]", nullptr, "[]a]"},
    {"x[ab", nullptr, "x[ab]"},
};

TEST(LikePatterns, ServerForms)
{
    for (const PatternCase& c : kPatterns) {
        const QString p = QString::fromUtf8(c.pattern);
        // A pattern needs a regular expression exactly when its entry gives no ILIKE form, so
        // filling in the ILIKE text of a null entry flips this check.
        EXPECT_EQ(likeNeedsRegex(p), c.ilike == nullptr) << c.pattern;
        if (c.ilike) {
            EXPECT_EQ(likeToIlike(p), QString::fromUtf8(c.ilike)) << c.pattern;
        }
        EXPECT_EQ(likeToSqlServer(p), QString::fromUtf8(c.sqlServer)) << c.pattern;
    }
}

struct DateCase {
    const char* text;
    const char* iso;   // nullptr: not a date
};

// Worked cases: "31/1/2004" falls back to day first because month 31 is impossible, while
// "2/3/2004" stays month first. Two-digit years 29 and 30 land in 2029 and 1930. A time alone sits
// on 1899-12-30, and a time of exactly midnight is dropped. 24:00:00, "13:00 PM" and 2023/02/29
// are all refused.
const DateCase kDates[] = {
    {"2004/01/31", "2004-01-31"},
    {"2004-1-5", "2004-01-05"},
    {"1/31/2004", "2004-01-31"},
    {"31/1/2004", "2004-01-31"},            // day first only when month first is impossible
    {"2/3/2004", "2004-02-03"},
    {"1/2/29", "2029-01-02"},
    {"1/2/30", "1930-01-02"},
    {" 2004/01/31 13:45:00 ", "2004-01-31 13:45:00"},
    {"2004/01/31 13:45", "2004-01-31 13:45:00"},
    {"1/31/2004 1:45:00 PM", "2004-01-31 13:45:00"},
    {"1/31/2004 12:05:00 am", "2004-01-31 00:05:00"},
    {"1/31/2004 12:05:00 PM", "2004-01-31 12:05:00"},
    {"2004/01/31 00:00:00", "2004-01-31"},
    {"13:45", "1899-12-30 13:45:00"},
    {"1911/01/01", "1911-01-01"},
    {"2024/02/29", "2024-02-29"},
    {"2023/02/29", nullptr},
    {"2004/13/01", nullptr},
    {"13/13/2004", nullptr},
    {"2004/01/31 24:00:00", nullptr},
    {"1/31/2004 13:00 PM", nullptr},
    {"2004/01", nullptr},
    {"2004/01-31", nullptr},
    {"", nullptr},
    {"today", nullptr},
};

TEST(DateLiterals, ReadAndWrittenAsIso)
{
    for (const DateCase& c : kDates) {
        const auto d = parseDateLiteral(QString::fromUtf8(c.text));
        if (!c.iso) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        // ASSERT stops the test here, so *d below is never read from an empty optional.
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(isoDate(*d), QString::fromUtf8(c.iso)) << c.text;
    }
}

TEST(DateLiterals, ServerFormsAlwaysCarryTheTime)
{
    const auto d = parseDateLiteral(QStringLiteral("2004/01/31"));
    ASSERT_TRUE(d.has_value());
    // With 'T' and true passed, the midnight time is kept, whereas the default call returns
    // "2004/01/31 00:00:00" as the bare date.
    EXPECT_EQ(isoDate(*d, QLatin1Char('T'), true), QStringLiteral("2004-01-31T00:00:00"));
}

struct NameCase {
    const char* name;
    bool bracketed;
    const char* sqlite;
    const char* postgres;
    const char* sqlServer;
};

// Worked cases: a bracketed name is quoted for SQLite even when plain, but bracketing alone does
// not quote it for PostgreSQL or SQL Server. Some words are quoted by one engine only: SQLite
// "Action" and "Offset", PostgreSQL "user" and "position", SQL Server [Percent]. PostgreSQL
// lowercases every name. In "a\"b]c" the double quote is doubled inside double quotes, while SQL
// Server doubles the closing bracket instead.
const NameCase kNames[] = {
    {"AcCode", false, "AcCode", "accode", "AcCode"},
    {"AcCode", true, "\"AcCode\"", "accode", "AcCode"},
    {"Order", true, "\"Order\"", "\"order\"", "[Order]"},
    {"User", false, "User", "\"user\"", "[User]"},
    {"Action", false, "\"Action\"", "action", "Action"},
    {"Offset", false, "\"Offset\"", "\"offset\"", "Offset"},
    {"Percent", false, "Percent", "percent", "[Percent]"},
    {"Position", false, "Position", "\"position\"", "Position"},
    {"My Table", true, "\"My Table\"", "\"my table\"", "[My Table]"},
    {"1st", true, "\"1st\"", "\"1st\"", "[1st]"},
    {"a\"b]c", true, "\"a\"\"b]c\"", "\"a\"\"b]c\"", "[a\"b]]c]"},
    {"科目", true, "\"科目\"", "\"科目\"", "[科目]"},
    {"x_1", false, "x_1", "x_1", "x_1"},
};

TEST(Identifiers, WrittenPerEngine)
{
    for (const NameCase& c : kNames) {
        const QString n = QString::fromUtf8(c.name);
        EXPECT_EQ(writeIdentifier(Dialect::SQLite, n, c.bracketed), QString::fromUtf8(c.sqlite)) << c.name;
        EXPECT_EQ(writeIdentifier(Dialect::PostgreSQL, n, c.bracketed), QString::fromUtf8(c.postgres)) << c.name;
        EXPECT_EQ(writeIdentifier(Dialect::SqlServer, n, c.bracketed), QString::fromUtf8(c.sqlServer)) << c.name;
    }
}

}  // namespace
