// What a translation tells the database besides the text: the kind of
// statement, the tables, the files to attach and the copies across files.

#include "TranslateTestSupport.h"

using namespace sqltest;

namespace {

// Expected shape: the kind, the target table, empty when there is none, and the source tables as
// named in the statement.
struct ShapeCase {
    const char* name;
    const char* input;
    StatementKind kind;
    const char* target;
    const char* sources;   // comma-separated, as written
};

// Sources are the tables of the outer FROM in the order written, with nested joins flattened left
// to right, brackets removed and aliases resolved; subquery tables are not sources. SELECT INTO
// and INSERT ... SELECT report both target and sources, while INSERT VALUES, UPDATE and DELETE
// report only a target. An UPDATE over a join targets the table qualifying the SET column
// (GLF06B), the first joined table when SET is unqualified (GLF010), and alias b resolves to
// GLF030. ALTER TABLE is Other with neither.
const ShapeCase kShapes[] = {
    {"Select", "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode ='1101'", StatementKind::Select, "", "GLF010"},
    {"SelectNestedJoins",
     "SELECT * FROM GLF020 INNER JOIN (GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode) ON "
     "GLF020.VoucherNo = GLF030.VoucherNo",
     StatementKind::Select, "", "GLF020,GLF010,GLF030"},
    {"SelectBracketedAndAliased", "SELECT x.* FROM [My Table] AS x", StatementKind::Select, "", "My Table"},
    {"SelectSubqueryTablesAreNotSources", "SELECT * FROM GLF010 WHERE AcCode IN (SELECT AcCode FROM GLF030)",
     StatementKind::Select, "", "GLF010"},
    {"SelectInto", "SELECT GLF610.* INTO GLF610 IN '/x/GLS.MDB' FROM GLF610;", StatementKind::SelectInto, "GLF610",
     "GLF610"},
    {"InsertValues", "INSERT INTO GLF020 (VouDate) VALUES (#2024/03/05#)", StatementKind::Insert, "GLF020", ""},
    {"InsertSelect", "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '/x/Corvane/GLS.MDB';",
     StatementKind::Insert, "GLF610", "GLF610"},
    {"UpdateTargetFromSet",
     "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = GLF010.AcName;",
     StatementKind::Update, "GLF06B", ""},
    {"UpdateTargetUnqualified",
     "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET AcName = 'x'", StatementKind::Update,
     "GLF010", ""},
    {"UpdateTargetByAlias", "UPDATE GLF010 AS a INNER JOIN GLF030 AS b ON a.AcCode = b.AcCode SET b.Debit = 0",
     StatementKind::Update, "GLF030", ""},
    {"DeleteStar", "DELETE * FROM GLSPAR WHERE GLSPAR.xForm ='frmVOZ010S';", StatementKind::Delete, "GLSPAR", ""},
    {"DeleteNamedTarget", "DELETE GLF030.* FROM GLF010 INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode",
     StatementKind::Delete, "GLF030", ""},
    {"Other", "ALTER TABLE GLF010 ADD COLUMN x TEXT(5)", StatementKind::Other, "", ""},
};

// Each shape is run for SQLite and PostgreSQL, so the reported tables must not depend on the
// dialect.
class StatementShape : public ::testing::TestWithParam<std::tuple<ShapeCase, Dialect>> {};

TEST_P(StatementShape, KindAndTables)
{
    const auto& [c, dialect] = GetParam();
    const Translation t = run(QString::fromUtf8(c.input), dialect);
    // ASSERT stops here on a refusal, so kind and tables are never compared for a failed
    // translation.
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.targetTable, QString::fromUtf8(c.target));
    // Joining with commas makes order and repeats part of the comparison.
    EXPECT_EQ(t.sourceTables.join(QLatin1Char(',')), QString::fromUtf8(c.sources));
}

// Combine gives 13 shapes × 2 dialects = 26 tests; the suffix keeps each name unique, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Statements, StatementShape,
                         ::testing::Combine(::testing::ValuesIn(kShapes),
                                            ::testing::Values(Dialect::SQLite, Dialect::PostgreSQL)),
                         [](const auto& info) {
                             return caseName(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == Dialect::SQLite ? "_SQLite" : "_PostgreSQL");
                         });

// A Select whose rows come in the order of one column, ascending, names that
// column and gives itself without the order, so that its rows can be read a
// range of that column at a time; any other shape names none.
struct OrderCase {
    const char* name;
    const char* input;
    const char* column;      // empty: none
    const char* unordered;   // in the embedded dialect
};

// Only a single ascending column, written with ASC or without, and with no TOP, DISTINCT, GROUP BY
// or UNION, names an order column. The column is the bare name without its table. unordered is the
// statement without ORDER BY and semicolon, with spacing normalised, e.g. "='1101'" becomes "=
// '1101'".
const OrderCase kOrders[] = {
    {"ScreensSet", "SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", "AcCode", "SELECT GLF010.* FROM GLF010"},
    {"WithWhere", "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode ='1101' ORDER BY GLF010.AcCode ASC;", "AcCode",
     "SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode = '1101'"},
    {"Descending", "SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode DESC;", "", ""},
    {"TwoColumns", "SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcType, GLF010.AcCode;", "", ""},
    {"AnExpression", "SELECT GLF010.* FROM GLF010 ORDER BY Left(GLF010.AcCode, 2);", "", ""},
    {"Top", "SELECT TOP 5 GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", "", ""},
    {"Distinct", "SELECT DISTINCT GLF010.AcType FROM GLF010 ORDER BY GLF010.AcType;", "", ""},
    {"Grouped", "SELECT GLF010.AcType, Count(*) FROM GLF010 GROUP BY GLF010.AcType ORDER BY GLF010.AcType;", "", ""},
    {"Union", "SELECT AcCode FROM GLF010 UNION SELECT AcCode FROM GLF030 ORDER BY AcCode;", "", ""},
    {"Unordered", "SELECT GLF010.* FROM GLF010;", "", ""},
};

class OrderedSelect : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderedSelect, NamesItsOneOrderColumn)
{
    const OrderCase& c = GetParam();
    // Both dialects are checked inside the one test; the exact unordered text is compared only for
    // SQLite.
    for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
        const Translation t = run(QString::fromUtf8(c.input), d);
        ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
        EXPECT_EQ(t.orderColumn, QString::fromUtf8(c.column));
        // orderColumn and unorderedSql are set together or both left empty, in each dialect.
        EXPECT_EQ(t.unorderedSql.isEmpty(), t.orderColumn.isEmpty());
        if (d == Dialect::SQLite)
            EXPECT_EQ(t.unorderedSql, QString::fromUtf8(c.unordered));
    }
}

INSTANTIATE_TEST_SUITE_P(Selects, OrderedSelect, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return caseName(info.param.name); });

// SQLite reaches other files by attaching them; the statement names them by
// schema and keeps the table's own name as alias so qualified columns work.
struct AttachCase {
    const char* name;
    const char* input;
    const char* sql;
    const char* files;   // alias=path, comma-separated
};

// Each distinct path gets the next extN alias in first-seen order, counting INTO before FROM and
// inside subqueries: one.mdb used twice is ext1 both times, three.mdb in the subquery is ext3,
// new.mdb after INTO is ext1 and old.mdb ext2. A source table from a file gets its own name as
// alias unless it has one (A AS x stays x); an INTO target gets none. SELECT INTO a file becomes
// CREATE TABLE extN.name AS SELECT. A value list after IN is not a file.
const AttachCase kAttach[] = {
    {"InsertFromFile", "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '/x/Corvane/GLS.MDB';",
     "INSERT INTO GLF610 SELECT GLF610.* FROM ext1.GLF610 AS GLF610", "ext1=/x/Corvane/GLS.MDB"},
    {"InsertFromFileWithWhere",
     "INSERT INTO GLF010 (AcCode, AcName) SELECT T.AcCode, T.AcName FROM GLF010 AS T IN 'old.mdb' WHERE T.AcType = '1'",
     "INSERT INTO GLF010 (AcCode, AcName) SELECT T.AcCode, T.AcName FROM ext1.GLF010 AS T WHERE T.AcType = '1'",
     "ext1=old.mdb"},
    {"CreateInFile", "SELECT GLF610.* INTO GLF610 IN '/x/GLS.MDB' FROM GLF610;",
     "CREATE TABLE ext1.GLF610 AS SELECT GLF610.* FROM GLF610", "ext1=/x/GLS.MDB"},
    {"InsertIntoFile", "INSERT INTO GLF010 IN '/x/GLS.MDB' SELECT * FROM GLF010 WHERE AcType = '1'",
     "INSERT INTO ext1.GLF010 SELECT * FROM GLF010 WHERE AcType = '1'", "ext1=/x/GLS.MDB"},
    {"FilesNumberedOncePerPath",
     "SELECT * FROM A IN 'one.mdb' AS x, B IN 'two.mdb', C IN 'one.mdb' WHERE x.k IN (SELECT k FROM D IN 'three.mdb')",
     "SELECT * FROM ext1.A AS x, ext2.B AS B, ext1.C AS C WHERE x.k IN (SELECT k FROM ext3.D AS D)",
     "ext1=one.mdb,ext2=two.mdb,ext3=three.mdb"},
    {"SameTableIntoAndFromFile", "SELECT * INTO GLF010 IN 'new.mdb' FROM GLF010 IN 'old.mdb'",
     "CREATE TABLE ext1.GLF010 AS SELECT * FROM ext2.GLF010 AS GLF010", "ext1=new.mdb,ext2=old.mdb"},
    {"NoFiles", "SELECT * FROM GLF010 WHERE AcName IN ('a', 'b')", "SELECT * FROM GLF010 WHERE AcName IN ('a', 'b')",
     ""},
};

class AttachTranslation : public ::testing::TestWithParam<AttachCase> {};

TEST_P(AttachTranslation, SQLite)
{
    const AttachCase& c = GetParam();
    const Translation t = run(QString::fromUtf8(c.input), Dialect::SQLite);
    EXPECT_EQ(sqlOrError(t), QString::fromUtf8(c.sql));
    QStringList files;
    // The attach entries as alias=path, in the order the translation lists them.
    for (const auto& db : t.attach)
        files << db.alias + QLatin1Char('=') + db.path;
    EXPECT_EQ(files.join(QLatin1Char(',')), QString::fromUtf8(c.files));
    // SQLite reaches files by attaching them, so neither external flag is set here; those flags
    // belong to the server cases below.
    EXPECT_FALSE(t.externalSource);
    EXPECT_FALSE(t.externalTarget);
}

INSTANTIATE_TEST_SUITE_P(Files, AttachTranslation, ::testing::ValuesIn(kAttach),
                         [](const auto& info) { return caseName(info.param.name); });

// On PostgreSQL an INSERT whose SELECT reads a file gets no attach entries; the translation
// instead carries the SELECT to run on the file, the file's path and the table that receives the
// rows.
TEST(ServerCopiesFromFile, InsertSelectRunsTheSelectOnTheFile)
{
    const Translation t =
        run(QStringLiteral("INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN '/x/Corvane/GLS.MDB';"),
            Dialect::PostgreSQL);
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    EXPECT_EQ(t.kind, StatementKind::Insert);
    EXPECT_TRUE(t.externalSource);
    EXPECT_FALSE(t.externalTarget);
    EXPECT_EQ(t.externalPath, QStringLiteral("/x/Corvane/GLS.MDB"));
    // The IN clause and the trailing semicolon are gone from externalSelect.
    EXPECT_EQ(t.externalSelect, QStringLiteral("SELECT GLF610.* FROM GLF610"));
    EXPECT_EQ(t.targetTable, QStringLiteral("GLF610"));
    // No column list in the INSERT leaves targetColumns empty.
    EXPECT_TRUE(t.targetColumns.isEmpty());
    EXPECT_TRUE(t.attach.isEmpty());
}

// externalSelect is in the embedded dialect even though the statement was translated for
// PostgreSQL: Left and & become jet_left and jet_concat, and True becomes 1. targetColumns keeps
// the listed order with brackets removed.
TEST(ServerCopiesFromFile, SelectOnFileIsInTheEmbeddedDialect)
{
    const Translation t = run(QStringLiteral("INSERT INTO GLF010 (AcCode, [AcName]) SELECT T.AcCode, "
                                             "Left(T.AcName & 'x', 3) FROM GLF010 AS T IN 'old.mdb' WHERE T.Flag = True"),
                              Dialect::PostgreSQL);
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    EXPECT_TRUE(t.externalSource);
    EXPECT_EQ(t.externalSelect,
              QStringLiteral("SELECT T.AcCode, jet_left(jet_concat(T.AcName, 'x'), 3) FROM GLF010 AS T WHERE T.Flag = 1"));
    EXPECT_EQ(t.targetColumns, QStringList({QStringLiteral("AcCode"), QStringLiteral("AcName")}));
}

// SELECT INTO a file on PostgreSQL: sql is the SELECT without INTO and IN, in the server dialect,
// with names in lower case and LIKE '1*' turned into ILIKE '1%' under COLLATE "default";
// externalPath names the file that receives the rows, and targetTable keeps its original case.
TEST(ServerCopiesToFile, SelectIntoFileRunsThePlainSelectOnTheServer)
{
    const Translation t =
        run(QStringLiteral("SELECT GLF610.* INTO GLF610 IN '/x/GLS.MDB' FROM GLF610 WHERE AcSort LIKE '1*';"),
            Dialect::PostgreSQL);
    ASSERT_FALSE(t.error.isError()) << t.error.text.toStdString();
    EXPECT_EQ(t.kind, StatementKind::SelectInto);
    EXPECT_TRUE(t.externalTarget);
    EXPECT_FALSE(t.externalSource);
    EXPECT_EQ(t.externalPath, QStringLiteral("/x/GLS.MDB"));
    EXPECT_EQ(t.sql, QStringLiteral("SELECT glf610.* FROM glf610 WHERE acsort COLLATE \"default\" ILIKE '1%'"));
    EXPECT_EQ(t.targetTable, QStringLiteral("GLF610"));
}

// One statement that names a file, and the dialect that must refuse it.
struct RefusedCase {
    const char* name;
    const char* input;
    Dialect dialect;
};

// What a server cannot do with files is refused as unsupported, never
// passed on half-translated.
const RefusedCase kRefusedFiles[] = {
    {"InsertIntoFileOnServer", "INSERT INTO T IN 'f.mdb' SELECT * FROM T", Dialect::PostgreSQL},
    {"MixedSourcesOnServer", "INSERT INTO T SELECT A.* FROM A IN 'f.mdb' INNER JOIN B ON A.k = B.k",
     Dialect::PostgreSQL},
    {"TwoFilesOnServer", "INSERT INTO T SELECT A.* FROM A IN 'f.mdb', B IN 'g.mdb'", Dialect::PostgreSQL},
    {"FileToFileOnServer", "SELECT * INTO T IN 'f.mdb' FROM T IN 'g.mdb'", Dialect::PostgreSQL},
    {"PlainSelectFromFileOnServer", "SELECT * FROM T IN 'f.mdb'", Dialect::PostgreSQL},
    {"InsertFromFileOnSqlServer", "INSERT INTO T SELECT T.* FROM T IN 'f.mdb'", Dialect::SqlServer},
    {"SelectIntoFileOnSqlServer", "SELECT T.* INTO T IN 'f.mdb' FROM T", Dialect::SqlServer},
    {"ForeignFileFormat", "SELECT * FROM T IN '' [dBASE IV;DATABASE=/x]", Dialect::SQLite},
};

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {};

// Besides the number and class, a refused statement must have a non-empty text and neither
// external flag set; on failure the streamed sql shows what came out instead.
TEST_P(RefusedFiles, Unsupported)
{
    const Translation t = run(QString::fromUtf8(GetParam().input), GetParam().dialect);
    EXPECT_EQ(t.error.number, dao::err::Unsupported) << t.sql.toStdString();
    EXPECT_EQ(t.error.kind, dao::ErrorClass::Unsupported);
    EXPECT_FALSE(t.error.text.isEmpty());
    EXPECT_FALSE(t.externalSource);
    EXPECT_FALSE(t.externalTarget);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFiles, ::testing::ValuesIn(kRefusedFiles),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
