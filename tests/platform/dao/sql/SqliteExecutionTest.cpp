// The embedded engine's translations run on an in-memory database with the
// backend's jet_* functions and LIKE: the text must be valid there, and the
// rewrites (text '+', '/', Mod, joins in UPDATE and DELETE, the quiet forms,
// attached files) must do what the program's statement does.

#include "ProgramStatements.h"
#include "TranslateTestSupport.h"

#include "dao/sqlite/JetFunctions.h"

#include <sqlite3.h>

using namespace sqltest;

namespace {

// Every table that a kStatements entry names is created here. ProgramStatementOnSqlite prepares
// each translation against this schema, and preparing fails on an unknown table or column.
const char* const kSchema[] = {
    "CREATE TABLE GLF010 (AcCode TEXT PRIMARY KEY, AcName TEXT, AcType TEXT, AcDC TEXT, AcSort TEXT, AcAMT REAL)",
    "CREATE TABLE GLF06B (AcCode TEXT PRIMARY KEY, AcName TEXT)",
    "CREATE TABLE GLF610 (AcSort TEXT PRIMARY KEY, SortName TEXT)",
    "CREATE TABLE GLF020 (VoucherNo TEXT PRIMARY KEY, VouDate TEXT, VouKind TEXT, PrintMark TEXT, Belong TEXT, "
    "CreateDate TEXT, AllotUnifyNo TEXT, SysNote TEXT, CreatePeople TEXT, xCurrency TEXT, ExchangeRate REAL, "
    "RateDate TEXT)",
    "CREATE TABLE GLF030 (VoucherNo TEXT, VouSEQ TEXT, AcCode TEXT, Debit REAL, Credit REAL, "
    "PRIMARY KEY (VoucherNo, VouSEQ))",
    "CREATE TABLE GLF0201 (VoucherNo TEXT)",
    "CREATE TABLE GLF0301 (VoucherNo TEXT, AcCode TEXT)",
    "CREATE TABLE GLSPAR (xForm TEXT, Frame TEXT, Label TEXT, xBegin TEXT, xEnd TEXT, Note TEXT)",
    "CREATE TABLE ICF240 (BillNo TEXT, BillCode TEXT, BillDate TEXT, InvoiceDate TEXT, TaxType TEXT, Belong TEXT, "
    "CreateDate TEXT, CreatePeople TEXT, ExchangeRate REAL, SysNote TEXT)",
    "CREATE TABLE xVersion (xVersion TEXT)",
    "CREATE TABLE \"My Table\" (\"Desc\" TEXT, \"Key\" INTEGER)",
    "CREATE TABLE \"Order\" (\"Group\" TEXT, \"Key\" INTEGER)",
};

// Four GLF010 rows, the count SchemaAndChartLoad checks. '1199!' has a null AcName, and GLF06B
// '9999' matches no account. The two GLF030 lines refer to accounts 1101 and 2101, which is what
// makes the quiet DELETE keep those two.
const char* const kChart[] = {
    "INSERT INTO GLF010 VALUES ('1101', '現金', '1', 'D', '1111', 1000)",
    "INSERT INTO GLF010 VALUES ('1102', 'Petty Cash', '1', 'D', '1112', 0)",
    "INSERT INTO GLF010 VALUES ('2101', '短期借款', '1', 'C', '2101', -200)",
    "INSERT INTO GLF010 VALUES ('1199!', NULL, '1', 'D', '1111', 0)",
    "INSERT INTO GLF06B VALUES ('1102', 'old name')",
    "INSERT INTO GLF06B VALUES ('9999', 'no account')",
    "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', '2024-03-05')",
    "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V2', '2024-03-06')",
    "INSERT INTO GLF030 VALUES ('V1', '001', '1101', 100, 0)",
    "INSERT INTO GLF030 VALUES ('V1', '002', '2101', 0, 100)",
    "INSERT INTO xVersion VALUES ('1.0')",
};

// Each instance is a fresh in-memory database with schema and chart loaded, so tests share no
// state and each starts from the same rows.
class SqliteDb {
public:
    SqliteDb()
    {
        sqlite3_open(":memory:", &db_);
        // The jet_* functions are registered before anything runs, since the SQLite translations
        // call them and a statement naming an unregistered function cannot be prepared.
        dao::sqlite::registerJetFunctions(db_);
        for (const char* s : kSchema)
            exec(QString::fromUtf8(s));
        for (const char* s : kChart)
            exec(QString::fromUtf8(s));
    }
    ~SqliteDb() { sqlite3_close(db_); }

    // Runs native SQL; returns the error text, empty on success.
    QString exec(const QString& sql)
    {
        char* message = nullptr;
        // sqlite3_exec runs every semicolon-separated statement in the text in turn and, with no
        // callback, discards any rows. CopyFromAttachedFile relies on this to pass two statements
        // at once.
        sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message);
        const QString text = message ? QString::fromUtf8(message) : QString();
        // sqlite3_free accepts a null pointer, so it is called whether or not an error message
        // came back.
        sqlite3_free(message);
        return text;
    }

    // Compiles without executing, so no data changes. It reports syntax errors and unknown tables,
    // columns or functions, and returns an empty string when the statement prepares.
    QString prepareError(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr);
        sqlite3_finalize(st);
        // When preparation fails st stays null, and finalizing a null statement leaves the
        // connection's error message in place to be read here.
        return rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db_));
    }

    // Rows as "a|b;c|d", Null as "~".
    QString rows(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db_));
        QStringList out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                // Values come back through SQLite's text conversion, so REAL columns read as
                // "100.0" or "-199.0" and a null reads as "~", which keeps it apart from an empty
                // string.
                row << (text ? QString::fromUtf8(text) : QStringLiteral("~"));
            }
            out << row.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        return out.join(QLatin1Char(';'));
    }

    // Translates a statement of the program and runs it, attaching each file
    // named as an empty in-memory database.
    QString run(const QString& statement, bool quiet = false)
    {
        // The free function is named with sqltest:: because inside this class an unqualified run
        // would find this member instead.
        const Translation t = sqltest::run(statement, Dialect::SQLite, quiet, children);
        if (t.error.isError())
            return QStringLiteral("refused: ") + t.error.text;
        for (const auto& file : t.attach)
            exec(QStringLiteral("ATTACH DATABASE ':memory:' AS ") + file.alias);
        return exec(t.sql);
    }

    // Only GLF010 has a child here: GLF030, through AcCode. QuietDeleteKeepsReferencedRows depends
    // on this relation.
    static QList<ChildRef> children(const QString& table)
    {
        if (table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0)
            return {ChildRef{QStringLiteral("GLF030"), {QStringLiteral("AcCode")}, {QStringLiteral("AcCode")}}};
        return {};
    }

private:
    sqlite3* db_ = nullptr;
};

TEST(SqliteExecution, SchemaAndChartLoad)
{
    SqliteDb db;
    EXPECT_EQ(db.rows(QStringLiteral("SELECT count(*) FROM GLF010")), QStringLiteral("4"));
}

class ProgramStatementOnSqlite : public ::testing::TestWithParam<StatementCase> {};

TEST_P(ProgramStatementOnSqlite, Prepares)
{
    SqliteDb db;
    const Translation t = run(QString::fromUtf8(GetParam().input), Dialect::SQLite);
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    // Only preparation is checked: the statement is compiled on a fresh database but never run.
    EXPECT_EQ(db.prepareError(t.sql), QString()) << t.sql.toStdString();
}

INSTANTIATE_TEST_SUITE_P(ProgramStatements, ProgramStatementOnSqlite, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return caseName(info.param.name); });

// The statement is translated for SQLite and run on a fresh database holding the chart. check is
// read back through rows(), so expected uses its a|b;c|d and ~ format.
struct EffectCase {
    const char* name;
    const char* statement;   // the program's dialect, run after the chart is loaded
    bool quiet;
    const char* check;       // native SQLite
    const char* expected;
};

// Worked cases: padding '1101' with eleven spaces and keeping eleven characters leaves seven
// spaces before 現金. & treats a null as empty, while text + yields null. 5 / 2 gives 2.5, and 7 Mod
// 2 * 3 gives 1 because the multiplication is done first (7 Mod 6). '*cash*' matches 'Petty Cash'
// regardless of case and '21#[0-9]' matches 2101. #3/5/2024# is read month first and equals V1's
// stored '2024-03-05'.
const EffectCase kEffects[] = {
    {"PaddedCodeAndName",
     "SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName AS dbcFile INTO Listing FROM GLF010 "
     "WHERE GLF010.AcCode = '1101'",
     false, "SELECT dbcFile FROM Listing", "1101       現金"},
    {"ConcatTreatsNullAsEmpty",
     "SELECT GLF010.AcCode & GLF010.AcName AS x INTO Listing FROM GLF010 WHERE GLF010.AcCode = '1199!'", false,
     "SELECT x FROM Listing", "1199!"},
    {"TextPlusPropagatesNull",
     "SELECT 'a' + GLF010.AcName AS x, 'a' + GLF010.AcCode AS y INTO Listing FROM GLF010 WHERE AcCode = '1199!'",
     false, "SELECT x, y FROM Listing", "~|a1199!"},
    {"NumericPlusAdds", "SELECT AcAMT + 1 AS x INTO Listing FROM GLF010 WHERE AcCode = '2101'", false,
     "SELECT x FROM Listing", "-199.0"},
    {"DivisionKeepsFraction", "SELECT 5 / 2 AS x, 7 Mod 2 * 3 AS y INTO Listing FROM xVersion UNION SELECT 1, 2",
     false, "SELECT x, y FROM Listing ORDER BY x", "1|2;2.5|1"},
    {"IIfIsNullNz",
     "SELECT IIf(IsNull(AcName), 'none', AcName) AS x, Nz(AcName, '-') AS y INTO Listing FROM GLF010 "
     "WHERE AcCode IN ('1101', '1199!')",
     false, "SELECT x, y FROM Listing ORDER BY x", "none|-;現金|現金"},
    {"LikeWithDesktopWildcards",
     "DELETE FROM GLF010 WHERE AcName LIKE '*cash*' OR AcCode LIKE '21#[0-9]'", false,
     "SELECT AcCode FROM GLF010 ORDER BY AcCode", "1101;1199!"},
    {"DateLiteralMatchesStoredDate", "DELETE FROM GLF020 WHERE VouDate = #3/5/2024#", false,
     "SELECT VoucherNo FROM GLF020", "V2"},
    {"UpdateThroughJoinChangesTargetOnly",
     "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;", false,
     "SELECT AcCode, AcName FROM GLF06B ORDER BY AcCode", "1102|Petty Cash;9999|no account"},
    {"UpdateThroughJoinWithWhere",
     "UPDATE GLF010 AS a INNER JOIN GLF030 AS b ON a.AcCode = b.AcCode SET a.AcAMT = b.Debit WHERE b.Debit > 0 OR "
     "a.AcCode = '2101'",
     false, "SELECT AcCode, AcAMT FROM GLF010 ORDER BY AcCode", "1101|100.0;1102|0.0;1199!|0.0;2101|0.0"},
    {"DeleteThroughJoin",
     "DELETE GLF030.* FROM GLF030 INNER JOIN GLF010 ON GLF030.AcCode = GLF010.AcCode WHERE GLF010.AcDC = 'C'", false,
     "SELECT VouSEQ FROM GLF030", "001"},
    {"DeleteWithIsNull",
     "DELETE FROM GLF010 WHERE Right(GLF010.AcCode,1) = '!' AND (IsNull(GLF010.AcName) OR GLF010.AcName = '')",
     false, "SELECT count(*) FROM GLF010", "3"},
    {"QuietDeleteKeepsReferencedRows", "DELETE * FROM GLF010 WHERE AcType = '1'", true,
     "SELECT AcCode FROM GLF010 ORDER BY AcCode", "1101;2101"},
    {"QualifiedSetTarget",
     "UPDATE GLF010 SET GLF010.AcDC = 'C' WHERE Left(GLF010.AcCode,1) = '2' OR Left(GLF010.AcCode,4) = '1102';",
     false, "SELECT AcCode FROM GLF010 WHERE AcDC = 'C' ORDER BY AcCode", "1102;2101"},
    {"SelectIntoAttachedFile", "SELECT GLF610.* INTO GLF610 IN '/x/GLS.MDB' FROM GLF610;", false,
     "SELECT count(*) FROM ext1.sqlite_master WHERE name = 'GLF610'", "1"},
};

class StatementEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(StatementEffect, OnData)
{
    const EffectCase& c = GetParam();
    SqliteDb db;
    // ASSERT stops the case when the statement is refused or fails, since the check would
    // otherwise read unchanged rows.
    ASSERT_EQ(db.run(QString::fromUtf8(c.statement), c.quiet), QString());
    EXPECT_EQ(db.rows(QString::fromUtf8(c.check)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Effects, StatementEffect, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(SqliteExecution, CopyFromAttachedFile)
{
    SqliteDb db;
    // ext1 is attached and filled by hand here, whereas run() attaches only empty databases, so
    // the copy has rows to read.
    ASSERT_EQ(db.exec(QStringLiteral("ATTACH DATABASE ':memory:' AS ext1")), QString());
    ASSERT_EQ(db.exec(QStringLiteral("CREATE TABLE ext1.GLF610 (AcSort TEXT, SortName TEXT);"
                                     "INSERT INTO ext1.GLF610 VALUES ('11', 'Assets'), ('21', 'Debts')")),
              QString());
    const Translation t =
        run(QStringLiteral("INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '/x/Corvane/GLS.MDB';"), Dialect::SQLite);
    // The translation must pick ext1 as the alias for its single file, or its text would not reach
    // the table prepared above.
    ASSERT_EQ(t.attach.size(), 1);
    ASSERT_EQ(t.attach.front().alias, QStringLiteral("ext1"));
    // Executed directly rather than through SqliteDb::run, which would try to attach ext1 a second
    // time.
    ASSERT_EQ(db.exec(t.sql), QString());
    EXPECT_EQ(db.rows(QStringLiteral("SELECT AcSort, SortName FROM GLF610 ORDER BY AcSort")),
              QStringLiteral("11|Assets;21|Debts"));
}

}  // namespace
