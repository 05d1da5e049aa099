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
    const LikeCase cases[] = {
        {"*cash*", "Petty CASH box", true},   {"*現金*", "零用現金", true},   {"1*", "1101", true},
        {"1*", "2101", false},                {"11?1", "1101", true},          {"11?1", "111", false},
        {"##01", "1101", true},               {"##01", "A101", false},          {"[a-c]*", "Bank", true},
        {"[!a-c]*", "Bank", false},           {"[*]x", "*x", true},             {"*", "", true},
        {"", "", true},                       {"a*b*c", "aXbYc", true},         {"a*b*c", "aXbY", false},
        {"%", "anything", false},             {"_", "x", false},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(dao::sqlite::jetLike(QString::fromUtf8(c.pattern), QString::fromUtf8(c.value)), c.match)
            << c.pattern << " ~ " << c.value;
}

}  // namespace
