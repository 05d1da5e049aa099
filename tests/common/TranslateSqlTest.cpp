/*
 * Checks voz::TranslateSqlFor, which rewrites a statement in place for a named engine, against a
 * table of input and expected text. It also checks that voz::TranslateSql, driven by the session's
 * engine, leaves statements unchanged. The last test then runs such an unchanged statement on a
 * PostgreSQL server, when one is configured, and expects the row as written.
 */
#include "common/Session.h"
#include "common/TranslateSql.h"

#include "Engines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TranslateCase {
    const char* name;
    const char* engine;
    // This flag gates part of the rewriting. With it, & becomes +, #date# becomes 'date', * in a
    // LIKE pattern becomes %, and CDATE(x) becomes CONVERT(CHAR(10),x,111). Double-quoted
    // literals, ISNULL and IN 'file' are rewritten even without it.
    bool fullSyntax;
    QString statement;
    QString expected;
};
void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.name; }

// Engine names match without regard to case, as "sql" and "ORACLE" show. Access and unknown names
// leave the text unchanged, and Oracle only loses the IN 'file' part.
class Translate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translate, RewritesAsTheEngineNeeds)
{
    const TranslateCase& c = GetParam();
    // TranslateSqlFor rewrites its argument, so the case's text is copied first.
    QString sql = c.statement;
    voz::TranslateSqlFor(QString::fromLatin1(c.engine), sql, c.fullSyntax);
    EXPECT_EQ(sql, c.expected);
}

// Holds each construct that full syntax rewrites: &, a double-quoted literal, a #date# and a LIKE
// pattern with *.
const QString kJetMix = QStringLiteral("SELECT A & \"-\" & B FROM T WHERE D >= #2004/01/01# AND N LIKE \"1*\"");

// From the cases: * becomes % only inside the quoted pattern right after LIKE, never in other
// literals or after a word such as UNLIKELY, and ? stays. Text inside literals is kept as it is.
// Each ISNULL(x) gains a letter, A then B, and closes at the first ')', so ISNULL(F(x)) becomes
// ISNULL(F(x,'A')='A'). A missing ')' leaves ISNULL or CDATE unchanged. IN 'file' after a table is
// removed, but IN (list) after WHERE or HAVING stays. An unterminated literal ends rewriting: text
// before it changes, the literal does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Translate,
    ::testing::Values(
        TranslateCase{"accessUnchanged", "Access", true, kJetMix, kJetMix},
        TranslateCase{"unknownEngineUnchanged", "Jet", true, kJetMix, kJetMix},
        TranslateCase{"engineNameIgnoresCase", "sql", false, QStringLiteral("SELECT \"x\""), QStringLiteral("SELECT 'x'")},
        TranslateCase{"plainKeepsOperators", "SQL", false,
                      QStringLiteral("SELECT A & B FROM T WHERE N = \"x\" AND D = #2004/01/01#"),
                      QStringLiteral("SELECT A & B FROM T WHERE N = 'x' AND D = #2004/01/01#")},
        TranslateCase{"fullRewritesEverything", "SQL", true, kJetMix,
                      QStringLiteral("SELECT A + '-' + B FROM T WHERE D >= '2004/01/01' AND N LIKE '1%'")},
        TranslateCase{"likeWildcard", "SQL", true,
                      QStringLiteral("SELECT * FROM GLF010 WHERE AcName LIKE \"1*\""),
                      QStringLiteral("SELECT * FROM GLF010 WHERE AcName LIKE '1%'")},
        TranslateCase{"likeWildcardNotWithoutFullSyntax", "SQL", false,
                      QStringLiteral("SELECT * FROM GLF010 WHERE AcName LIKE '1*'"),
                      QStringLiteral("SELECT * FROM GLF010 WHERE AcName LIKE '1*'")},
        TranslateCase{"questionMarkStays", "SQL", true, QStringLiteral("WHERE A LIKE '1?*' AND B LIKE 'x*y*'"),
                      QStringLiteral("WHERE A LIKE '1?%' AND B LIKE 'x%y%'")},
        TranslateCase{"starOnlyInThePatternAfterLike", "SQL", true,
                      QStringLiteral("SELECT * FROM T WHERE A = '2*3' AND B like 'a*'"),
                      QStringLiteral("SELECT * FROM T WHERE A = '2*3' AND B like 'a%'")},
        TranslateCase{"likeInsideALongerWord", "SQL", true, QStringLiteral("SELECT UNLIKELY FROM T WHERE A = '1*'"),
                      QStringLiteral("SELECT UNLIKELY FROM T WHERE A = '1%'")},
        TranslateCase{"dateLiteral", "SQL", true, QStringLiteral("SELECT * FROM GLF020 WHERE D >= #2004/01/01#"),
                      QStringLiteral("SELECT * FROM GLF020 WHERE D >= '2004/01/01'")},
        TranslateCase{"noQuoteReplacesEveryOccurrence", "SQL", true,
                      QStringLiteral("UPDATE T SET A = B & C & D, E = #2004/01/01#, F = #2004/02/01#"),
                      QStringLiteral("UPDATE T SET A = B + C + D, E = '2004/01/01', F = '2004/02/01'")},
        TranslateCase{"literalsKeepTheirCharacters", "SQL", true,
                      QStringLiteral("SELECT A & 'R&D #1 \"x\"' & B FROM T WHERE C = \"y\""),
                      QStringLiteral("SELECT A + 'R&D #1 \"x\"' + B FROM T WHERE C = 'y'")},
        TranslateCase{"cdate", "SQL", true, QStringLiteral("SELECT CDATE(VouDate), cdate(x) FROM T"),
                      QStringLiteral("SELECT CONVERT(CHAR(10),VouDate,111), CONVERT(CHAR(10),x,111) FROM T")},
        TranslateCase{"cdateNotWithoutFullSyntax", "SQL", false, QStringLiteral("SELECT CDATE(VouDate) FROM T"),
                      QStringLiteral("SELECT CDATE(VouDate) FROM T")},
        TranslateCase{"cdateWithoutClosingStays", "SQL", true, QStringLiteral("SELECT CDATE(VouDate FROM T"),
                      QStringLiteral("SELECT CDATE(VouDate FROM T")},
        TranslateCase{"twoIsNullGetAAndB", "SQL", false,
                      QStringLiteral("SELECT * FROM T WHERE ISNULL(A) OR IsNull(B)"),
                      QStringLiteral("SELECT * FROM T WHERE ISNULL(A,'A')='A' OR IsNull(B,'B')='B'")},
        TranslateCase{"nestedIsNullTakesTheFirstParenthesis", "SQL", false,
                      QStringLiteral("WHERE ISNULL(F(x))"), QStringLiteral("WHERE ISNULL(F(x,'A')='A')")},
        TranslateCase{"isNullWithoutClosingStays", "SQL", false, QStringLiteral("WHERE ISNULL(A OR B"),
                      QStringLiteral("WHERE ISNULL(A OR B")},
        TranslateCase{"externalFileRemoved", "SQL", true,
                      QStringLiteral("INSERT INTO T SELECT T.* FROM T IN 'D:\\a\\GLS.MDB';"),
                      QStringLiteral("INSERT INTO T SELECT T.* FROM T;")},
        TranslateCase{"externalFileRemovedForOracle", "Oracle", false,
                      QStringLiteral("INSERT INTO T SELECT T.* FROM T IN 'D:\\a\\GLS.MDB';"),
                      QStringLiteral("INSERT INTO T SELECT T.* FROM T;")},
        TranslateCase{"oracleChangesNothingElse", "ORACLE", true,
                      QStringLiteral("SELECT A & \"x\" FROM T IN 'x.mdb' WHERE ISNULL(D) AND E LIKE \"1*\""),
                      QStringLiteral("SELECT A & \"x\" FROM T WHERE ISNULL(D) AND E LIKE \"1*\"")},
        TranslateCase{"inListAfterWhereStays", "SQL", false,
                      QStringLiteral("SELECT * FROM T IN 'x.mdb' WHERE A IN ('1','2')"),
                      QStringLiteral("SELECT * FROM T WHERE A IN ('1','2')")},
        TranslateCase{"inListAfterHavingStays", "SQL", false,
                      QStringLiteral("SELECT A FROM T IN 'x.mdb' GROUP BY A HAVING A IN ('1')"),
                      QStringLiteral("SELECT A FROM T GROUP BY A HAVING A IN ('1')")},
        TranslateCase{"twoExternalFiles", "SQL", false,
                      QStringLiteral("SELECT * FROM A IN 'a.mdb', B in 'b.mdb' WHERE A.X IN ('1')"),
                      QStringLiteral("SELECT * FROM A, B WHERE A.X IN ('1')")},
        TranslateCase{"unterminatedLiteralStopsTheRule", "SQL", true,
                      QStringLiteral("SELECT A & B, \"x\" FROM T WHERE C = 'x & \"y\""),
                      QStringLiteral("SELECT A + B, 'x' FROM T WHERE C = 'x & \"y\"")},
        TranslateCase{"unterminatedLikePatternStays", "SQL", true, QStringLiteral("WHERE A LIKE '1* OR B = 2"),
                      QStringLiteral("WHERE A LIKE '1* OR B = 2")}),
    [](const auto& info) { return std::string(info.param.name); });

// The access layer takes the program's dialect on every engine: the program's
// calls leave statements as written, and they run as written on the server.
TEST(TranslateSqlSession, StatementsReachTheAccessLayerInTheProgramsDialect)
{
    // Starts from the default session, because the loop below changes its engine.
    voz::resetSession();
    for (const char* engine : {"Access", "SQL"}) {
        voz::session().Engine = QString::fromLatin1(engine);
        QString sql = QStringLiteral("SELECT A & B FROM T WHERE N LIKE \"1*\" AND D >= #2024/01/01#");
        const QString before = sql;
        // Unlike TranslateSqlFor with "SQL", this call must change nothing, whichever engine the
        // session names.
        voz::TranslateSql(sql, true);
        EXPECT_EQ(sql, before) << engine;
    }
    // Without a configured server the test ends here, after the part that needs no server.
    if (!testsupport::engineAvailable(testsupport::Engine::PostgreSQL))
        GTEST_SKIP() << "server not configured (VOZ_PG_* unset)";
    QTemporaryDir dir;
    auto db = testsupport::makeDatabase(testsupport::Engine::PostgreSQL, QStringLiteral("GLS"), dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');"),
                            dao::ExecOption::FailOnError));
    // Uses Access forms throughout: &, Space, Left, a LIKE pattern with * and a one-argument
    // IsNull. The expected row is 1101 padded to 11 characters, followed by the name.
    QString sql = QStringLiteral("SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile FROM GLF010 "
                                 "WHERE GLF010.AcName LIKE \"*金\" AND IsNull(GLF010.AcSort);");
    voz::TranslateSql(sql, true);
    EXPECT_EQ(testsupport::rowsText(*db, sql), QStringLiteral("1101       現金"));
    // Removes the server databases made for the test, then restores the session for later tests.
    testsupport::dropServerDatabases();
    voz::resetSession();
}

}  // namespace
