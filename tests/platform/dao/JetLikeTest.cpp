/*
 * Checks dao::sqlite::jetLike, which takes a pattern and a value and tells whether they match,
 * against desktop-style wildcards: '*' for any run, '?' for one character, '#' for one ASCII
 * digit, bracketed sets with '!' to negate, all without regard to case. The table test prints each
 * failing pair; the second test runs star-heavy patterns over long values that must still finish
 * quickly.
 */
#include "dao/sqlite/JetFunctions.h"

#include <gtest/gtest.h>

namespace {

struct LikeCase {
    const char* pattern;
    const char* value;
    bool match;
};

TEST(JetLike, DesktopWildcardsWithoutRegardToCase)
{
    // '%' and '_' are plain characters here and match only themselves; '[*]' and '[]]' show that a
    // bracket makes a wildcard or a ']' literal.
    const LikeCase cases[] = {
        {"*cash*", "Petty CASH box", true},   {"*現金*", "零用現金", true},   {"1*", "1101", true},
        {"1*", "2101", false},                {"11?1", "1101", true},          {"11?1", "111", false},
        {"##01", "1101", true},               {"##01", "A101", false},          {"[a-c]*", "Bank", true},
        {"[!a-c]*", "Bank", false},           {"[*]x", "*x", true},             {"*", "", true},
        {"", "", true},                       {"a*b*c", "aXbYc", true},         {"a*b*c", "aXbY", false},
        {"%", "anything", false},             {"_", "x", false},
        // '#' is an ASCII digit; '?' one character even outside the BMP.
        {"#*", "１２３", false},               {"#*", "1２", true},               {"a?b", "a😀b", true},
        {"a??b", "a😀b", false},             {"[!a]", "😀", true},              {"*a", "bab", false},              {"*a", "bba", true},
        {"a*", "", false},                    {"**a**", "xa", true},            {"[]]", "]", true},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(dao::sqlite::jetLike(QString::fromUtf8(c.pattern), QString::fromUtf8(c.value)), c.match)
            << c.pattern << " ~ " << c.value;
}

TEST(JetLike, ManyStarsDoNotBacktrackWithoutBound)
{
    // Each star retried at every place made this take minutes.
    const QString name(49, QLatin1Char('a'));
    // Nine "*a" steps then 'b': the 49 'a's hold no 'b' and fail, and one 'b' added at the end
    // makes the value match.
    const QString pattern = QStringLiteral("*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(dao::sqlite::jetLike(pattern, name));
    EXPECT_TRUE(dao::sqlite::jetLike(pattern, name + QLatin1Char('b')));
    const QString longName(4000, QLatin1Char('a'));
    EXPECT_FALSE(dao::sqlite::jetLike(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"), longName));
}

}  // namespace
