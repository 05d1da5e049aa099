// The record seek: binary search by relative moves on a clone.

#include "Engines.h"
#include "SuiteTree.h"
#include "common/PickerLists.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"

#include <QLineEdit>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test gets its own SQLite database, built by makeDatabase in a fresh temporary directory.
// The ASSERT in SetUp stops the test when no database comes back.
class SeekRecord : public testing::Test {
protected:
    void SetUp() override
    {
        m_db = makeDatabase(Engine::SQLite, "GLS", m_dir);
        ASSERT_TRUE(m_db);
    }
    // Replaces every GLF610 row with the given codes, in the order given, and names them n0, n1
    // and so on. It returns a dynaset sorted by AcSort with that column renamed Code, so the seeks
    // in these tests search the field "Code". For {"1101", "1102", "1103"} the rows are 1101/n0,
    // 1102/n1 and 1103/n2.
    std::unique_ptr<dao::Recordset> list(const QStringList& codes)
    {
        m_db->execute("DELETE FROM GLF610;");
        int n = 0;
        for (const QString& c : codes)
            m_db->execute(QString("INSERT INTO GLF610 (AcSort, SortName) VALUES ('%1', 'n%2');").arg(c).arg(n++),
                          dao::ExecOption::FailOnError);
        auto rs = m_db->openRecordset("SELECT GLF610.AcSort AS Code, GLF610.SortName FROM GLF610 ORDER BY GLF610.AcSort;",
                                      dao::RecordsetType::Dynaset);
        // The set is put on its first row before any seek.
        rs->moveFirst();
        return rs;
    }
    // It is declared before m_db, so it is destroyed after it: the database closes before the
    // directory holding its file is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<dao::Database> m_db;
};

// The cases run in turn on one set, and each starts where the last one stopped. A missing code
// leaves the set on a neighbouring row: 1104, past the end, stops on the last row (2), and 1100,
// before the start, stops on the first row (0). The sought text is trimmed first, so " 1103 "
// finds row 2.
TEST_F(SeekRecord, FindsOrLeavesTheNeighbour)
{
    struct Case {
        const char* seek;
        bool found;
        int position;  // 0-based position reached
    };
    auto rs = list({"1101", "1102", "1103"});
    const Case cases[] = {{"1102", true, 1}, {"1104", false, 2}, {"1100", false, 0}, {"1101", true, 0}, {" 1103 ", true, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(voz::SeekRecord(*rs, "Code", c.seek), c.found) << c.seek;
        EXPECT_EQ(rs->absolutePosition(), c.position) << c.seek;
    }
}

// "ab" starts with 0x61 and "AB" with 0x41, so they never compare equal. On an empty list the seek
// fails and the set is left at its end.
TEST_F(SeekRecord, OneRowEmptyAndCase)
{
    auto one = list({"AB"});
    EXPECT_FALSE(voz::SeekRecord(*one, "Code", "ab")) << "codes compare as the list is sorted: by character code";
    EXPECT_TRUE(voz::SeekRecord(*one, "Code", "AB"));
    EXPECT_FALSE(voz::SeekRecord(*one, "Code", "ZZ"));
    EXPECT_EQ(one->absolutePosition(), 0);
    auto none = list({});
    EXPECT_FALSE(voz::SeekRecord(*none, "Code", "x"));
    EXPECT_TRUE(none->eof());
}

// Each case puts rows that differ only in case, or in '_', beside the target. A seek that compared
// in any other order than the list's would stop on the wrong row. '_' is 0x5F, between 'A' (0x41)
// and 'a' (0x61), so 1A01, 1_01 and 1a01 sit at 0, 1 and 2.
TEST_F(SeekRecord, ComparesInTheListsOwnOrder)
{
    // The list is sorted by character code: upper case, then '_', then lower case.
    struct Case {
        QStringList codes;
        const char* seek;
        int position;  // the row holding exactly the code sought
    };
    const Case cases[] = {{{"A150", "B200", "a150"}, "a150", 2},
                          {{"A150", "B200", "a150"}, "A150", 0},
                          {{"1_01", "1A01"}, "1A01", 0},
                          {{"1_01", "1A01", "1a01"}, "1_01", 1}};
    for (const Case& c : cases) {
        auto rs = list(c.codes);
        EXPECT_TRUE(voz::SeekRecord(*rs, "Code", c.seek)) << c.seek;
        // The row reached must hold the code exactly, not a variant that differs only in case.
        EXPECT_EQ(rs->value("Code").toString(), QString(c.seek));
        EXPECT_EQ(rs->absolutePosition(), c.position) << c.seek;
    }
}

// The set is opened before its rows exist and only sees them after requery. Code takes the first
// two characters of AcSort, so 130, 131 and 132 all read 13, at 0-based positions 3, 4 and 5. The
// seek must stop on 3, not on whichever of them the halving meets first.
TEST_F(SeekRecord, DuplicatesLandOnTheFirst)
{
    // Duplicate keys are possible in a list without a unique key: two fields of one row.
    auto rs = m_db->openRecordset(
        "SELECT Left(GLF610.AcSort,2) AS Code FROM GLF610 ORDER BY GLF610.AcSort;", dao::RecordsetType::Snapshot);
    ASSERT_TRUE(rs);
    m_db->execute("DELETE FROM GLF610;");
    for (const char* c : {"10", "11", "12", "130", "131", "132", "14"})
        m_db->execute(QString("INSERT INTO GLF610 (AcSort) VALUES ('%1');").arg(c));
    rs->requery();
    EXPECT_TRUE(voz::SeekRecord(*rs, "Code", "13"));
    EXPECT_EQ(rs->absolutePosition(), 3) << "rows 4, 5 and 6 hold 13: the first of them";
}

TEST_F(SeekRecord, ReadsAboutLogNRows)
{
    QStringList codes;
    for (int i = 0; i < 5000; ++i)
        codes << QString("C%1").arg(i, 5, 10, QChar('0'));
    auto rs = list(codes);
    // C0123x is missing: 'x' sorts after every digit, so it falls between C01239 and C01240. Those
    // are the two rows the final check accepts.
    for (const QString& target : {QString("C00000"), QString("C02500"), QString("C04999"), QString("C01234"), QString("C0123x")}) {
        // The counter is zeroed before each seek, so the bound applies to that seek alone, which
        // starts from wherever the previous one stopped.
        rs->resetRowsRead();
        voz::SeekRecord(*rs, "Code", target);
        EXPECT_LE(rs->rowsRead(), 14) << target.toStdString() << ": log2(5000) + 1 rows at most";
        // A count of zero would mean nothing was counted, and the upper bound would then pass
        // without proving anything.
        EXPECT_GT(rs->rowsRead(), 0);
    }
    const QString reached = rs->value("Code").toString();
    EXPECT_TRUE(reached == "C01239" || reached == "C01240") << reached.toStdString() << ": a missing code leaves a neighbour";
}

// The 5000 rows go in inside one transaction. windowReads is read before each seek and must be
// unchanged after it, while rowsRead stays within the same 14-row bound as above.
TEST_F(SeekRecord, OnTheScreensSetReadsKeysOnly)
{
    // The screen's set keeps only the codes and reads the other fields by
    // code, a window at a time: a seek by code reads none of them.
    dao::DbError e;
    ASSERT_TRUE(m_db->beginTrans());
    for (int i = 0; i < 5000; ++i)
        m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName) VALUES ('C%1', 'n%2');").arg(i, 5, 10, QChar('0')).arg(i));
    ASSERT_TRUE(m_db->commitTrans());
    auto rs = m_db->openRecordset("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;", dao::RecordsetType::Dynaset, &e);
    ASSERT_TRUE(rs) << e.text.toStdString();
    ASSERT_EQ(rs->recordCount(), 5000);
    rs->moveFirst();
    for (const QString& target : {QString("C04999"), QString("C02500"), QString("C01234"), QString("C0123x")}) {
        const qint64 windows = rs->windowReads();
        rs->resetRowsRead();
        voz::SeekRecord(*rs, "AcCode", target);
        EXPECT_EQ(rs->windowReads(), windows) << target.toStdString();
        EXPECT_LE(rs->rowsRead(), 14) << target.toStdString();
    }
    // After a seek finds its row, a non-key field must give that row's value: C03210 was inserted
    // with the name n3210.
    EXPECT_TRUE(voz::SeekRecord(*rs, "AcCode", "C03210"));
    EXPECT_EQ(rs->value("AcName").toString(), "n3210") << "the row's fields come with it";
}

// SetDBCombo shows in the picker the list row whose code equals the box's trimmed text, or
// nothing. Unlike SeekRecord alone, a missing code such as 9999 leaves no neighbour shown. The row
// text is the code padded with blanks to 11 characters, then the name: 1102 plus 7 blanks gives
// "1102       n1".
TEST_F(SeekRecord, PickerShowsTheTypedCodesRowOrNothing)
{
    guiApp();
    // Only the rows are needed here; the picker reads them through listSource.
    list({"1101", "1102", "1103"});
    forms::DataControl listSource;
    listSource.setDatabase(m_db.get());
    listSource.setRecordSource(voz::ListStatement("GLF610", QString()));
    forms::DataCombo picker;
    picker.setRowSource(&listSource);
    QLineEdit box;
    box.setMaxLength(10);
    voz::SetDBCombo("AcSort", &box, &picker, &listSource);
    EXPECT_EQ(picker.text(), "") << "a list not yet open shows nothing";
    ASSERT_TRUE(listSource.refresh());
    struct Row {
        const char* typed;
        const char* shown;
    };
    const Row rows[] = {{"1102", "1102       n1"}, {" 1103 ", "1103       n2"}, {"9999", ""}, {"", ""}};
    for (const Row& r : rows) {
        box.setText(r.typed);
        voz::SetDBCombo("AcSort", &box, &picker, &listSource);
        EXPECT_EQ(picker.text(), QString(r.shown)) << r.typed;
    }
}

}  // namespace
