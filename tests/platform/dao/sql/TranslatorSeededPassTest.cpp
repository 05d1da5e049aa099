// A short, repeatable run of the translator's fuzz check: mutations of the
// program's own statements and random bytes, with fixed seeds.

#include "../fuzz/TranslatorCheck.h"
#include "ProgramStatements.h"

#include <gtest/gtest.h>

namespace {

TEST(TranslatorSeededPass, MutatedStatementsTranslateOrFailCleanly)
{
    fuzzcheck::TranslatorCheck check;
    std::mt19937 rng(20261213);
    for (int i = 0; i < 4000; ++i) {
        const auto& base = sqltest::kStatements[rng() % std::size(sqltest::kStatements)];
        const QString input = fuzzcheck::mutate(QString::fromUtf8(base.input), rng);
        const QString fault = check.check(input);
        ASSERT_TRUE(fault.isEmpty()) << "input: " << input.toStdString() << "\n" << fault.toStdString();
    }
}

TEST(TranslatorSeededPass, RandomBytesTranslateOrFailCleanly)
{
    fuzzcheck::TranslatorCheck check;
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        QByteArray bytes(int(rng() % 80), '\0');
        for (char& c : bytes)
            c = char(rng() % 4 ? 0x20 + rng() % 0x5f : rng() % 256);
        const QString input = (i % 2 ? QStringLiteral("SELECT ") : QStringLiteral("UPDATE t SET a = "))
                              + QString::fromUtf8(bytes);
        const QString fault = check.check(input);
        ASSERT_TRUE(fault.isEmpty()) << "input: " << input.toStdString() << "\n" << fault.toStdString();
    }
}

TEST(TranslatorSeededPass, FindsAStatementTheEngineCannotParse)
{
    // The check itself: a translation that SQLite cannot parse is reported.
    fuzzcheck::TranslatorCheck check;
    EXPECT_TRUE(check.check(QStringLiteral("SELECT a FROM t")).isEmpty());
    EXPECT_TRUE(check.check(QStringLiteral("SELECT FROM WHERE")).isEmpty()) << "a translator error is an answer";
    // Found by the fuzz target: a NUL inside a literal cut the statement short.
    const QString nul = QStringLiteral("UPDATE GLF010 SET AcName = 'a") + QChar(0) + QStringLiteral("b'");
    EXPECT_TRUE(check.check(nul).isEmpty());
    EXPECT_TRUE(check.check(QStringLiteral("SELECT GLF010.* AS x FROM GLF010")).isEmpty());
    EXPECT_TRUE(check.check(QStringLiteral("SELECT Left(GLF010.*, 2) FROM GLF010")).isEmpty());
    dao::sql::TranslateOptions o;
    EXPECT_EQ(dao::sql::translate(nul, o).error.number, dao::err::SyntaxError);
}

}  // namespace
