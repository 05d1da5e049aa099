// Statements the translator cannot read or will not write: the error number
// the screens test and a text that points at the trouble. Random damage to
// real statements must end in a translation or one of those two numbers.

#include "TranslateTestSupport.h"

#include <QRandomGenerator>

using namespace sqltest;

namespace {

// One refusal: the statement, the dialect it is translated for, the error number expected and a
// piece of text the message must contain.
struct ErrorCase {
    const char* name;
    const char* input;
    Dialect dialect;
    int number;
    const char* mentions;   // part of the text
};

// Short names for the only two numbers a refusal may carry; the damage test below accepts nothing
// else.
constexpr int Syntax = dao::err::SyntaxError;
constexpr int Unsupported = dao::err::Unsupported;

// Syntax rows cannot be parsed at all; Unsupported rows parse but use something the chosen dialect
// cannot express, such as Format, Val on SQL Server, InStr with a compare mode, integer division,
// TOP PERCENT on SQLite, UPDATE or DELETE over outer joins, crosstabs and PARAMETERS. The mentions
// text checks where the message points: in UnterminatedString the opening quote is the 27th
// character of the input, which is the "position 27" the text must name.
const ErrorCase kErrors[] = {
    {"UnterminatedString", "SELECT * FROM t WHERE a = 'abc", Dialect::SQLite, Syntax, "position 27"},
    {"UnterminatedDoubleQuotedString", "SELECT * FROM t WHERE a = \"abc", Dialect::PostgreSQL, Syntax,
     "unterminated string"},
    {"UnterminatedBracket", "SELECT [a FROM t", Dialect::SQLite, Syntax, "bracketed name"},
    {"UnterminatedDate", "SELECT * FROM t WHERE d = #2004/01/31", Dialect::SQLite, Syntax, "date literal"},
    {"InvalidDate", "SELECT * FROM t WHERE d = #2004/02/30#", Dialect::PostgreSQL, Syntax, "#2004/02/30#"},
    {"MissingCloseParenthesis", "SELECT * FROM t WHERE (a = 1", Dialect::SQLite, Syntax, "')'"},
    {"ExtraCloseParenthesis", "SELECT * FROM t WHERE a = 1)", Dialect::SQLite, Syntax, "')'"},
    {"MissingOperand", "SELECT * FROM t WHERE a = ", Dialect::SQLite, Syntax, "end of the statement"},
    {"MissingFromTable", "SELECT * FROM WHERE a = 1", Dialect::SQLite, Syntax, "'WHERE'"},
    {"InsertWithoutInto", "INSERT GLF010 VALUES (1)", Dialect::SQLite, Syntax, "INTO"},
    {"InsertWithoutValues", "INSERT INTO GLF010 (AcCode)", Dialect::PostgreSQL, Syntax, "VALUES or SELECT"},
    {"UpdateWithoutSet", "UPDATE GLF010 AcName = 'x'", Dialect::SQLite, Syntax, "SET"},
    {"DeleteWithoutFrom", "DELETE GLF010 WHERE a = 1", Dialect::SQLite, Syntax, "FROM"},
    {"UnknownCharacter", "SELECT a @ b FROM t", Dialect::SQLite, Syntax, "'@'"},
    {"FormReference", "SELECT * FROM t WHERE a = Forms!frm!ctl", Dialect::SQLite, Syntax, "'!'"},
    {"WrongArgumentCount", "SELECT Left(a) FROM t", Dialect::SQLite, Syntax, "Left"},
    {"StarOutsideCount", "SELECT Sum(*) FROM t", Dialect::SQLite, Syntax, "Count(*)"},
    {"UnknownTableInSet", "UPDATE GLF010 SET GLF030.AcName = 'x'", Dialect::SQLite, Syntax, "GLF030"},
    {"UnknownDeleteTarget", "DELETE GLF030.* FROM GLF010 WHERE a = 1", Dialect::PostgreSQL, Syntax, "GLF030"},
    {"TopWithoutNumber", "SELECT TOP x a FROM t", Dialect::SQLite, Syntax, "TOP"},
    {"IntoInSubquery", "SELECT * FROM t WHERE a IN (SELECT b INTO c FROM u)", Dialect::SQLite, Syntax, "'INTO'"},
    {"UnknownFunction", "SELECT Format(d, 'yyyy') FROM t", Dialect::SQLite, Unsupported, "Format"},
    {"ValOnSqlServer", "SELECT Val(a) FROM t", Dialect::SqlServer, Unsupported, "Val"},
    {"InStrCompareMode", "SELECT InStr(1, a, 'x', 1) FROM t", Dialect::SQLite, Unsupported, "InStr"},
    {"IntegerDivision", "SELECT a \\ 2 FROM t", Dialect::SQLite, Unsupported, "\\"},
    {"TopPercentOnSQLite", "SELECT TOP 10 PERCENT a FROM t", Dialect::SQLite, Unsupported, "PERCENT"},
    {"TopInsideUnion", "SELECT TOP 1 a FROM t UNION SELECT a FROM u", Dialect::PostgreSQL, Unsupported, "UNION"},
    {"UpdateOverLeftJoin", "UPDATE a LEFT JOIN b ON a.k = b.k SET a.x = 1", Dialect::SQLite, Unsupported, "LEFT"},
    {"DeleteOverRightJoin", "DELETE a.* FROM a RIGHT JOIN b ON a.k = b.k", Dialect::PostgreSQL, Unsupported,
     "RIGHT"},
    {"UpdateOfTwoTables", "UPDATE a INNER JOIN b ON a.k = b.k SET a.x = 1, b.y = 2", Dialect::SQLite, Unsupported,
     "two tables"},
    {"Crosstab", "TRANSFORM Sum(a) SELECT b FROM t GROUP BY b PIVOT c", Dialect::SQLite, Unsupported, "TRANSFORM"},
    {"ParameterDeclaration", "PARAMETERS p Text; SELECT * FROM t WHERE a = p", Dialect::PostgreSQL, Unsupported,
     "PARAMETERS"},
};

class TranslationError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TranslationError, NumberAndText)
{
    const ErrorCase& c = GetParam();
    // Translated with quiet left false and no child lookup.
    const Translation t = run(QString::fromUtf8(c.input), c.dialect);
    // When a row fails, the streamed sql shows what the translator produced instead of refusing.
    EXPECT_EQ(t.error.number, c.number) << "sql: " << t.sql.toStdString();
    EXPECT_TRUE(t.error.text.contains(QString::fromUtf8(c.mentions))) << t.error.text.toStdString();
    // The class must agree with the number: a Syntax number goes with ErrorClass::Syntax, and each
    // other row, all Unsupported, with ErrorClass::Unsupported.
    EXPECT_EQ(t.error.kind, c.number == Syntax ? dao::ErrorClass::Syntax : dao::ErrorClass::Unsupported);
    // The refusal carries the statement exactly as given, and the next check requires that no
    // partial translation is left in sql.
    EXPECT_EQ(t.error.sql, QString::fromUtf8(c.input));
    EXPECT_TRUE(t.sql.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Refused, TranslationError, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return caseName(info.param.name); });

// Three inputs 5000 deep: nested parentheses, a long & chain and a run of NOT. Each must come back
// as a Syntax refusal instead of overflowing the stack.
TEST(TranslationError, DeepNestingIsRefusedNotOverflowed)
{
    // 5000 opening and 5000 closing parentheses around a single 1.
    const QString deep = QStringLiteral("SELECT ") + QString(5000, QLatin1Char('(')) + QStringLiteral("1")
                         + QString(5000, QLatin1Char(')')) + QStringLiteral(" FROM t");
    EXPECT_EQ(run(deep, Dialect::SQLite).error.number, Syntax);

    QStringList terms;
    for (int i = 0; i < 5000; ++i)
        terms << QStringLiteral("a%1").arg(i);
    // 5000 terms a0 & a1 & ... a4999 give 4999 & operators with no parentheses at all, and this
    // chain must also be refused with Syntax.
    const Translation longChain = run(QStringLiteral("SELECT ") + terms.join(QLatin1String(" & ")), Dialect::SQLite);
    EXPECT_EQ(longChain.error.number, Syntax);

    // "NOT " repeated 5000 times before a = 1, here for the server dialect.
    const QString nots = QStringLiteral("SELECT * FROM t WHERE ") + QStringLiteral("NOT ").repeated(5000)
                         + QStringLiteral("a = 1");
    EXPECT_EQ(run(nots, Dialect::PostgreSQL).error.number, Syntax);
}

// The program's statements, cut short and scrambled: every outcome is a
// translation or a refusal with one of the two numbers.
const char* const kSeeds[] = {
    "SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, GLF010.AcCode FROM GLF010 WHERE "
    "(GLF010.AcType <> '0' OR GLF010.AcType <> '6') ORDER BY GLF010.AcCode;",
    "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;",
    "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '/x/Corvane/GLS.MDB';",
    "SELECT GLF610.* INTO GLF610 IN '/x/GLS.MDB' FROM GLF610;",
    "DELETE FROM GLF0201 WHERE GLF0201.VoucherNo NOT IN (SELECT GLF0301.VoucherNo FROM GLF0301);",
    "SELECT GLF020.VouDate FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) ON "
    "GLF020.VoucherNo = GLF030.VoucherNo WHERE Left(GLF010.AcSort,3) = '113' ORDER BY GLF020.VoucherNo;",
    "INSERT INTO GLF020 (VouDate, VoucherNo, ExchangeRate) VALUES (#2024/03/05 1:45:00 PM#, '**2024', 1);",
    "UPDATE GLSPAR SET xBegin='1',[Note]=\"x\" WHERE xForm LIKE '[!a]#*' AND IIf(IsNull(a), Nz(b, 0), -c Mod 2) > 1;",
    "DELETE GLF030.* FROM GLF030 INNER JOIN GLF010 ON GLF030.AcCode = GLF010.AcCode WHERE GLF010.AcAMT / 2 > 0",
};

// Every prefix of each seed and 300 randomly damaged copies of it are translated; a crash, or a
// refusal with a number other than the two allowed or with an empty text, fails the test.
TEST(TranslationError, DamagedStatementsNeverCrash)
{
    // A fixed seed damages the statements the same way on every run, so a failure can be
    // reproduced.
    QRandomGenerator random(20240305);
    // Fragments that open or close quotes, dates, brackets and groups, add keywords or separators,
    // or bring in characters beyond ASCII, each inserted at a random place.
    static const QString pieces[] = {
        QStringLiteral("("),  QStringLiteral(")"),   QStringLiteral("'"),      QStringLiteral("\""),
        QStringLiteral("#"),  QStringLiteral("["),   QStringLiteral("]"),      QStringLiteral(","),
        QStringLiteral("&"),  QStringLiteral(" IN "), QStringLiteral(" AND "), QStringLiteral(" SELECT "),
        QStringLiteral("*"),  QStringLiteral("."),   QStringLiteral(" JOIN "), QStringLiteral(";"),
        QStringLiteral("ÿ"),  QStringLiteral("現"),  QStringLiteral("?"),      QStringLiteral(" NOT "),
    };
    // Each statement is tried in all three dialects, each both quiet and not: six translations per
    // statement.
    const Dialect dialects[] = {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SqlServer};
    // Whatever table is asked about is given one child, named after it plus "_child", with k in
    // both column lists, so the child lookup always has something to return.
    auto children = [](const QString& table) {
        return QList<ChildRef>{ChildRef{table + QLatin1String("_child"), {QStringLiteral("k")}, {QStringLiteral("k")}}};
    };
    int translated = 0;
    int refused = 0;
    // ASSERT inside this lambda returns only from the lambda, so a bad refusal is recorded and the
    // loops go on with the next statement.
    auto check = [&](const QString& statement) {
        for (const Dialect d : dialects) {
            for (const bool quiet : {false, true}) {
                const Translation t = run(statement, d, quiet, children);
                // A translation needs nothing more than counting; a refusal must carry one of the
                // two numbers and a non-empty text.
                if (!t.error.isError()) {
                    ++translated;
                    continue;
                }
                ++refused;
                ASSERT_TRUE(t.error.number == Syntax || t.error.number == Unsupported)
                    << t.error.number << " for " << statement.toStdString();
                ASSERT_FALSE(t.error.text.isEmpty()) << statement.toStdString();
            }
        }
    };
    for (const char* seed : kSeeds) {
        const QString s = QString::fromUtf8(seed);
        // cut runs from 0, the empty statement, to the full length, so every prefix is tried once.
        for (int cut = 0; cut <= s.size(); ++cut)
            check(s.left(cut));
        // Each round starts again from the undamaged seed and applies 1 to 3 edits.
        for (int round = 0; round < 300; ++round) {
            QString damaged = s;
            // bounded(3) yields 0, 1 or 2, so edits is 1, 2 or 3.
            const int edits = 1 + int(random.bounded(3));
            for (int e = 0; e < edits; ++e) {
                // at ranges over 0 to size inclusive, so an insertion can also append at the end;
                // a removal there removes nothing.
                const int at = int(random.bounded(damaged.size() + 1));
                switch (random.bounded(3)) {
                case 0:
                    damaged.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
                    break;
                case 1:
                    // Removes 1 to 4 characters; QString::remove stops at the end of the string.
                    damaged.remove(at, 1 + int(random.bounded(4)));
                    break;
                default:
                    // One UTF-16 unit from 32 up to but not including 0x3000. This skips control
                    // characters and stays below the surrogate range, so no lone surrogate halves
                    // are produced.
                    damaged.insert(at, QChar(char16_t(random.bounded(32, 0x3000))));
                    break;
                }
            }
            check(damaged);
        }
    }
    // Both outcomes occur, so the loop really exercised the parser.
    EXPECT_GT(translated, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
