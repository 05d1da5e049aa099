// The quiet form: the statement as it stands (the database redoes it by rows
// when the engine refuses it), DELETE guarded, and the pieces for the redo.

#include "TranslateTestSupport.h"

using namespace sqltest;

namespace {

// GLF010 is referred to by GLF030 (AcCode) and by GLF050 (AcCode, SubCode ->
// AcCode, AcSub); GLF020 by GLF030 (VoucherNo); ORG refers to itself.
QList<ChildRef> children(const QString& table)
{
    // Tells which tables refer to the given one, matching names case-insensitively. In each
    // ChildRef the second list holds the child's columns and the third the parent's, paired by
    // position. So the GLF050 entry yields GLF050.AcCode = GLF010.AcCode AND GLF050.SubCode =
    // GLF010.AcSub in the expected guard.
    if (table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("GLF030"), {QStringLiteral("AcCode")}, {QStringLiteral("AcCode")}},
                ChildRef{QStringLiteral("GLF050"), {QStringLiteral("AcCode"), QStringLiteral("SubCode")},
                         {QStringLiteral("AcCode"), QStringLiteral("AcSub")}}};
    if (table.compare(QLatin1String("GLF020"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("GLF030"), {QStringLiteral("VoucherNo")}, {QStringLiteral("VoucherNo")}}};
    if (table.compare(QLatin1String("ORG"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("ORG"), {QStringLiteral("Parent")}, {QStringLiteral("Code")}}};
    // Any other table has no children, so a quiet DELETE on it stays unguarded, as
    // DeleteWithoutChildren expects.
    return {};
}

struct QuietCase {
    const char* name;
    const char* input;
    Dialect dialect;
    const char* expected;
};

// Worked cases: a quiet DELETE keeps its own WHERE in parentheses and adds one AND NOT EXISTS per
// child, so a row that a child row points at is not deleted. Without a WHERE the guard stands
// alone. The self-referring ORG names its inner copy child_rows to tell it apart from the outer
// ORG. An aliased target v is used in the guard by its alias. INSERT, UPDATE and SELECT gain no
// guard.
const QuietCase kQuiet[] = {
    {"InsertSQLite", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::SQLite,
     "INSERT INTO GLF010 (AcCode) VALUES ('1101')"},
    {"InsertSelectSQLite", "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN 'a.mdb'", Dialect::SQLite,
     "INSERT INTO GLF610 SELECT GLF610.* FROM ext1.GLF610 AS GLF610"},
    {"InsertPostgreSQL", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::PostgreSQL,
     "INSERT INTO glf010 (accode) VALUES ('1101')"},
    {"InsertSelectPostgreSQL", "INSERT INTO GLF06B SELECT AcCode, AcName FROM GLF010", Dialect::PostgreSQL,
     "INSERT INTO glf06b SELECT accode, acname FROM glf010"},
    {"InsertSqlServer", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::SqlServer,
     "INSERT INTO GLF010 (AcCode) VALUES ('1101')"},
    {"UpdateSQLite", "UPDATE GLF010 SET AcCode = '1199' WHERE AcCode = '1101'", Dialect::SQLite,
     "UPDATE GLF010 SET AcCode = '1199' WHERE AcCode = '1101'"},
    {"UpdateJoinSQLite", "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = "
     "GLF010.AcName", Dialect::SQLite,
     "UPDATE GLF06B SET AcName = GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = GLF06B.AcCode"},
    {"UpdatePostgreSQL", "UPDATE GLF010 SET AcCode = '1199' WHERE AcCode = '1101'", Dialect::PostgreSQL,
     "UPDATE glf010 SET accode = '1199' WHERE accode = '1101'"},
    {"DeleteWithWhereSQLite", "DELETE FROM GLF010 WHERE AcType = '1' OR AcType = '2'", Dialect::SQLite,
     "DELETE FROM GLF010 WHERE (AcType = '1' OR AcType = '2') AND NOT EXISTS (SELECT 1 FROM GLF030 WHERE "
     "GLF030.AcCode = GLF010.AcCode) AND NOT EXISTS (SELECT 1 FROM GLF050 WHERE GLF050.AcCode = GLF010.AcCode AND "
     "GLF050.SubCode = GLF010.AcSub)"},
    {"DeleteAllPostgreSQL", "DELETE * FROM GLF020", Dialect::PostgreSQL,
     "DELETE FROM glf020 WHERE NOT EXISTS (SELECT 1 FROM glf030 WHERE glf030.voucherno = glf020.voucherno)"},
    {"DeleteSqlServer", "DELETE FROM GLF020 WHERE VoucherNo = '1'", Dialect::SqlServer,
     "DELETE FROM GLF020 WHERE (VoucherNo = '1') AND NOT EXISTS (SELECT 1 FROM GLF030 WHERE GLF030.VoucherNo = "
     "GLF020.VoucherNo)"},
    {"DeleteThroughJoinSQLite",
     "DELETE GLF020.* FROM GLF020 INNER JOIN GLF021 ON GLF020.VoucherNo = GLF021.VoucherNo", Dialect::SQLite,
     "DELETE FROM GLF020 WHERE (EXISTS (SELECT 1 FROM GLF021 WHERE GLF020.VoucherNo = GLF021.VoucherNo)) AND NOT "
     "EXISTS (SELECT 1 FROM GLF030 WHERE GLF030.VoucherNo = GLF020.VoucherNo)"},
    {"DeleteAliasedTarget", "DELETE v.* FROM GLF020 AS v WHERE v.Belong = '2'", Dialect::PostgreSQL,
     "DELETE FROM glf020 AS v WHERE (v.belong = '2') AND NOT EXISTS (SELECT 1 FROM glf030 WHERE glf030.voucherno = "
     "v.voucherno)"},
    {"DeleteSelfReferring", "DELETE FROM ORG WHERE Code = 'x'", Dialect::SQLite,
     "DELETE FROM ORG WHERE (Code = 'x') AND NOT EXISTS (SELECT 1 FROM ORG AS child_rows WHERE child_rows.Parent = "
     "ORG.Code)"},
    {"DeleteWithoutChildren", "DELETE FROM GLSPAR WHERE xForm = 'a'", Dialect::SQLite,
     "DELETE FROM GLSPAR WHERE xForm = 'a'"},
    {"SelectUnchanged", "SELECT * FROM GLF010", Dialect::SQLite, "SELECT * FROM GLF010"},
};

class QuietTranslation : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietTranslation, Text)
{
    const QuietCase& c = GetParam();
    // Passing true asks for the quiet form, and children is given as the relation lookup that
    // builds each DELETE guard.
    EXPECT_EQ(sqlOrError(run(QString::fromUtf8(c.input), c.dialect, true, children)), QString::fromUtf8(c.expected));
}

// Each name must be unique across kQuiet, since gtest refuses duplicate parameter names.
INSTANTIATE_TEST_SUITE_P(Quiet, QuietTranslation, ::testing::ValuesIn(kQuiet),
                         [](const auto& info) { return caseName(info.param.name); });

// The two pieces for redoing a quiet UPDATE or DELETE by rows. rowIds selects the identity of each
// affected row. restricted is the statement cut off after "IN (", so the chosen ids and a closing
// parenthesis have to be appended to it.
struct PiecesCase {
    const char* name;
    const char* input;
    Dialect dialect;
    const char* rowIds;
    const char* restricted;
};

// Worked cases: SQLite identifies rows by rowid and PostgreSQL by ctid, cast to text when selected
// but compared raw in the restriction. DISTINCT keeps a row that is joined more than once from
// appearing twice. For the aliased join the ids come from the SET target b, listed first in the
// select's FROM, and the ON condition is merged with the WHERE. The DELETE restriction keeps its
// child guard. SQL Server gets neither piece.
const PiecesCase kPieces[] = {
    {"UpdateSQLite", "UPDATE GLF010 SET AcCode = 'y' & Mid(AcCode, 2) WHERE AcCode LIKE 'x*'", Dialect::SQLite,
     "SELECT DISTINCT GLF010.rowid FROM GLF010 WHERE AcCode LIKE 'x*'",
     "UPDATE GLF010 SET AcCode = jet_concat('y', jet_mid(AcCode, 2)) WHERE (AcCode LIKE 'x*') AND GLF010.rowid IN ("},
    {"UpdateAllPostgreSQL", "UPDATE GLF010 SET AcName = 'a'", Dialect::PostgreSQL,
     "SELECT DISTINCT CAST(glf010.ctid AS text) FROM glf010",
     "UPDATE glf010 SET acname = 'a' WHERE glf010.ctid IN ("},
    {"UpdateJoinAliased",
     "UPDATE GLF010 AS a INNER JOIN GLF06B AS b ON a.AcCode = b.AcCode SET b.AcName = a.AcName WHERE a.AcType = '1'",
     Dialect::SQLite,
     "SELECT DISTINCT b.rowid FROM GLF06B AS b, GLF010 AS a WHERE a.AcCode = b.AcCode AND (a.AcType = '1')",
     "UPDATE GLF06B AS b SET AcName = a.AcName FROM GLF010 AS a WHERE (a.AcCode = b.AcCode AND (a.AcType = '1')) "
     "AND b.rowid IN ("},
    {"DeleteGuarded", "DELETE FROM GLF020 WHERE VoucherNo = '1'", Dialect::PostgreSQL,
     "SELECT DISTINCT CAST(glf020.ctid AS text) FROM glf020 WHERE voucherno = '1'",
     "DELETE FROM glf020 WHERE ((voucherno = '1') AND NOT EXISTS (SELECT 1 FROM glf030 WHERE glf030.voucherno = "
     "glf020.voucherno)) AND glf020.ctid IN ("},
    {"SqlServerHasNone", "UPDATE GLF010 SET AcName = 'a'", Dialect::SqlServer, "", ""},
};

class QuietPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(QuietPieces, RowIdsAndRestriction)
{
    const PiecesCase& c = GetParam();
    const Translation t = run(QString::fromUtf8(c.input), c.dialect, true, children);
    // ASSERT stops the case on a refusal, so the pieces of a failed translation are never
    // compared.
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    EXPECT_EQ(t.rowIdSelect, QString::fromUtf8(c.rowIds));
    EXPECT_EQ(t.restrictedSql, QString::fromUtf8(c.restricted));
}

INSTANTIATE_TEST_SUITE_P(Quiet, QuietPieces, ::testing::ValuesIn(kPieces),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(QuietInsert, SelectGivesItsRowsAndHead)
{
    const Translation t = run(QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) SELECT AcCode, AcName FROM GLF010"),
                              Dialect::PostgreSQL, true);
    // For INSERT ... SELECT the quiet form splits off the target with its column list and the
    // SELECT that supplies the rows, each already translated for PostgreSQL.
    EXPECT_EQ(t.insertHead, QStringLiteral("INSERT INTO glf06b (accode, acname)"));
    EXPECT_EQ(t.rowSource, QStringLiteral("SELECT accode, acname FROM glf010"));
    const Translation loud = run(QStringLiteral("INSERT INTO GLF06B SELECT * FROM GLF010"), Dialect::SQLite, false);
    // Without the quiet flag, neither the row source nor the restricted statement is produced.
    EXPECT_TRUE(loud.rowSource.isEmpty() && loud.restrictedSql.isEmpty());
}

TEST(QuietDelete, WithoutRelationLookupKeepsTheStatement)
{
    // No relation lookup is passed here, so even in the quiet form the DELETE gets no guard.
    const Translation t = run(QStringLiteral("DELETE FROM GLF010 WHERE AcCode = '1'"), Dialect::SQLite, true);
    EXPECT_EQ(sqlOrError(t), QStringLiteral("DELETE FROM GLF010 WHERE AcCode = '1'"));
}

TEST(QuietDelete, LooksUpTheTableAsWritten)
{
    QStringList asked;
    run(QStringLiteral("DELETE GLF030.* FROM GLF010 INNER JOIN [GLF030] ON GLF010.AcCode = GLF030.AcCode"),
        Dialect::PostgreSQL, true, [&asked](const QString& table) {
            asked << table;
            return QList<ChildRef>{};
        });
    // The lookup is asked once, for the table named after DELETE rather than the first table in
    // FROM. It gets the name with its brackets gone but its case as written, even though the
    // output is for PostgreSQL.
    EXPECT_EQ(asked, QStringList{QStringLiteral("GLF030")});
}

TEST(QuietDelete, NotQuietIgnoresRelations)
{
    // Relations are consulted only in the quiet form; here children is passed, yet the DELETE
    // stays unguarded.
    const Translation t = run(QStringLiteral("DELETE FROM GLF010"), Dialect::SQLite, false, children);
    EXPECT_EQ(sqlOrError(t), QStringLiteral("DELETE FROM GLF010"));
}

}  // namespace
