// Quiet execution, error numbers, record sets and transactions, on every engine.

#include "EngineTest.h"
#include "Engines.h"
#include "ServerEnv.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;
using dao::ExecOption;
using dao::RecordsetType;

namespace {

// Runs each test once per engine on a prepared GLS database. Set-up seeds accounts 1101 to 1104:
// 1101 is used by a voucher line in GLF030, 1102 by an asset in GLF050, and 1103 and 1104 are
// unused.
class DatabaseBehaviour : public GlsDatabaseTest<Engine> {
protected:
    void SetUp() override
    {
        GlsDatabaseTest::SetUp();
        // If the base set-up skipped or failed, there is no usable m_db, so seeding stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* s : {
                 "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1101', '現金', 1000);",
                 "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1102', '零用金', 0);",
                 "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1103', '待刪', 0);",
                 "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1104', '待刪', 0);",
                 "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);",
                 "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1101', 100, 0);",
                 "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A1', '電腦', '1102');",
             }) {
            dao::DbError e;
            // FailOnError makes any seed failure stop the test and show the engine's message.
            ASSERT_TRUE(m_db->execute(s, ExecOption::FailOnError, &e)) << s << "\n" << e.text.toStdString();
        }
    }
    // Lists account codes in order, joined as rowsText joins rows, e.g. 1101;1102. Tests use it to
    // see exactly which rows a statement changed.
    QString codes() { return rowsText(*m_db, "SELECT GLF010.AcCode FROM GLF010 ORDER BY GLF010.AcCode;"); }
};

TEST_P(DatabaseBehaviour, InsertOnExistingKeyIsQuietOrFails)
{
    const QString sql = "INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '重複');";
    dao::DbError e;
    // Quiet turns a duplicate key into a successful statement that affects 0 rows. FailOnError
    // reports DuplicateKey with the engine's own text, and the name stays as first stored.
    ASSERT_TRUE(m_db->execute(sql, ExecOption::Quiet, &e)) << e.text.toStdString();
    EXPECT_EQ(m_db->recordsAffected(), 0);
    EXPECT_FALSE(m_db->execute(sql, ExecOption::FailOnError, &e));
    EXPECT_EQ(e.number, dao::err::DuplicateKey);
    EXPECT_FALSE(e.engineText.isEmpty());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1101';"), "現金");
}

TEST_P(DatabaseBehaviour, DeleteOfUsedAccountsKeepsThemOrFails)
{
    const QString sql = "DELETE FROM GLF010 WHERE GLF010.AcCode >= '1101' AND GLF010.AcCode <= '1104';";
    dao::DbError e;
    // FailOnError is all or nothing: 1101 and 1102 are referenced, so the whole delete fails and
    // all four rows remain.
    EXPECT_FALSE(m_db->execute(sql, ExecOption::FailOnError, &e));
    EXPECT_EQ(e.number, dao::err::RelatedRecordsExist);
    EXPECT_EQ(codes(), "1101;1102;1103;1104") << "a failed statement changes nothing";

    // Quiet works row by row: 1103 and 1104 are deleted (2 affected), and 1101 and 1102 are
    // refused (2 refused).
    ASSERT_TRUE(m_db->execute(sql, ExecOption::Quiet, &e)) << e.text.toStdString();
    EXPECT_EQ(m_db->recordsAffected(), 2);
    EXPECT_EQ(m_db->recordsRefused(), 2);
    EXPECT_EQ(codes(), "1101;1102") << "the used accounts stay, the others go";
}

TEST_P(DatabaseBehaviour, QuietUpdateChangesTheRowsNotRefused)
{
    dao::DbError e;
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('2103', '已有');", ExecOption::FailOnError, &e));
    // 1101 and 1102 are used elsewhere, 2103 exists: only 1104 can move.
    const QString sql = "UPDATE GLF010 SET AcCode = '2' & Mid(AcCode, 2) WHERE AcCode LIKE '1*';";
    EXPECT_FALSE(m_db->execute(sql, ExecOption::FailOnError, &e));
    EXPECT_EQ(codes(), "1101;1102;1103;1104;2103");

    // The 1 affected and 3 refused add up to the four rows the WHERE matched.
    ASSERT_TRUE(m_db->execute(sql, ExecOption::Quiet, &e)) << e.text.toStdString();
    EXPECT_EQ(m_db->recordsAffected(), 1);
    EXPECT_EQ(m_db->recordsRefused(), 3);
    EXPECT_EQ(codes(), "1101;1102;1103;2103;2104");

    // Nothing refused: one statement, nothing counted.
    ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET AcName = 'x' WHERE AcCode LIKE '2*';", ExecOption::Quiet, &e));
    // 2103 and 2104 match and none is refused, so the refused count is reset to 0 rather than kept
    // from the previous statement.
    EXPECT_EQ(m_db->recordsAffected(), 2);
    EXPECT_EQ(m_db->recordsRefused(), 0);
}

TEST_P(DatabaseBehaviour, QuietInsertSelectAddsTheRowsNotRefused)
{
    dao::DbError e;
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', '已有');", ExecOption::FailOnError, &e));
    // 1102 exists, 1103 gives a Null key.
    const QString sql = "INSERT INTO GLF06B (AcCode, AcName) SELECT IIf(AcCode = '1103', Null, AcCode), AcName FROM GLF010;";
    EXPECT_FALSE(m_db->execute(sql, ExecOption::FailOnError, &e));
    // Of the four source rows, 1101 and 1104 go in, while 1102 (a duplicate) and 1103 (a Null key)
    // are refused, giving 2 and 2. The existing 1102 keeps its name.
    ASSERT_TRUE(m_db->execute(sql, ExecOption::Quiet, &e)) << e.text.toStdString();
    EXPECT_EQ(m_db->recordsAffected(), 2);
    EXPECT_EQ(m_db->recordsRefused(), 2);
    EXPECT_EQ(rowsText(*m_db, "SELECT AcCode, AcName FROM GLF06B ORDER BY AcCode;"), "1101|現金;1102|已有;1104|待刪");

    // A single-row insert of an existing key counts as one refusal and no affected row.
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF06B (AcCode) VALUES ('1101');", ExecOption::Quiet, &e));
    EXPECT_EQ(m_db->recordsAffected(), 0);
    EXPECT_EQ(m_db->recordsRefused(), 1);
}

TEST_P(DatabaseBehaviour, QuietRedoOverManyRowsInsideATransaction)
{
    // Enough rows for several groups, two refusals far apart.
    std::vector<QVariantList> rows;
    // This makes codes B0000 to B0699, padded to four digits, e.g. B0007.
    for (int i = 0; i < 700; ++i)
        rows.push_back({QString("B%1").arg(i, 4, 10, QLatin1Char('0')), QString("名%1").arg(i)});
    dao::DbError e;
    ASSERT_TRUE(m_db->appendRows("GLF06B", {"AcCode", "AcName"}, rows, &e)) << e.text.toStdString();
    // C0005 and C0600 already exist, so renaming B0005 and B0600 to C codes is refused and the
    // other 698 rows are renamed.
    ASSERT_TRUE(m_db->appendRows("GLF06B", {"AcCode"}, {{QString("C0005")}, {QString("C0600")}}, &e));
    const QString sql = "UPDATE GLF06B SET AcCode = 'C' & Mid(AcCode, 2) WHERE AcCode LIKE 'B*';";
    // The same work runs twice: first rolled back, then committed. The rollback must bring back
    // all 700 B codes.
    for (const bool keep : {false, true}) {
        dao::Transaction tx(*m_db, &e);
        ASSERT_TRUE(tx.active());
        ASSERT_TRUE(m_db->execute(sql, ExecOption::Quiet, &e)) << e.text.toStdString();
        EXPECT_EQ(m_db->recordsAffected(), 698);
        EXPECT_EQ(m_db->recordsRefused(), 2);
        // The transaction goes on after the refusals.
        ASSERT_TRUE(m_db->execute("UPDATE GLF06B SET Notes = 'n' WHERE AcCode = 'B0005';", ExecOption::FailOnError, &e))
            << e.text.toStdString();
        if (keep)
            ASSERT_TRUE(tx.commit(&e)) << e.text.toStdString();
        else
            tx.rollback();
        // After the commit, only the refused B0005 and B0600 keep their B codes (2). After the
        // rollback, all 700 do.
        EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF06B WHERE AcCode LIKE 'B*';"), keep ? "2" : "700");
    }
    // Only the committed round leaves a note, on the row whose rename was refused.
    EXPECT_EQ(rowsText(*m_db, "SELECT AcCode FROM GLF06B WHERE Notes = 'n';"), "B0005");
}

TEST_P(DatabaseBehaviour, RecordsetDeleteOfUsedAccountFails)
{
    dao::DbError e;
    auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", RecordsetType::Dynaset, &e);
    ASSERT_TRUE(rs) << e.text.toStdString();
    ASSERT_TRUE(rs->updatable());
    // The record set opens on 1101, which GLF030 references, so removing it fails with
    // RelatedRecordsExist.
    EXPECT_FALSE(rs->remove());
    EXPECT_EQ(rs->lastError().number, dao::err::RelatedRecordsExist);
    // move(2) is relative: two rows on from 1101 is 1103, which nothing references. Field names
    // are looked up without regard to case.
    ASSERT_TRUE(rs->move(2));
    EXPECT_EQ(rs->value("accode").toString(), "1103");
    EXPECT_TRUE(rs->remove()) << rs->lastError().text.toStdString();
    EXPECT_EQ(codes(), "1101;1102;1104");
}

TEST_P(DatabaseBehaviour, DynasetNeverOverwritesAnotherConnectionsChange)
{
    dao::DbError e;
    auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode = '1101';", RecordsetType::Dynaset, &e);
    ASSERT_TRUE(rs);
    auto other = secondConnection();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->execute("UPDATE GLF010 SET AcName = '別人改的' WHERE AcCode = '1101';", ExecOption::FailOnError, &e))
        << e.text.toStdString();
    ASSERT_TRUE(rs->edit());
    ASSERT_TRUE(rs->setValue("AcAMT", 5.0));
    // The other connection changed the row after it was read, so update refuses instead of
    // overwriting that change.
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::WriteConflict);
    // Neither edit overwrote the other: the name is the other connection's and the amount is still
    // the original 1000.
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1101';"), "別人改的|1000");
    // The refused row now shows what the other connection saved; a new edit starts from it.
    rs->cancelUpdate();
    EXPECT_EQ(rs->value("AcName").toString(), "別人改的");
    ASSERT_TRUE(rs->edit());
    ASSERT_TRUE(rs->setValue("AcAMT", 5.0));
    EXPECT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1101';"), "別人改的|5");

    // A row deleted meanwhile is reported as deleted, not silently re-created.
    auto rs2 = m_db->openRecordset("SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode = '1103';", RecordsetType::Dynaset, &e);
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = '1103';", ExecOption::FailOnError, &e));
    ASSERT_TRUE(rs2->edit());
    rs2->setValue("AcName", "x");
    EXPECT_FALSE(rs2->update());
    EXPECT_EQ(rs2->lastError().number, dao::err::RecordDeleted);
}

TEST_P(DatabaseBehaviour, QuotedValuesRoundTripUnchanged)
{
    // Single and double quotes, a trailing control character, and a value that would end the
    // statement if pasted in unquoted must all survive dao::quoted.
    const QStringList names = {"O'Brien's", "say \"hi\"", "現金'存款\"", "尾端控制字元\r", "'; DELETE FROM GLF010; --"};
    int n = 0;
    for (const QString& name : names) {
        const QString code = QString("Q%1").arg(++n);
        dao::DbError e;
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES (" + dao::quoted(code) + ", " + dao::quoted(name) + ");",
                                  ExecOption::FailOnError, &e))
            << e.text.toStdString();
        EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = " + dao::quoted(code) + ";"), name);
        // Appending a quote checks quoting inside a WHERE comparison as well; exactly one row must
        // match the old name.
        const QString changed = name + "'";
        ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET GLF010.AcName = " + dao::quoted(changed) +
                                      " WHERE GLF010.AcName = " + dao::quoted(name) + ";",
                                  ExecOption::FailOnError, &e))
            << e.text.toStdString();
        EXPECT_EQ(m_db->recordsAffected(), 1);
        EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName = " + dao::quoted(changed) + ";"), code);
    }
    // This is the four seeded accounts plus the five inserted here.
    EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF010;"), "9");
}

TEST_P(DatabaseBehaviour, RecordsetMovesBookmarksAndClones)
{
    dao::DbError e;
    auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", RecordsetType::Dynaset, &e);
    ASSERT_TRUE(rs);
    // These are the four seeded accounts; the set opens on the first row, at position 0.
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(rs->absolutePosition(), 0);
    const int amt = rs->fieldIndex("acamt");
    ASSERT_GE(amt, 0);
    EXPECT_EQ(rs->field(amt).type, dao::FieldType::Double);
    EXPECT_EQ(rs->field(rs->fieldIndex("AcCode")).type, dao::FieldType::Text);
    EXPECT_EQ(rs->field(rs->fieldIndex("AcCode")).size, 10);

    ASSERT_TRUE(rs->moveLast());
    EXPECT_EQ(rs->value("AcCode").toString(), "1104");
    // Moving past the last row sets eof, and a further moveNext fails with NoCurrentRecord.
    ASSERT_TRUE(rs->moveNext());
    EXPECT_TRUE(rs->eof());
    EXPECT_FALSE(rs->moveNext());
    EXPECT_EQ(rs->lastError().number, dao::err::NoCurrentRecord);
    // This steps back to 1104 at position 3, then two rows back to 1102 at position 1.
    ASSERT_TRUE(rs->movePrevious());
    ASSERT_TRUE(rs->move(-2));
    EXPECT_EQ(rs->value("AcCode").toString(), "1102");
    EXPECT_EQ(rs->absolutePosition(), 1);
    const dao::Bookmark mark = rs->bookmark();

    // A clone starts with no current row and moves on its own. A bookmark taken from the original
    // positions it on the same row.
    auto c = rs->clone();
    EXPECT_FALSE(c->hasCurrent());
    ASSERT_TRUE(c->moveLast());
    EXPECT_EQ(rs->value("AcCode").toString(), "1102") << "a clone moves on its own";
    ASSERT_TRUE(c->setBookmark(mark));
    EXPECT_EQ(c->value("AcCode").toString(), "1102");
    // Moving five rows back from position 1 runs past the first row: the move may fail, but bof
    // must hold either way.
    ASSERT_TRUE(rs->move(-5) || rs->bof());
    EXPECT_TRUE(rs->bof());

    // Add, edit and cancel through the record set.
    ASSERT_TRUE(rs->addNew());
    rs->setValue("AcCode", "1105");
    rs->setValue("AcName", "新增");
    ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    EXPECT_EQ(rs->recordCount(), 5);
    ASSERT_TRUE(rs->moveLast());
    EXPECT_EQ(rs->value("AcCode").toString(), "1105");
    EXPECT_EQ(rs->value("AcAMT").toDouble(), 0.0) << "the engine's default is read back";
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcName", "不要");
    rs->cancelUpdate();
    EXPECT_EQ(rs->value("AcName").toString(), "新增");
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcAMT", 12.5);
    ASSERT_TRUE(rs->update());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1105';"), "12.5");

    // A Snapshot cannot be edited: edit fails with ReadOnly.
    auto snap = m_db->openRecordset("SELECT GLF010.* FROM GLF010;", RecordsetType::Snapshot, &e);
    EXPECT_FALSE(snap->edit());
    EXPECT_EQ(snap->lastError().number, dao::err::ReadOnly);
}

TEST_P(DatabaseBehaviour, CodeRenameInOneTransaction)
{
    dao::DbError e;
    {
        dao::Transaction tx(*m_db, &e);
        ASSERT_TRUE(tx.active()) << e.text.toStdString();
        // Deferring the foreign-key check to commit lets GLF030 point at 1109 before GLF010 has
        // that code.
        ASSERT_TRUE(m_db->deferForeignKeys(&e)) << e.text.toStdString();
        ASSERT_TRUE(m_db->execute("UPDATE GLF030 SET GLF030.AcCode = '1109' WHERE GLF030.AcCode >= '1101' AND GLF030.AcCode <= '1101' ;",
                                  ExecOption::FailOnError, &e))
            << e.text.toStdString();
        ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET GLF010.AcCode = '1109' WHERE GLF010.AcCode = '1101';", ExecOption::FailOnError, &e))
            << e.text.toStdString();
        ASSERT_TRUE(tx.commit(&e)) << e.text.toStdString();
    }
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF030.AcCode FROM GLF030;"), "1109");

    // Renaming only the lines cannot be committed; everything returns as it was.
    {
        dao::Transaction tx(*m_db, &e);
        ASSERT_TRUE(m_db->deferForeignKeys(&e));
        ASSERT_TRUE(m_db->execute("UPDATE GLF030 SET GLF030.AcCode = '1199' WHERE GLF030.AcCode = '1109';", ExecOption::FailOnError, &e));
        EXPECT_FALSE(tx.commit(&e));
        EXPECT_TRUE(e.number == dao::err::RelatedRecordsExist || e.number == dao::err::RelatedRecordRequired) << e.number;
    }
    // The failed commit ends the transaction, so nothing is left open and the earlier rename
    // stands.
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF030.AcCode FROM GLF030;"), "1109");

    // A guard that is not committed rolls back.
    {
        dao::Transaction tx(*m_db, &e);
        ASSERT_TRUE(m_db->execute("DELETE FROM GLF010 WHERE GLF010.AcCode = '1104';", ExecOption::FailOnError, &e));
    }
    // The delete inside the uncommitted guard is undone, so 1104 is still there.
    EXPECT_EQ(codes(), "1102;1103;1104;1109");
}

TEST_P(DatabaseBehaviour, FailedStatementInsideTransactionKeepsItGoing)
{
    dao::DbError e;
    dao::Transaction tx(*m_db, &e);
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode) VALUES ('2001');", ExecOption::FailOnError, &e));
    // A failed statement leaves the transaction usable: 2001 before it and 2002 after it are both
    // committed.
    EXPECT_FALSE(m_db->execute("INSERT INTO GLF010 (AcCode) VALUES ('1101');", ExecOption::FailOnError, &e));
    EXPECT_EQ(e.number, dao::err::DuplicateKey);
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode) VALUES ('2002');", ExecOption::Quiet, &e)) << e.text.toStdString();
    ASSERT_TRUE(tx.commit(&e)) << e.text.toStdString();
    EXPECT_EQ(codes(), "1101;1102;1103;1104;2001;2002");
}

TEST_P(DatabaseBehaviour, RefusedStatementsNameTheirFault)
{
    struct Bad {
        const char* sql;
        int number;
    };
    const Bad bad[] = {
        {"SELECT FROM WHERE;", dao::err::SyntaxError},
        {"SELECT GLF999.* FROM GLF999;", dao::err::InputTableNotFound},
        {"SELECT GLF010.NoSuchField FROM GLF010;", dao::err::TooFewParameters},
        {"SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName = 'unterminated;", dao::err::SyntaxError},
    };
    for (const Bad& b : bad) {
        dao::DbError e;
        EXPECT_FALSE(m_db->openRecordset(b.sql, RecordsetType::Snapshot, &e)) << b.sql;
        EXPECT_EQ(e.number, b.number) << b.sql << " -> " << e.text.toStdString();
        EXPECT_FALSE(e.text.isEmpty());
    }
}

TEST_P(DatabaseBehaviour, StructureIntrospectionAndChanges)
{
    dao::DbError e;
    bool hasChart = false;
    for (const dao::TableInfo& t : m_db->tables(&e))
        hasChart = hasChart || (t.name.compare("GLF010", Qt::CaseInsensitive) == 0 && t.attributes == 0);
    EXPECT_TRUE(hasChart);
    // GLF030's key is two fields, VoucherNo then VouSEQ, compared in lower case.
    const QStringList key = m_db->primaryKey("GLF030");
    ASSERT_EQ(key.size(), 2);
    EXPECT_EQ(key[0].toLower(), "voucherno");
    EXPECT_EQ(key[1].toLower(), "vouseq");
    bool relation = false;
    // The relation must have GLF010 as its table and GLF030 as its foreign table.
    for (const dao::RelationDef& r : m_db->relations(&e))
        relation = relation || (r.table.compare("GLF010", Qt::CaseInsensitive) == 0 &&
                                r.foreignTable.compare("GLF030", Qt::CaseInsensitive) == 0);
    EXPECT_TRUE(relation);

    dao::TableDef t;
    t.name = "TMPX";
    t.fields = {{"Code", dao::FieldType::Text, 10, true}, {"Amount", dao::FieldType::Double}};
    t.indexes = {{"PrimaryKey", {"Code"}, true, true}};
    ASSERT_TRUE(m_db->createTable(t, {}, &e)) << e.text.toStdString();
    ASSERT_TRUE(m_db->execute("INSERT INTO TMPX (Code, Amount) VALUES ('a', 1);", ExecOption::FailOnError, &e));
    ASSERT_TRUE(m_db->addField("TMPX", {"Month", dao::FieldType::Text, 2}, &e)) << e.text.toStdString();
    ASSERT_TRUE(m_db->renameField("TMPX", "Month", "xMonth", &e)) << e.text.toStdString();
    ASSERT_TRUE(m_db->createIndex("TMPX", {"Amount", {"Amount"}}, &e)) << e.text.toStdString();
    bool hasIndex = false;
    for (const dao::IndexDef& ix : m_db->indexes("TMPX", &e))
        hasIndex = hasIndex || ix.name.compare("Amount", Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(hasIndex);
    ASSERT_TRUE(m_db->dropIndex("TMPX", "Amount", &e)) << e.text.toStdString();
    dao::RelationDef rel{"GLF010TMPX", "GLF010", "TMPX", {"AcCode"}, {"Code"}};
    // The relation cannot be created while TMPX holds the code 'a', which is no account's code.
    // After Code is set to 1101, it can be.
    EXPECT_FALSE(m_db->createRelation(rel, &e)) << "'a' is not an account";
    ASSERT_TRUE(m_db->execute("UPDATE TMPX SET Code = '1101';", ExecOption::FailOnError, &e));
    ASSERT_TRUE(m_db->createRelation(rel, &e)) << e.text.toStdString();
    // With the relation in place, 1101 is referenced by TMPX as well, so this delete fails.
    EXPECT_FALSE(m_db->execute("DELETE FROM GLF010 WHERE AcCode = '1102' OR AcCode = '1101';", ExecOption::FailOnError, &e));
    ASSERT_TRUE(m_db->dropRelation(rel, &e)) << e.text.toStdString();
    ASSERT_TRUE(m_db->dropField("TMPX", "xMonth", &e)) << e.text.toStdString();
    QStringList names;
    for (const dao::FieldDef& f : m_db->fields("TMPX", &e))
        names << f.name.toLower();
    // After the renamed field is dropped, only the two created fields remain, in the order they
    // were created.
    EXPECT_EQ(names, (QStringList{"code", "amount"}));
    EXPECT_EQ(rowsText(*m_db, "SELECT TMPX.Code, TMPX.Amount FROM TMPX;"), "1101|1");
    ASSERT_TRUE(m_db->dropTable("TMPX", &e)) << e.text.toStdString();
    EXPECT_FALSE(m_db->hasTable("TMPX"));
}

TEST_P(DatabaseBehaviour, BoundTextsOfEveryRowAreStoredAsGiven)
{
    // One prepared statement for all rows: each row's texts must be its own,
    // whatever the length, script or emptiness of the row before it.
    QStringList names = {"一個很長的中文科目名稱，比下一個長", "ab", "", "現金", "abcdefghijklmnopqrstuvwxyz0123456789",
                         "x", "混合 ASCII and 中文", "", "尾"};
    // Only SQLite also gets a text with an embedded NUL, followed by another text after it.
    if (GetParam() == Engine::SQLite)
        names << QString::fromUtf8("NUL\0inside", 10) << "after NUL";
    const QString insert = "INSERT INTO GLF010 (AcCode, AcName, AcSort) VALUES (?, ?, ?)";
    QStringList expected;
    int n = 0;
    for (const QString& name : names) {
        const QString code = QString("B%1").arg(++n, 2, 10, QLatin1Char('0'));
        // Rows with an empty name also get an empty sort text, so both columns check empties. For
        // example, row 4 (現金) gets code B04 and sort 4444.
        const QString sort = name.isEmpty() ? QString() : QString::number(n * 1111);
        dao::DbError e;
        // The three values are bound to the ? placeholders of the same insert text each time.
        ASSERT_TRUE(m_db->execNative(insert, {code, name, sort}, &e)) << e.text.toStdString();
        expected << code + "|" + name + "|" + sort;
    }
    dao::ResultTable t;
    dao::DbError e;
    ASSERT_TRUE(m_db->queryNative("SELECT AcCode, AcName, AcSort FROM GLF010 WHERE substr(AcCode, 1, 1) = 'B' ORDER BY AcCode", {}, &t, &e))
        << e.text.toStdString();
    QStringList stored;
    for (const QVariantList& row : t.rows) {
        EXPECT_FALSE(row[1].isNull() || row[2].isNull()) << "an empty text is stored as empty, not as no value";
        stored << row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
    }
    EXPECT_EQ(stored.join('\n').toStdString(), expected.join('\n').toStdString());
}

// Every DatabaseBehaviour test runs once for SQLite and once for PostgreSQL, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseBehaviour, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

TEST(SqliteFunctions, LeftTakesCharactersNotBytes)
{
    QTemporaryDir dir;
    auto db = makeDatabase(Engine::SQLite, "GLS", dir);
    ASSERT_TRUE(db);
    const struct {
        QVariant text;
        int count;
        const char* left;
    } cases[] = {
        {QString("**2024"), 2, "**"},       {QString("1131"), 10, "1131"},    {QString("1131"), 0, ""},
        {QString("1131"), -3, ""},          {QString(""), 2, ""},             {QString("現金存款"), 2, "現金"},
        {QString("AB現金"), 3, "AB現"},     {QString("AB現金"), 2, "AB"},     {QString("a😀b"), 2, "a😀"},
        {QString("😀😀"), 1, "😀"},         {qlonglong(12345), 3, "123"},    {2.5, 2, "2."},
    };
    for (const auto& c : cases) {
        dao::ResultTable t;
        dao::DbError e;
        ASSERT_TRUE(db->queryNative("SELECT jet_left(?, ?)", {c.text, c.count}, &t, &e)) << e.text.toStdString();
        EXPECT_EQ(t.rows.at(0).at(0).toString().toStdString(), c.left) << c.text.toString().toStdString() << " " << c.count;
    }
    dao::ResultTable t;
    // A NULL text gives NULL, not an empty text.
    ASSERT_TRUE(db->queryNative("SELECT jet_left(NULL, 2)", {}, &t, nullptr));
    EXPECT_TRUE(t.rows.at(0).at(0).isNull());
}

TEST(DatabaseFile, CompactionCopyHoldsEverything)
{
    QTemporaryDir dir;
    dao::DbError e;
    auto db = makeDatabase(Engine::SQLite, "GLS", dir);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError, &e));
    db->close();
    const QString copy = dir.filePath("COPY.MDB");
    // compact writes a copy of the closed database to a new file. A second call to the same target
    // fails, and a missing source file gives FileNotFound.
    ASSERT_TRUE(dao::Database::compact(dir.filePath("GLS.MDB"), copy, &e)) << e.text.toStdString();
    EXPECT_FALSE(dao::Database::compact(dir.filePath("GLS.MDB"), copy, &e)) << "never over an existing file";
    auto c = dao::Database::openFile(copy, &e);
    ASSERT_TRUE(c);
    EXPECT_EQ(rowsText(*c, "SELECT GLF010.AcName FROM GLF010;"), "現金");
    EXPECT_FALSE(dao::Database::openFile(dir.filePath("MISSING.MDB"), &e));
    EXPECT_EQ(e.number, dao::err::FileNotFound);
}

// A file attached for one statement holds no lock in later transactions: its
// other users write meanwhile, and the statement reads it again afterwards.
TEST(DatabaseFile, AFileReadOnceIsNoPartOfLaterTransactions)
{
    QTemporaryDir dir;
    dao::DbError e;
    auto db = makeDatabase(Engine::SQLite, "GLS", dir);
    ASSERT_TRUE(db);
    const QString otherPath = dir.filePath("OTHER.MDB");
    auto other = dao::Database::openFile(otherPath, &e, true);
    ASSERT_TRUE(other && other->execNative("CREATE TABLE T (x INTEGER)", {}, &e)) << e.text.toStdString();
    ASSERT_TRUE(other->execNative("INSERT INTO T VALUES (1)", {}, &e));
    // IN names the other file for this one statement only.
    const QString read = "SELECT Count(*) FROM T IN '" + otherPath + "';";
    EXPECT_EQ(rowsText(*db, read), "1");
    ASSERT_TRUE(db->beginTrans(&e)) << e.text.toStdString();
    ASSERT_TRUE(db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError, &e));
    // While db's transaction is open, the other file still accepts a write, so the earlier read
    // left no lock held.
    ASSERT_TRUE(other->execNative("INSERT INTO T VALUES (2)", {}, &e)) << "the other file is free: " << e.text.toStdString();
    ASSERT_TRUE(db->commitTrans(&e)) << e.text.toStdString();
    // The later read sees the second row, so the file is read again rather than served from the
    // earlier read.
    EXPECT_EQ(rowsText(*db, read), "2");
}

}  // namespace
