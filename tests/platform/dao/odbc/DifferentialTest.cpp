// The same statements on the embedded engine and on the server, with the rows
// compared: the program's own statements, the cases where the engines used to
// differ, and statements generated over a small table of awkward values.

#include "../sql/ProgramStatements.h"
#include "Engines.h"
#include "ServerEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace testsupport;
using dao::ExecOption;

namespace {

const char* const kRows[] = {
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('1101', '現金', '1', 1000);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('1102', 'Petty Cash', '1', 2.5);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('1_03', 'O''Brien', '1', -7.5);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType) VALUES ('2101', '#[AB]*?', '2');",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('x1', '１２３', '1', 3);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('x2', 'ÿ😀', '1', 0);",
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcAMT) VALUES ('y1', 'abc', '2', 1000000);",
    "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/05#);",
    "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V2', #2024/02/29 10:30:00#);",
    "INSERT INTO GLF020 (VoucherNo) VALUES ('V3');",
    "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1101', 100, 0);",
    "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '002', 'y1', 0, 100);",
    "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', 'old');",
};

struct Side {
    QTemporaryDir dir;
    std::unique_ptr<dao::Database> db;
};

// What a statement gives on one engine: its rows, or for a change the rows
// of the table it wrote (undone afterwards), or that it failed.
QString outcome(dao::Database& db, const QString& statement)
{
    const QString verb = statement.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    if (verb == QLatin1String("SELECT") && !statement.contains(QLatin1String(" INTO "), Qt::CaseInsensitive)) {
        QString rows = rowsText(db, statement);
        if (rows.startsWith(QLatin1String("ERROR")))
            return QStringLiteral("error");
        if (!statement.contains(QLatin1String("ORDER BY"), Qt::CaseInsensitive)) {
            QStringList sorted = rows.split(QLatin1Char(';'));
            sorted.sort();
            rows = sorted.join(QLatin1Char(';'));
        }
        return rows;
    }
    dao::Transaction tx(db);
    dao::DbError e;
    QString result;
    if (!db.execute(statement, ExecOption::Quiet, &e)) {
        result = QStringLiteral("error");
    } else {
        result = QStringLiteral("%1 changed, %2 refused:").arg(db.recordsAffected()).arg(db.recordsRefused());
        for (const char* table : {"GLF010 ORDER BY AcCode", "GLF020 ORDER BY VoucherNo",
                                  "GLF030 ORDER BY VoucherNo, VouSEQ", "GLF06B ORDER BY AcCode"})
            result += QLatin1Char('/') + rowsText(db, QStringLiteral("SELECT * FROM %1;").arg(QLatin1String(table)));
    }
    tx.rollback();
    return result;
}

class Differential : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!engineAvailable(Engine::PostgreSQL))
            return;
        for (const Engine e : {Engine::SQLite, Engine::PostgreSQL}) {
            auto& side = e == Engine::SQLite ? s_lite : s_server;
            side = std::make_unique<Side>();
            side->db = makeDatabase(e, QStringLiteral("GLS"), side->dir);
            if (!side->db)
                return;
            for (const char* s : kRows) {
                dao::DbError err;
                if (!side->db->execute(QString::fromUtf8(s), ExecOption::FailOnError, &err))
                    ADD_FAILURE() << s << ": " << err.text.toStdString();
            }
        }
    }
    static void TearDownTestSuite()
    {
        s_lite.reset();
        s_server.reset();
        dropServerDatabases();
    }
    void SetUp() override
    {
        if (!engineAvailable(Engine::PostgreSQL))
            GTEST_SKIP() << "server not configured (VOZ_PG_* unset)";
        ASSERT_TRUE(s_lite && s_lite->db && s_server && s_server->db);
    }

    // Both outcomes, compared; the one for the record when they agree.
    QString same(const QString& statement)
    {
        const QString lite = outcome(*s_lite->db, statement);
        const QString server = outcome(*s_server->db, statement);
        EXPECT_EQ(lite.toStdString(), server.toStdString()) << statement.toStdString();
        return lite;
    }

    static inline std::unique_ptr<Side> s_lite;
    static inline std::unique_ptr<Side> s_server;
};

TEST_F(Differential, TheProgramsStatements)
{
    int ran = 0;
    for (const auto& c : sqltest::kStatements) {
        const QString sql = QString::fromUtf8(c.input);
        // Statements on other database files are the copy tests' business;
        // structure statements go to the engine as written.
        if (sql.contains(QLatin1String(" IN '")) || sql.startsWith(QLatin1String("CREATE"))
            || sql.startsWith(QLatin1String("DROP")) || sql.startsWith(QLatin1String("ALTER")))
            continue;
        if (same(sql) != QLatin1String("error"))
            ++ran;
    }
    EXPECT_GT(ran, 10) << "most of the program's statements run";
}

struct Agreed {
    const char* statement;
    const char* rows;
};

TEST_F(Differential, WhereTheEnginesUsedToDiffer)
{
    const Agreed cases[] = {
        // A pattern from a column or an expression keeps its wildcards.
        {"SELECT AcCode FROM GLF010 WHERE '2#[AB]x' Like '*' & AcCode & '*' ORDER BY AcCode;", ""},
        {"SELECT AcCode FROM GLF010 WHERE '#A' Like AcName ORDER BY AcCode;", ""},
        {"SELECT AcCode FROM GLF010 WHERE 'xBz' Like 'x' & '[AB]' & '*' ORDER BY AcCode;",
         "1101;1102;1_03;2101;x1;x2;y1"},
        {"SELECT AcCode FROM GLF010 WHERE AcCode Like '1' & '_' & '*' ORDER BY AcCode;", "1_03"},
        {"SELECT AcCode FROM GLF010 WHERE AcCode Like '#' & '#*' ORDER BY AcCode;", "1101;1102;2101"},
        // '#' is an ASCII digit.
        {"SELECT AcCode FROM GLF010 WHERE AcName Like '#*' ORDER BY AcCode;", ""},
        {"SELECT AcCode FROM GLF010 WHERE AcName Like '[#]*' ORDER BY AcCode;", "2101"},
        // Without regard to case; Mod and CInt round half to even.
        {"SELECT InStr(AcName, 'B'), InStr(2, AcName, 'C') FROM GLF010 WHERE AcCode = 'y1';", "2|3"},
        {"SELECT AcAMT Mod 3, CInt(AcAMT), CLng(2.5), CInt(3.5) FROM GLF010 WHERE AcCode = '1102';", "2|2|2|4"},
        {"SELECT -7.5 Mod 2, 7 Mod -3 FROM GLF010 WHERE AcCode = '1101';", "0|1"},
        // Nz of a number is 0, of a text "".
        {"SELECT AcCode, Nz(AcAMT), Nz(AcName) & '.' FROM GLF010 WHERE AcCode = '2101';", "2101|0|#[AB]*?."},
        // '+' of two texts joins them; Null spreads.
        {"SELECT AcCode + AcName, AcCode + AcType FROM GLF010 WHERE AcCode = 'y1';", "y1abc|y12"},
        {"SELECT AcName + AcType FROM GLF010 WHERE AcCode = '2101';", "#[AB]*?2"},
        // A date as text is the program's short form.
        {"SELECT VoucherNo & VouDate, CStr(VouDate) FROM GLF020 ORDER BY VoucherNo;",
         "V12024/01/05|2024/01/05;V22024/02/29 10:30:00|2024/02/29 10:30:00;V3|~"},
        {"SELECT Val(AcName), Val(' 1 2.5x'), Val('-.5'), Val(AcCode) FROM GLF010 WHERE AcCode = '1_03';", "0|12.5|-0.5|1"},
        {"SELECT Val(AcName) FROM GLF010 WHERE AcCode = 'x1';", "0"},
        // Numbers and dates meet text functions and LIKE as the program shows them.
        {"SELECT Left(VouDate, 7), Len(VouDate), VouDate Like '*/02/*' FROM GLF020 WHERE VoucherNo = 'V2';",
         "2024/02|19|1"},
        {"SELECT Left(AcAMT, 3), UCase(AcAMT), AcAMT Like '2.5', InStr(AcAMT, '.') FROM GLF010 WHERE AcCode = '1102';",
         "2.5|2.5|1|2"},
        {"SELECT AcCode FROM GLF010 WHERE AcAMT Like '1000*' ORDER BY AcCode;", "1101;y1"},
        // Case beyond ASCII, and Nulls first in an ascending sort, last in a descending one.
        {"SELECT AcCode, UCase(AcName), InStr(AcName, 'Ÿ') FROM GLF010 WHERE AcName Like 'Ÿ*';", "x2|Ÿ😀|1"},
        {"SELECT VoucherNo FROM GLF020 ORDER BY VouDate;", "V3;V1;V2"},
        {"SELECT VoucherNo FROM GLF020 ORDER BY VouDate DESC;", "V2;V1;V3"},
        // Counted by characters, an emoji is one.
        {"SELECT Len(AcName), AcName Like '??', AcName Like 'ÿ?' FROM GLF010 WHERE AcCode = 'x2';", "2|1|1"},
    };
    for (const Agreed& c : cases)
        EXPECT_EQ(same(QString::fromUtf8(c.statement)).toStdString(), c.rows) << c.statement;
}

TEST_F(Differential, QuietChangesOfManyRows)
{
    const Agreed cases[] = {
        {"UPDATE GLF010 SET AcCode = 'y' & Mid(AcCode, 2) WHERE AcCode Like 'x*';", ""},
        {"DELETE FROM GLF010 WHERE AcCode >= '1' AND AcCode <= 'z';", ""},
        {"INSERT INTO GLF06B (AcCode, AcName) SELECT IIf(AcType = '2', Null, AcCode), AcName FROM GLF010;", ""},
        {"UPDATE GLF030 SET AcCode = 'zz' WHERE VouSEQ = '001';", ""},
    };
    for (const Agreed& c : cases) {
        const QString result = same(QString::fromUtf8(c.statement));
        EXPECT_TRUE(result.contains(QLatin1String("refused"))) << c.statement << ": " << result.toStdString();
    }
}

// Expressions over the chart's columns, built from the pieces the program's
// statements use, with values that hurt: quotes, wildcards, CJK, U+00FF.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    QString statement()
    {
        return QStringLiteral("SELECT AcCode, %1, %2 FROM GLF010 WHERE %3 ORDER BY AcCode;")
            .arg(text(2), number(2), condition(2));
    }

private:
    QString pick(const QStringList& from) { return from.at(int(rng_() % unsigned(from.size()))); }
    QString literal()
    {
        return pick({"'a'", "'A'", "'_'", "'1'", "'現金'", "'ÿ'", "''", "'O''B'", "'#'", "'*'", "'x'", "' x '"});
    }
    QString text(int depth)
    {
        if (depth == 0)
            return pick({"AcCode", "AcName", "AcType", literal()});
        const QString a = text(depth - 1);
        switch (rng_() % 10) {
        case 0: return QStringLiteral("Left(%1, %2)").arg(a).arg(rng_() % 4);
        case 1: return QStringLiteral("Right(%1, %2)").arg(a).arg(rng_() % 4);
        case 2: return QStringLiteral("Mid(%1, %2, %3)").arg(a).arg(1 + rng_() % 3).arg(rng_() % 4);
        case 3: return QStringLiteral("Trim(%1)").arg(a);
        case 4: return QStringLiteral("%1 & %2").arg(a, text(depth - 1));
        case 5: return QStringLiteral("Nz(%1, 'n')").arg(a);
        case 6: return QStringLiteral("IIf(%1, %2, %3)").arg(condition(depth - 1), a, text(depth - 1));
        case 7: return QStringLiteral("CStr(%1)").arg(number(depth - 1));
        case 8: return QStringLiteral("(%1 + %2)").arg(a, text(depth - 1));
        default: return a;
        }
    }
    QString number(int depth)
    {
        if (depth == 0)
            return pick({"AcAMT", "Nz(AcAMT)", "2", "-3", "2.5", "Len(AcName)"});
        const QString a = number(depth - 1);
        switch (rng_() % 8) {
        case 0: return QStringLiteral("(%1 + %2)").arg(a, number(depth - 1));
        case 1: return QStringLiteral("(%1 - %2)").arg(a, number(depth - 1));
        case 2: return QStringLiteral("(%1 * %2)").arg(a, number(depth - 1));
        case 3: return QStringLiteral("(%1 Mod 4)").arg(a);
        case 4: return QStringLiteral("CInt(%1)").arg(a);
        case 5: return QStringLiteral("InStr(%1, %2)").arg(text(depth - 1), literal());
        case 6: return QStringLiteral("Len(%1)").arg(text(depth - 1));
        default: return QStringLiteral("Val(%1)").arg(text(depth - 1));
        }
    }
    QString pattern()
    {
        QString p;
        const int n = 1 + int(rng_() % 4);
        for (int i = 0; i < n; ++i)
            p += pick({"*", "?", "#", "[a-c]", "[!1]", "1", "_", "x", "A", "%", "現", "ÿ", "''"});
        return QLatin1Char('\'') + p + QLatin1Char('\'');
    }
    QString condition(int depth)
    {
        switch (rng_() % (depth > 0 ? 8 : 5)) {
        case 0: return QStringLiteral("%1 Like %2").arg(text(0), pattern());
        case 1: return QStringLiteral("%1 Like '*' & %2 & '*'").arg(text(0), text(0));
        case 2: return QStringLiteral("%1 = %2").arg(text(0), literal());
        case 3: return QStringLiteral("%1 > %2").arg(number(0), number(0));
        case 4: return QStringLiteral("%1 Is Null").arg(text(0));
        case 5: return QStringLiteral("(%1 AND %2)").arg(condition(depth - 1), condition(depth - 1));
        case 6: return QStringLiteral("(%1 OR %2)").arg(condition(depth - 1), condition(depth - 1));
        default: return QStringLiteral("NOT %1").arg(condition(depth - 1));
        }
    }

    std::mt19937 rng_;
};

TEST_F(Differential, GeneratedStatements)
{
    Generator g(1213);
    int answered = 0;
    for (int i = 0; i < 300; ++i) {
        if (same(g.statement()) != QLatin1String("error"))
            ++answered;
        if (HasFailure())
            break;
    }
    EXPECT_GT(answered, 200) << "most generated statements run on both";
}

}  // namespace
