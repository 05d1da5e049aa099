// The quiet form: statements that skip the rows the engine would refuse.

#include "TranslateTestSupport.h"

using namespace sqltest;

namespace {

// GLF010 is referred to by GLF030 (AcCode) and by GLF050 (AcCode, SubCode ->
// AcCode, AcSub); GLF020 by GLF030 (VoucherNo); ORG refers to itself.
QList<ChildRef> children(const QString& table)
{
    if (table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("GLF030"), {QStringLiteral("AcCode")}, {QStringLiteral("AcCode")}},
                ChildRef{QStringLiteral("GLF050"), {QStringLiteral("AcCode"), QStringLiteral("SubCode")},
                         {QStringLiteral("AcCode"), QStringLiteral("AcSub")}}};
    if (table.compare(QLatin1String("GLF020"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("GLF030"), {QStringLiteral("VoucherNo")}, {QStringLiteral("VoucherNo")}}};
    if (table.compare(QLatin1String("ORG"), Qt::CaseInsensitive) == 0)
        return {ChildRef{QStringLiteral("ORG"), {QStringLiteral("Parent")}, {QStringLiteral("Code")}}};
    return {};
}

struct QuietCase {
    const char* name;
    const char* input;
    Dialect dialect;
    const char* expected;
};

const QuietCase kQuiet[] = {
    {"InsertSQLite", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::SQLite,
     "INSERT OR IGNORE INTO GLF010 (AcCode) VALUES ('1101')"},
    {"InsertSelectSQLite", "INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN 'a.mdb'", Dialect::SQLite,
     "INSERT OR IGNORE INTO GLF610 SELECT GLF610.* FROM ext1.GLF610 AS GLF610"},
    {"InsertPostgreSQL", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::PostgreSQL,
     "INSERT INTO glf010 (accode) VALUES ('1101') ON CONFLICT DO NOTHING"},
    {"InsertSelectPostgreSQL", "INSERT INTO GLF06B SELECT AcCode, AcName FROM GLF010", Dialect::PostgreSQL,
     "INSERT INTO glf06b SELECT accode, acname FROM glf010 ON CONFLICT DO NOTHING"},
    {"InsertSqlServer", "INSERT INTO GLF010 (AcCode) VALUES ('1101')", Dialect::SqlServer,
     "INSERT INTO GLF010 (AcCode) VALUES ('1101')"},
    {"UpdateSQLite", "UPDATE GLF010 SET AcCode = '1199' WHERE AcCode = '1101'", Dialect::SQLite,
     "UPDATE OR IGNORE GLF010 SET AcCode = '1199' WHERE AcCode = '1101'"},
    {"UpdateJoinSQLite", "UPDATE GLF010 INNER JOIN GLF06B ON GLF010.AcCode = GLF06B.AcCode SET GLF06B.AcName = "
     "GLF010.AcName", Dialect::SQLite,
     "UPDATE OR IGNORE GLF06B SET AcName = GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = GLF06B.AcCode"},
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
    EXPECT_EQ(sqlOrError(run(QString::fromUtf8(c.input), c.dialect, true, children)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Quiet, QuietTranslation, ::testing::ValuesIn(kQuiet),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(QuietDelete, WithoutRelationLookupKeepsTheStatement)
{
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
    EXPECT_EQ(asked, QStringList{QStringLiteral("GLF030")});
}

TEST(QuietDelete, NotQuietIgnoresRelations)
{
    const Translation t = run(QStringLiteral("DELETE FROM GLF010"), Dialect::SQLite, false, children);
    EXPECT_EQ(sqlOrError(t), QStringLiteral("DELETE FROM GLF010"));
}

}  // namespace
