// A writable record set over one table holds only its keys and reads the other
// fields by key, a window at a time: the windows' edges, rows changed or
// deleted by another connection while a window is held, bookmarks and clones
// across windows, and jumps that read only part of a window, on every engine.
// Windows are four rows here unless a test says otherwise. A set in its key's
// order lists its keys six at a time here, as far as it is used.

#include "EngineTest.h"
#include "Engines.h"
#include "ServerEnv.h"
#include "dao/Database.h"
#include "dao/KeyChange.h"
#include "dao/RowStore.h"
#include "dao/SqlText.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace testsupport;
using dao::ExecOption;
using dao::RecordsetType;

namespace {

constexpr int kRows = 41;   // ten full windows and one row

QString codeAt(int i) { return QString("K%1").arg(i, 3, 10, QChar('0')); }
QString nameAt(int i) { return QString("名稱%1").arg(kRows - i); }

class KeyedRecordset : public GlsDatabaseTest<Engine> {
protected:
    void SetUp() override
    {
        GlsDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_db->beginTrans());
        for (int i = 0; i < kRows; ++i)
            ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('%1', '%2', %3);")
                                          .arg(codeAt(i), nameAt(i))
                                          .arg(i),
                                      ExecOption::FailOnError));
        ASSERT_TRUE(m_db->commitTrans());
        m_savedWindow = dao::RowStore::windowRows;
        dao::RowStore::windowRows = 4;
    }
    void TearDown() override { dao::RowStore::windowRows = m_savedWindow; }
    std::unique_ptr<dao::Recordset> open(const QString& order = "GLF010.AcCode")
    {
        dao::DbError e;
        auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY " + order + ";", RecordsetType::Dynaset, &e);
        EXPECT_TRUE(rs) << e.text.toStdString();
        return rs;
    }
    static QString row(dao::Recordset& rs)
    {
        return rs.value("AcCode").toString() + "|" + rs.value("AcName").toString() + "|" + rs.value("AcAMT").toString();
    }

    int m_savedWindow = 0;
};

TEST_P(KeyedRecordset, RowsComeInTheStatementsOrderAcrossWindows)
{
    // Ordered by a field that is not the key: the key list keeps the result's order.
    const QString order = "GLF010.AcName DESC";
    auto snap = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY " + order + ";", RecordsetType::Snapshot);
    auto rs = open(order);
    ASSERT_TRUE(snap && rs);
    EXPECT_EQ(snap->windowReads(), 0) << "a snapshot holds its rows";
    EXPECT_EQ(rs->windowReads(), 1) << "only the first window is read with the set";
    ASSERT_EQ(rs->recordCount(), kRows);
    snap->moveFirst();
    rs->moveFirst();
    for (int p = 0; p < kRows; ++p) {
        EXPECT_EQ(rs->absolutePosition(), p);
        EXPECT_EQ(row(*rs), row(*snap)) << p;
        EXPECT_EQ(rs->valueAt(p, rs->fieldIndex("AcName")), snap->value("AcName")) << p;
        rs->moveNext();
        snap->moveNext();
    }
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->windowReads(), (kRows + 3) / 4);
    // Back over the edges of the windows, and jumps.
    for (int p : {kRows - 1, 8, 7, 4, 3, 0, 40, 39, 20}) {
        ASSERT_TRUE(rs->setAbsolutePosition(p));
        ASSERT_TRUE(snap->setAbsolutePosition(p));
        EXPECT_EQ(row(*rs), row(*snap)) << p;
        rs->movePrevious();
        snap->movePrevious();
        if (p > 0)
            EXPECT_EQ(row(*rs), row(*snap)) << p - 1;
    }
    EXPECT_EQ(rs->field(rs->fieldIndex("AcAMT")).type, dao::FieldType::Double);
}

TEST_P(KeyedRecordset, AJumpReadsAFewRowsAndMovingOnReadsTheRest)
{
    dao::RowStore::windowRows = 8;
    const int savedJump = dao::RowStore::jumpRows;
    dao::RowStore::jumpRows = 2;
    auto snap = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", RecordsetType::Snapshot);
    auto rs = open();
    ASSERT_TRUE(snap && rs);
    EXPECT_EQ(rs->windowReads(), 1);
    auto same = [&](int p) {
        EXPECT_TRUE(snap->setAbsolutePosition(p));
        EXPECT_EQ(rs->absolutePosition(), p);
        EXPECT_EQ(row(*rs), row(*snap)) << p;
    };

    ASSERT_TRUE(rs->setAbsolutePosition(21));   // rows 20 and 21 of the window 16..23
    same(21);
    EXPECT_EQ(rs->windowReads(), 2);
    rs->moveNext();                             // the rest of the window, once
    same(22);
    EXPECT_EQ(rs->windowReads(), 3);
    for (int p = 21; p >= 16; --p) {
        rs->movePrevious();
        same(p);
    }
    EXPECT_EQ(rs->windowReads(), 3);

    // An edit in a window read in part, then the rest of it read around the edit.
    ASSERT_TRUE(rs->setAbsolutePosition(37));
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcAMT", 500.0);
    ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    const int reads = rs->windowReads();
    for (int p : {36, 35, 36}) {
        p < rs->absolutePosition() ? rs->movePrevious() : rs->moveNext();
        same(p);
    }
    EXPECT_EQ(rs->windowReads(), reads + 1);
    ASSERT_TRUE(rs->setAbsolutePosition(37));
    EXPECT_EQ(rs->value("AcAMT").toDouble(), 500.0);
    ASSERT_TRUE(rs->setAbsolutePosition(40));   // the last window holds one row
    same(40);
    dao::RowStore::jumpRows = savedJump;
    for (int p = 0; p < kRows; ++p) {
        ASSERT_TRUE(rs->setAbsolutePosition(p));
        if (p != 37)
            same(p);
    }
}

TEST_P(KeyedRecordset, AnotherConnectionsChangesWhileAWindowIsHeld)
{
    auto rs = open();
    auto other = secondConnection();
    ASSERT_TRUE(rs && other);
    ASSERT_TRUE(rs->setAbsolutePosition(1));   // the first window, read with the set
    ASSERT_EQ(row(*rs), codeAt(1) + "|" + nameAt(1) + "|1");
    ASSERT_TRUE(other->execute("UPDATE GLF010 SET AcName = '別人改的' WHERE AcCode = 'K001';", ExecOption::FailOnError));
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = 'K002';", ExecOption::FailOnError));
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = 'K021';", ExecOption::FailOnError));

    // Changed after it was read: the edit is refused, the other's change stays.
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcAMT", 99.0);
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::WriteConflict);
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = 'K001';"), "別人改的|1");
    rs->cancelUpdate();
    EXPECT_EQ(rs->value("AcName").toString(), "別人改的");

    // Deleted after its window was read: still shown, and reported as deleted on save.
    rs->moveNext();
    EXPECT_EQ(rs->value("AcName").toString(), nameAt(2));
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcName", "x");
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::RecordDeleted);
    EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = 'K002';"), "0") << "not re-created";
    rs->cancelUpdate();

    // Deleted before its window was read: the row keeps its place, without fields, and cannot be edited.
    ASSERT_TRUE(rs->setAbsolutePosition(21));
    EXPECT_EQ(rs->value("AcCode").toString(), codeAt(21));
    EXPECT_FALSE(rs->value("AcName").isValid());
    EXPECT_FALSE(rs->edit());
    EXPECT_EQ(rs->lastError().number, dao::err::RecordDeleted);
    EXPECT_EQ(rs->recordCount(), kRows);
    rs->moveNext();
    EXPECT_EQ(row(*rs), codeAt(22) + "|" + nameAt(22) + "|22");
}

TEST_P(KeyedRecordset, BookmarksAndClonesAcrossWindows)
{
    auto rs = open();
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->setAbsolutePosition(2));
    const dao::Bookmark early = rs->bookmark();
    ASSERT_TRUE(rs->setAbsolutePosition(37));
    const dao::Bookmark late = rs->bookmark();

    // A clone has its own position over the same rows.
    auto c = rs->clone();
    ASSERT_TRUE(c->setBookmark(early));
    EXPECT_EQ(c->value("AcCode").toString(), codeAt(2));
    EXPECT_EQ(rs->absolutePosition(), 37);
    c->moveNext();
    EXPECT_EQ(c->absolutePosition(), 3);
    c->moveNext();
    EXPECT_EQ(row(*c), codeAt(4) + "|" + nameAt(4) + "|4") << "over the window's edge";

    // An edit through the clone shows in the set, also once its window was dropped and read again.
    ASSERT_TRUE(c->edit());
    c->setValue("AcName", "經由複本");
    ASSERT_TRUE(c->update()) << c->lastError().text.toStdString();
    for (int p = 8; p < kRows; p += 4)
        rs->setAbsolutePosition(p);   // more windows than are held
    ASSERT_TRUE(rs->setAbsolutePosition(4));
    EXPECT_EQ(rs->value("AcName").toString(), "經由複本");

    // A code changed by an edit is refused unless the code that carries it
    // holds the permit; then the row is found again by its new key.
    ASSERT_TRUE(rs->setBookmark(early));
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcCode", "K002X");
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::FieldNotUpdatable);
    {
        const dao::KeyChangePermit other("GLF010", codeAt(3), "K002X");
        EXPECT_FALSE(rs->update()) << "a permit for another row";
    }
    {
        const dao::KeyChangePermit permit("GLF010", codeAt(2), "K002X");
        ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    }
    for (int p = 8; p < kRows; p += 4)
        rs->setAbsolutePosition(p);
    ASSERT_TRUE(rs->setBookmark(early));
    EXPECT_EQ(row(*rs), "K002X|" + nameAt(2) + "|2");

    // A row deleted through the clone: its bookmark is gone for both, positions close up.
    ASSERT_TRUE(c->setBookmark(late));
    ASSERT_TRUE(c->remove());
    EXPECT_FALSE(rs->setBookmark(late));
    EXPECT_EQ(rs->recordCount(), kRows - 1);
    ASSERT_TRUE(rs->setAbsolutePosition(37));
    EXPECT_EQ(rs->value("AcCode").toString(), codeAt(38));

    // A row added lands at the end of the key list, with its fields.
    ASSERT_TRUE(rs->addNew());
    rs->setValue("AcCode", "K999");
    rs->setValue("AcName", "新增");
    ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    EXPECT_EQ(c->recordCount(), kRows);
    ASSERT_TRUE(c->moveLast());
    const dao::Bookmark added = c->bookmark();
    EXPECT_EQ(c->value("AcName").toString(), "新增");
    EXPECT_EQ(c->value("AcAMT").toDouble(), 0.0) << "the default the engine filled";
    ASSERT_TRUE(rs->setBookmark(early));
    ASSERT_TRUE(rs->setBookmark(added));
    EXPECT_EQ(rs->value("AcCode").toString(), "K999");
}

// The key list takes ASCII codes as the engine holds them and decodes the
// others: either way each key finds its row when its window is read.
TEST_P(KeyedRecordset, KeysOfEveryKindOfTextFindTheirRows)
{
    const QStringList codes = {"零用金01", "Ab'c", "é9", "Z 1", "１２"};
    for (const QString& code : codes)
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES (%1, %2, 1);")
                                      .arg(dao::quoted(code), dao::quoted("名" + code)),
                                  ExecOption::FailOnError));
    auto rs = open();
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->recordCount(), kRows + codes.size());
    QStringList seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString code = rs->value("AcCode").toString();
        EXPECT_EQ(rs->value("AcName").toString(), code.startsWith('K') ? nameAt(code.mid(1).toInt()) : "名" + code);
        seen << code;
    }
    for (const QString& code : codes)
        EXPECT_TRUE(seen.contains(code)) << code.toStdString();
    EXPECT_EQ(seen.size(), kRows + codes.size());
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyedRecordset, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

class KeyOrderedRecordset : public KeyedRecordset {
protected:
    void SetUp() override
    {
        KeyedRecordset::SetUp();
        m_savedChunk = dao::RowStore::keyChunk;
        dao::RowStore::keyChunk = 6;
    }
    void TearDown() override
    {
        dao::RowStore::keyChunk = m_savedChunk;
        KeyedRecordset::TearDown();
    }
    // Every row from the first on, as "code|name|amount" lines, with the positions checked.
    static QStringList walk(dao::Recordset& rs)
    {
        QStringList rows;
        int p = 0;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            EXPECT_EQ(rs.absolutePosition(), p++);
            rows << row(rs);
        }
        return rows;
    }
    static QString full(int i) { return codeAt(i) + "|" + nameAt(i) + "|" + QString::number(i); }

    int m_savedChunk = 0;
};

TEST_P(KeyOrderedRecordset, OpensOnTheFirstKeysAndListsTheRestAsItMoves)
{
    auto rs = open();
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->keysListed(), 6);
    EXPECT_EQ(rs->recordCount(), kRows) << "counted, not listed";
    EXPECT_EQ(rs->keysListed(), 6);
    EXPECT_EQ(row(*rs), full(0));

    // Each case on a set just opened: what it does, the row it lands on (-1: none), and at most how many keys it listed.
    struct Case {
        const char* name;
        std::function<bool(dao::Recordset&)> act;
        int landsOn;
        int listedAtMost;
    };
    const Case cases[] = {
        {"next over the listed edge", [](dao::Recordset& r) { for (int i = 0; i < 7; ++i) r.moveNext(); return true; }, 7, 12},
        {"last, then back over windows and chunks",
         [](dao::Recordset& r) {
             r.moveLast();
             for (int i = 0; i < 6; ++i)
                 r.movePrevious();
             return true;
         },
         34, kRows},
        {"a position not listed", [](dao::Recordset& r) { return r.setAbsolutePosition(30); }, 30, 31},
        {"a move far past the listed", [](dao::Recordset& r) { return r.move(25); }, 25, 26},
        {"a move just past the end", [](dao::Recordset& r) { r.move(kRows); return r.eof(); }, -1, kRows},
        {"a position past the end", [](dao::Recordset& r) { return !r.setAbsolutePosition(kRows); }, 0, kRows},
        {"back from the end", [](dao::Recordset& r) { r.move(kRows); return r.movePrevious(); }, kRows - 1, kRows},
        {"a clone's bookmark of a row not listed by the set when opened",
         [](dao::Recordset& r) {
             auto c = r.clone();
             c->setAbsolutePosition(37);
             return r.setBookmark(c->bookmark());
         },
         37, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = open();
        ASSERT_TRUE(r);
        EXPECT_TRUE(c.act(*r));
        if (c.landsOn < 0) {
            EXPECT_FALSE(r->hasCurrent());
        } else {
            EXPECT_EQ(r->absolutePosition(), c.landsOn);
            EXPECT_EQ(row(*r), full(c.landsOn));
        }
        EXPECT_LE(r->keysListed(), c.listedAtMost);
        EXPECT_EQ(r->recordCount(), kRows);
    }

    // A row read by position, as the grid does, lists only that far.
    EXPECT_EQ(rs->valueAt(20, rs->fieldIndex("AcName")).toString(), nameAt(20));
    EXPECT_LE(rs->keysListed(), 21);
    EXPECT_FALSE(rs->valueAt(kRows, 0).isValid());
    rs->resetRowsRead();
    QStringList expected;
    for (int i = 0; i < kRows; ++i)
        expected << full(i);
    EXPECT_EQ(walk(*rs), expected);
}

TEST_P(KeyOrderedRecordset, DeletesAddsAndRenamesAtTheListedEdge)
{
    QStringList expected;
    for (int i = 0; i < kRows; ++i)
        expected << full(i);

    // The listed keys deleted, to the last one: the rows after them are listed on the way.
    auto rs = open();
    ASSERT_TRUE(rs);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(rs->remove()) << i;
        rs->moveNext();
    }
    ASSERT_TRUE(rs->remove());
    EXPECT_EQ(rs->keysListed(), 6);
    EXPECT_EQ(rs->recordCount(), kRows - 6);
    EXPECT_FALSE(rs->bof());
    ASSERT_TRUE(rs->moveFirst());
    EXPECT_EQ(row(*rs), full(6));
    EXPECT_EQ(rs->absolutePosition(), 0);
    ASSERT_TRUE(rs->moveLast());
    EXPECT_EQ(rs->absolutePosition(), kRows - 7);
    EXPECT_EQ(walk(*rs), expected.mid(6));
    m_db->execute("DELETE FROM GLF010;", ExecOption::FailOnError);
    for (int i = 0; i < kRows; ++i)
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('%1', '%2', %3);")
                                      .arg(codeAt(i), nameAt(i))
                                      .arg(i),
                                  ExecOption::FailOnError));

    // A row added whose key sorts among the rows not listed yet: at the end, as in any set, and once.
    rs = open();
    ASSERT_TRUE(rs->addNew());
    rs->setValue("AcCode", "K0305");
    rs->setValue("AcName", "新增");
    ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    EXPECT_EQ(rs->recordCount(), kRows + 1);
    EXPECT_EQ(walk(*rs), expected + QStringList{"K0305|新增|0"});
    ASSERT_TRUE(m_db->execute("DELETE FROM GLF010 WHERE AcCode = 'K0305';", ExecOption::FailOnError));

    // A listed row renamed to a key not listed yet keeps its place, and shows once.
    rs = open();
    ASSERT_TRUE(rs->setAbsolutePosition(5));
    ASSERT_TRUE(rs->edit());
    rs->setValue("AcCode", "K0355");
    {
        const dao::KeyChangePermit permit("GLF010", codeAt(5), "K0355");
        ASSERT_TRUE(rs->update()) << rs->lastError().text.toStdString();
    }
    QStringList renamed = expected;
    renamed[5] = "K0355|" + nameAt(5) + "|5";
    EXPECT_EQ(walk(*rs), renamed);
    ASSERT_TRUE(rs->requery());
    EXPECT_EQ(rs->keysListed(), 6) << "read again from the first keys";
    EXPECT_EQ(rs->recordCount(), kRows);
    QStringList sorted = renamed;
    sorted.move(5, 35);
    EXPECT_EQ(walk(*rs), sorted);
}

TEST_P(KeyOrderedRecordset, AnotherConnectionsChangesBeyondTheListedKeys)
{
    auto rs = open();
    auto other = secondConnection();
    ASSERT_TRUE(rs && other);
    ASSERT_EQ(rs->recordCount(), kRows);
    // Within the listed keys the row keeps its place, as in any set; beyond
    // them the set lists what the table holds when it gets there.
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = 'K002';", ExecOption::FailOnError));
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = 'K021';", ExecOption::FailOnError));
    ASSERT_TRUE(other->execute("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('K0305', '別人加的', 7);",
                               ExecOption::FailOnError));
    QStringList seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        seen << rs->value("AcCode").toString();
    EXPECT_EQ(seen.size(), kRows);
    EXPECT_TRUE(seen.contains("K002"));
    EXPECT_FALSE(seen.contains("K021"));
    EXPECT_EQ(seen.indexOf("K002"), 2);
    EXPECT_EQ(seen.indexOf("K0305"), 30);
    EXPECT_EQ(rs->recordCount(), kRows);
}

INSTANTIATE_TEST_SUITE_P(Engines, KeyOrderedRecordset, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

}  // namespace
