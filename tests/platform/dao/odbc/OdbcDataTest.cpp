// Values, errors and transactions against the live server.
#include "ServerFixture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <climits>

using namespace dao;

namespace {

// Wraps each int of a brace list in a QVariant, so that a case table can give plain integers where
// a QVariantList is wanted. An empty list gives an empty QVariantList.
QVariantList ints(std::initializer_list<int> values)
{
    QVariantList out;
    for (int v : values)
        out << v;
    return out;
}

// Used only in failure messages. An invalid variant has no type name and prints as "null". The
// text is cut to 40 characters, so the 50000-byte binary below prints only its first 40.
std::string describe(const QVariant& v)
{
    return std::string(v.typeName() ? v.typeName() : "null") + " " + v.toString().left(40).toStdString();
}

}  // namespace

// Adds nothing to ServerTest. Its tests use the fixture's db and its run, select and column
// helpers.
class OdbcData : public ServerTest {};

TEST_F(OdbcData, ConnectsAndNamesTheServer)
{
    EXPECT_EQ(db->dbmsName().toStdString(), "PostgreSQL");
    EXPECT_EQ(db->dialect(), Dialect::PostgreSQL);
    EXPECT_TRUE(db->isOpen());
    // The open connection must point at the suite's scratch database, not at the server's default
    // one.
    EXPECT_EQ(column(QStringLiteral("SELECT current_database()")), QStringList{s_scratch->name()});

    // Once closed, a statement must fail and be classed as a connection error, with no other error
    // kind.
    db->close();
    EXPECT_FALSE(db->isOpen());
    DbError e;
    EXPECT_FALSE(db->exec(QStringLiteral("SELECT 1"), {}, nullptr, &e));
    EXPECT_EQ(e.kind, ErrorClass::Connection);
}

TEST_F(OdbcData, ValuesRoundTripUnchanged)
{
    TableDef t;
    // The table and column names mix CJK and Latin text. The SQL below writes the table as
    // 科目values, and the columns come back in lower case ("name", "note"), so the identifiers were
    // created folded to lower case.
    t.name = QStringLiteral("科目Values");
    t.fields = {makeField(QStringLiteral("コード"), FieldType::Text, 20, true),
                makeField(QStringLiteral("Name"), FieldType::Text, 40),
                makeField(QStringLiteral("Note"), FieldType::Memo),
                makeField(QStringLiteral("Amount"), FieldType::Double),
                makeField(QStringLiteral("Balance"), FieldType::Currency),
                makeField(QStringLiteral("Posted"), FieldType::Date),
                makeField(QStringLiteral("Active"), FieldType::Boolean),
                makeField(QStringLiteral("Level"), FieldType::Integer),
                makeField(QStringLiteral("Seq"), FieldType::Long),
                makeField(QStringLiteral("Raw"), FieldType::Binary)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("コード")}, true, true)};
    DbError e;
    ASSERT_TRUE(db->createTable(t, {}, &e)) << e.engineText;

    // Every byte value 0 to 255 once, the zero byte included, so any cut or translation of binary
    // data shows.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // 50000 bytes in a repeating pattern. For example, i = 37 gives 259 % 256 = 3. A value this
    // large must come back whole and in order.
    QByteArray large;
    for (int i = 0; i < 50000; ++i)
        large.append(char((i * 7) % 256));
    // 12000 copies of one CJK character, then a different last one, so a cut at any length loses
    // the last character.
    const QString longCjk = QString(12000, QChar(0x4F1A)) + QStringLiteral("終");

    // Each row goes in as it is and must come back equal; a date alone comes
    // back as midnight of that day.
    struct Row {
        QVariantList in;
        QVariantList out;
    };
    // A leap day with milliseconds, to check that both the day and the sub-second part survive.
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 45, 59, 123));
    // Quotes, an ampersand and double quotes would break a statement if values were spliced into
    // it. 0.1 has no exact binary form. 32767 and INT_MIN are the ends of the Integer and Long
    // ranges. Values are listed in column order.
    const QVariantList first{QStringLiteral("A'1"), QStringLiteral("O'Neil & \"Sons\""),
                             QStringLiteral("勘定科目の説明 'quoted' \"double\""), 0.1, 1234.5678, stamp, true,
                             32767, INT_MIN, allBytes};
    // A tab, a control character and a character outside the 16-bit range (written as a surrogate
    // pair in QString), together with the opposite range ends -32768 and INT_MAX, a huge negative
    // double and an early date.
    const QVariantList second{QStringLiteral("漢字\t"), QStringLiteral("𠮷野家 末尾\x01"), longCjk, -1e300, -0.0001,
                              QDate(1900, 1, 1), false, -32768, INT_MAX, large};
    QVariantList secondOut = second;
    // Index 5 is the Posted column. Only this row's expected output differs from its input.
    secondOut[5] = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    // The key "NULLS", then one null for each of the other nine columns, so every field type is
    // checked with a null value.
    QVariantList nulls{QStringLiteral("NULLS")};
    for (int i = 1; i < 10; ++i)
        nulls << QVariant();
    const Row rows[] = {{first, first}, {second, secondOut}, {nulls, nulls}};

    for (const auto& row : rows) {
        qint64 n = 0;
        // n receives the affected row count; each insert must report exactly one.
        run(QStringLiteral("INSERT INTO 科目values VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), row.in, &n);
        EXPECT_EQ(n, 1);
    }
    for (const auto& row : rows) {
        // Each row is found by its key, passed as a parameter, which also checks that a CJK key
        // compares equal to itself.
        const ResultTable r = select(QStringLiteral("SELECT * FROM 科目values WHERE コード = ?"), {row.in[0]});
        ASSERT_EQ(r.rows.size(), 1u) << row.in[0].toString();
        ASSERT_EQ(r.rows[0].size(), row.out.size());
        for (qsizetype i = 0; i < row.out.size(); ++i) {
            const QVariant& got = r.rows[0][i];
            const QVariant& want = row.out[i];
            // A null must come back as an invalid QVariant, not as a typed value that happens to
            // be null.
            if (want.isNull()) {
                EXPECT_FALSE(got.isValid()) << "column " << i << ": " << describe(got);
                continue;
            }
            // The type is checked on its own, because equality alone could accept a value of
            // another type that converts to the same value.
            EXPECT_EQ(got.typeId(), want.typeId()) << "column " << i << ": " << describe(got);
            EXPECT_TRUE(got == want) << "column " << i << ": " << describe(got) << " != " << describe(want);
        }
    }

    // WHERE false returns no rows but still describes the columns. This checks the field types and
    // sizes read back from the server.
    const ResultTable r = select(QStringLiteral("SELECT * FROM 科目values WHERE false"));
    struct Col {
        const char* name;
        FieldType type;
        int size;
    };
    // Only the Text columns report their declared length; every other type reports size 0. Column
    // names are expected in lower case.
    const Col expected[] = {{"コード", FieldType::Text, 20}, {"name", FieldType::Text, 40},
                            {"note", FieldType::Memo, 0},    {"amount", FieldType::Double, 0},
                            {"balance", FieldType::Currency, 0}, {"posted", FieldType::Date, 0},
                            {"active", FieldType::Boolean, 0},   {"level", FieldType::Integer, 0},
                            {"seq", FieldType::Long, 0},         {"raw", FieldType::Binary, 0}};
    ASSERT_EQ(r.columns.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.columns[i].name.toStdString(), expected[i].name);
        EXPECT_EQ(r.columns[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(r.columns[i].size, expected[i].size) << expected[i].name;
    }
    EXPECT_TRUE(r.rows.empty());
}

TEST_F(OdbcData, PureDatesAndComputedColumns)
{
    // Computed columns with no table behind them: a date literal, an aggregate, a concatenation
    // with a parameter, and a numeric(19,4) cast.
    const ResultTable r = select(QStringLiteral("SELECT DATE '2024-03-01', count(*), 'x' || ?, 2.5::numeric(19,4)"),
                                 {QStringLiteral("y")});
    ASSERT_EQ(r.rows.size(), 1u);
    // A pure date expression comes back as QDate. The Date field in the table above comes back as
    // a QDateTime at midnight.
    EXPECT_EQ(r.rows[0][0].typeId(), QMetaType::QDate);
    EXPECT_EQ(r.rows[0][0].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(r.columns[1].type, FieldType::Long);
    // count(*) with no FROM counts the single implicit row, so 1. Its column is typed Long.
    EXPECT_EQ(r.rows[0][1].toLongLong(), 1);
    EXPECT_EQ(r.rows[0][2].toString().toStdString(), "xy");
    // numeric(19,4) is reported as Currency, like the Balance field created as Currency above.
    EXPECT_EQ(r.columns[3].type, FieldType::Currency);
    EXPECT_EQ(r.rows[0][3].toDouble(), 2.5);
}

// Results of short columns are fetched many rows at a time: every block,
// the nulls in it, and a text longer than the driver declares its column
// must come back as the row-by-row read gives them, streamed or kept.
TEST_F(OdbcData, RowsReadInBlocksComeBackWhole)
{
    // All columns are short except "free", an unbounded varchar. Its long values test text that is
    // longer than the driver declares.
    run(QStringLiteral("CREATE TABLE blocks (id integer PRIMARY KEY, code varchar(12), amount numeric(19,4), "
                       "day date, at timestamp, flag boolean, big bigint, free varchar)"));
    constexpr int count = 2600;
    // Nulls appear in amount every 7th row and in free on most rows. Free holds 250 + g repeats of
    // one character at multiples of 500; for example, g = 500 gives 750 characters. Otherwise it
    // holds 'f' || g at multiples of 3. At g = 1500, which both divide, the first WHEN wins.
    run(QStringLiteral("INSERT INTO blocks SELECT g, '科' || g, CASE WHEN g % 7 = 0 THEN NULL ELSE g * 1.25 END, "
                       "DATE '2024-01-01' + g, TIMESTAMP '2024-01-01 00:00:00.250' + g * interval '1 second', "
                       "g % 2 = 0, g * 10000000000, CASE WHEN g % 500 = 0 THEN repeat('長', 250 + g) "
                       "WHEN g % 3 = 0 THEN 'f' || g END FROM generate_series(1, %1) g")
            .arg(count));
    // Mirrors the SQL generator in Qt values. The order of the two free-column branches must match
    // the CASE for g = 1500 to agree.
    const auto expected = [](int g) {
        // g * 1.25 is a whole number of quarters, so it is exact both as a double and in
        // numeric(19,4). The equality checks depend on that.
        QVariantList row{g, QStringLiteral("科%1").arg(g), g % 7 == 0 ? QVariant() : QVariant(g * 1.25),
                         QDate(2024, 1, 1).addDays(g),
                         QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 250)).addSecs(g), g % 2 == 0,
                         qlonglong(g) * 10000000000LL};
        if (g % 500 == 0)
            row << QString(250 + g, QChar(0x9577));
        else if (g % 3 == 0)
            row << QStringLiteral("f%1").arg(g);
        else
            row << QVariant();
        return row;
    };
    // Compares one fetched row with expected(g) and names the read path in failures. The ASSERT
    // inside it returns only from the lambda, so the remaining rows are still checked.
    const auto check = [&](const char* how, int g, const QVariantList& got) {
        const QVariantList want = expected(g);
        ASSERT_EQ(got.size(), want.size()) << how << " row " << g;
        for (qsizetype i = 0; i < want.size(); ++i) {
            if (want[i].isNull())
                EXPECT_FALSE(got[i].isValid()) << how << " row " << g << " column " << i << ": " << describe(got[i]);
            else
                EXPECT_TRUE(got[i] == want[i]) << how << " row " << g << " column " << i << ": " << describe(got[i])
                                               << " != " << describe(want[i]);
        }
    };
    const QString sql = QStringLiteral("SELECT * FROM blocks WHERE id > ? ORDER BY id");

    // id > 0 selects all rows. ORDER BY id makes kept.rows[g - 1] the row with id g.
    const ResultTable kept = select(sql, {0});
    ASSERT_EQ(kept.rows.size(), size_t(count));
    for (int g = 1; g <= count; ++g)
        check("kept", g, kept.rows[size_t(g - 1)]);

    // The same kept statement again, streamed, only some columns picked.
    int seen = 0;
    DbError e;
    // The third argument gets the column descriptions and returns which column indexes to deliver,
    // in that order. The fourth is called once per row with those values.
    ASSERT_TRUE(db->queryEach(
        sql, {0},
        [](QList<FieldInfo>& columns) {
            QList<int> all;
            for (int i = 0; i < columns.size(); ++i)
                all << i;
            return all;
        },
        [&](const QVariantList& values) { check("streamed", ++seen, values); }, &e))
        << e.engineText.toStdString();
    EXPECT_EQ(seen, count);
    seen = 0;
    // id > 2599 leaves only row 2600. Picking {7, 0} delivers free first, then id. Row 2600 is
    // neither a multiple of 500 nor of 3, so its free value is expected null.
    ASSERT_TRUE(db->queryEach(
        sql, {count - 1}, [](QList<FieldInfo>&) { return QList<int>{7, 0}; },
        [&](const QVariantList& values) {
            ++seen;
            ASSERT_EQ(values.size(), 2);
            // On the single call, seen = 1, so the id must be 2599 + 1 = 2600.
            EXPECT_EQ(values[1].toInt(), count - 1 + seen);
            EXPECT_TRUE(values[0] == expected(count - 1 + seen)[7]);
        },
        &e))
        << e.engineText.toStdString();
    EXPECT_EQ(seen, 1);
    // The handle read in blocks serves a one-row statement after it.
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM blocks WHERE id = ?"), {42}), QStringList{QStringLiteral("科42")});
}

TEST_F(OdbcData, RowsAffected)
{
    run(QStringLiteral("CREATE TABLE counts (id integer PRIMARY KEY, grp varchar(5))"));
    for (int id = 1; id <= 5; ++id) {
        qint64 n = -1;
        run(QStringLiteral("INSERT INTO counts VALUES (?, ?)"), {id, QStringLiteral("a")}, &n);
        EXPECT_EQ(n, 1);
    }
    struct Case {
        const char* sql;
        QVariantList params;
        qint64 rows;
    };
    // The cases run in order, and each count follows from the ones before. After the first, ids
    // 1–3 are 'b' and ids 4–5 are 'a'. Deleting 'b' removes 3 and leaves 2. An update that changes
    // nothing still counts its 2 matched rows. The final delete removes those 2.
    const Case cases[] = {
        {"UPDATE counts SET grp = ? WHERE id <= ?", {QStringLiteral("b"), 3}, 3},
        {"UPDATE counts SET grp = 'c' WHERE id > ?", ints({100}), 0},
        {"DELETE FROM counts WHERE id = ?", ints({42}), 0},
        {"DELETE FROM counts WHERE grp = ?", {QStringLiteral("b")}, 3},
        {"UPDATE counts SET grp = grp", {}, 2},
        {"DELETE FROM counts", {}, 2},
    };
    for (const auto& c : cases) {
        qint64 n = -1;
        DbError e;
        // Statements that touch no rows must still succeed and leave no error set.
        EXPECT_TRUE(db->exec(QString::fromUtf8(c.sql), c.params, &n, &e)) << c.sql << ": " << e.engineText;
        EXPECT_EQ(n, c.rows) << c.sql;
        EXPECT_FALSE(e.isError()) << c.sql;
    }
}

TEST_F(OdbcData, FailuresAreClassifiedWithTheirSqlState)
{
    // Each constraint is there to provoke one error class: the key, NOT NULL, CHECK and the
    // varchar length.
    run(QStringLiteral("CREATE TABLE errs (code varchar(4) PRIMARY KEY, name varchar(10) NOT NULL, "
                       "qty integer CHECK (qty >= 0))"));
    // The seed row 'a' makes the first case a duplicate key.
    run(QStringLiteral("INSERT INTO errs VALUES ('a', 'x', 1)"));
    const QString insert = QStringLiteral("INSERT INTO errs VALUES (?, ?, ?)");
    struct Case {
        QString sql;
        QVariantList params;
        bool isQuery;
        ErrorClass kind;
        const char* state;
    };
    // 'toolong' is 7 characters for a varchar(4) column. isQuery picks query or exec. The
    // misspelled SELECT goes through exec.
    const Case cases[] = {
        {insert, {QStringLiteral("a"), QStringLiteral("x"), 1}, false, ErrorClass::UniqueViolation, "23505"},
        {insert, {QStringLiteral("b"), QVariant(), 1}, false, ErrorClass::NotNullViolation, "23502"},
        {insert, {QStringLiteral("c"), QStringLiteral("x"), -1}, false, ErrorClass::CheckViolation, "23514"},
        {insert, {QStringLiteral("toolong"), QStringLiteral("x"), 1}, false, ErrorClass::ValueTooLong, "22001"},
        {QStringLiteral("SELECT * FROM nosuch"), {}, true, ErrorClass::NoSuchTable, "42P01"},
        {QStringLiteral("SELECT nosuch FROM errs"), {}, true, ErrorClass::NoSuchColumn, "42703"},
        {QStringLiteral("UPDATE errs SET nosuch = 1"), {}, false, ErrorClass::NoSuchColumn, "42703"},
        {QStringLiteral("SELEC 1"), {}, false, ErrorClass::Syntax, "42601"},
    };
    for (const auto& c : cases) {
        DbError e;
        ResultTable t;
        const bool ok = c.isQuery ? db->query(c.sql, c.params, &t, &e) : db->exec(c.sql, c.params, nullptr, &e);
        EXPECT_FALSE(ok) << c.sql;
        EXPECT_EQ(e.kind, c.kind) << c.sql << ": " << e.engineText;
        EXPECT_EQ(e.nativeCode.toStdString(), c.state) << c.sql;
        // Every failure carries the same number. Only kind and nativeCode (the SQLSTATE) tell them
        // apart.
        EXPECT_EQ(e.number, err::OdbcCallFailed);
        EXPECT_EQ(e.sql, c.sql);
        EXPECT_FALSE(e.engineText.isEmpty());
    }
    // Only the seed row remains, so none of the refused inserts left a row behind.
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM errs")), QStringList{QStringLiteral("a")});
}

namespace {

TableDef parentTable()
{
    TableDef t;
    t.name = QStringLiteral("Parent");
    t.fields = {makeField(QStringLiteral("Code"), FieldType::Text, 10, true)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Code")}, true, true)};
    return t;
}

TableDef childTable()
{
    TableDef t;
    t.name = QStringLiteral("Child");
    t.fields = {makeField(QStringLiteral("Id"), FieldType::Long, 0, true),
                makeField(QStringLiteral("Code"), FieldType::Text, 10)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Id")}, true, true)};
    return t;
}

// table names the referenced side (Parent) and foreignTable the referencing one (Child). The
// violations tested below follow that direction.
RelationDef parentChild()
{
    RelationDef r;
    r.name = QStringLiteral("ParentChild");
    r.table = QStringLiteral("Parent");
    r.foreignTable = QStringLiteral("Child");
    r.fields = {QStringLiteral("Code")};
    r.foreignFields = {QStringLiteral("Code")};
    return r;
}

}  // namespace

// Creates Parent, then Child with the relation, then one parent P1 and one child pointing at it,
// before each test.
class OdbcRelated : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // If the base setup skipped (no server) or failed, stop before using db.
        if (IsSkipped() || HasFatalFailure())
            return;
        DbError e;
        ASSERT_TRUE(db->createTable(parentTable(), {}, &e)) << e.engineText;
        ASSERT_TRUE(db->createTable(childTable(), {parentChild()}, &e)) << e.engineText;
        run(QStringLiteral("INSERT INTO parent VALUES ('P1')"));
        run(QStringLiteral("INSERT INTO child VALUES (1, 'P1')"));
    }
    // Rolls back a transaction left open by the test before dropping. The child is dropped first
    // because it references the parent. Errors from these calls are ignored.
    void TearDown() override
    {
        if (db && db->isOpen()) {
            DbError e;
            if (db->inTransaction())
                db->rollback(&e);
            db->dropTable(QStringLiteral("Child"), &e);
            db->dropTable(QStringLiteral("Parent"), &e);
        }
    }
};

TEST_F(OdbcRelated, ReferencedParentsAndMissingParentsAreForeignKeyViolations)
{
    // Three ways to break the key: deleting a referenced parent, renaming its key, and inserting a
    // child with no parent.
    const std::pair<QString, QVariantList> cases[] = {
        {QStringLiteral("DELETE FROM parent WHERE code = ?"), {QStringLiteral("P1")}},
        {QStringLiteral("UPDATE parent SET code = ?"), {QStringLiteral("P9")}},
        {QStringLiteral("INSERT INTO child VALUES (?, ?)"), {2, QStringLiteral("nope")}},
    };
    for (const auto& [sql, params] : cases) {
        DbError e;
        EXPECT_FALSE(db->exec(sql, params, nullptr, &e)) << sql;
        EXPECT_EQ(e.kind, ErrorClass::ForeignKeyViolation) << sql << ": " << e.engineText;
        EXPECT_EQ(e.nativeCode.toStdString(), "23503");
    }
    // All three were refused, so P1 is still the only parent.
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM parent")), QStringList{QStringLiteral("P1")});
}

TEST_F(OdbcRelated, DeferredKeysLetTheChildChangeFirst)
{
    DbError e;
    ASSERT_TRUE(db->begin(&e)) << e.text;
    EXPECT_TRUE(db->inTransaction());
    // Checked at once, the child cannot go first...
    EXPECT_FALSE(db->exec(QStringLiteral("UPDATE child SET code = 'P2'"), {}, nullptr, &e));
    EXPECT_EQ(e.kind, ErrorClass::ForeignKeyViolation);
    // ...deferred, it can.
    ASSERT_TRUE(db->deferForeignKeys(&e)) << e.engineText;
    run(QStringLiteral("UPDATE child SET code = ?"), {QStringLiteral("P2")});
    run(QStringLiteral("UPDATE parent SET code = ?"), {QStringLiteral("P2")});
    ASSERT_TRUE(db->commit(&e)) << e.engineText;
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM child")), QStringList{QStringLiteral("P2")});
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM parent")), QStringList{QStringLiteral("P2")});
}

TEST_F(OdbcRelated, ADanglingChildFailsTheCommitAndUndoesEverything)
{
    DbError e;
    ASSERT_TRUE(db->begin(&e));
    ASSERT_TRUE(db->deferForeignKeys(&e)) << e.engineText;
    run(QStringLiteral("INSERT INTO parent VALUES ('P3')"));
    run(QStringLiteral("UPDATE child SET code = 'ZZ'"));
    // At commit the child still points at ZZ, which has no parent. The failed commit ends the
    // transaction and undoes every change, including the insert of P3.
    EXPECT_FALSE(db->commit(&e));
    EXPECT_EQ(e.kind, ErrorClass::ForeignKeyViolation) << e.engineText;
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM child")), QStringList{QStringLiteral("P1")});
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM parent")), QStringList{QStringLiteral("P1")});
    // Back in autocommit: a statement now stays without a commit.
    run(QStringLiteral("INSERT INTO parent VALUES ('P4')"));
    // A second connection sees P4 without any commit, which shows the first one is back in
    // autocommit.
    auto other = connect();
    ASSERT_TRUE(other);
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM parent ORDER BY code"), {}, other.get()),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P4")}));
}

TEST_F(OdbcRelated, DeferringNeedsATransaction)
{
    DbError e;
    // Deferral is refused outside a transaction.
    EXPECT_FALSE(db->deferForeignKeys(&e));
    EXPECT_TRUE(e.isError());
}

// The tx table may outlive a test, so setup creates it only if missing and then empties it.
class OdbcTransactions : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("CREATE TABLE IF NOT EXISTS tx (id integer PRIMARY KEY)"));
        run(QStringLiteral("DELETE FROM tx"));
    }
    // Reads ids in order as strings. Passing another backend reads them through that connection.
    QStringList ids(Backend* on = nullptr) { return column(QStringLiteral("SELECT id FROM tx ORDER BY id"), {}, on); }
};

TEST_F(OdbcTransactions, RollbackDiscardsAndCommitKeeps)
{
    auto other = connect();
    ASSERT_TRUE(other);
    DbError e;
    ASSERT_TRUE(db->begin(&e));
    run(QStringLiteral("INSERT INTO tx VALUES (?)"), {1});
    EXPECT_EQ(ids(), QStringList{QStringLiteral("1")});
    // The second session must not see the row until it is committed.
    EXPECT_TRUE(ids(other.get()).isEmpty()) << "uncommitted row visible elsewhere";
    ASSERT_TRUE(db->rollback(&e)) << e.engineText;
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(ids().isEmpty());

    ASSERT_TRUE(db->begin(&e));
    run(QStringLiteral("INSERT INTO tx VALUES (?)"), {2});
    ASSERT_TRUE(db->commit(&e)) << e.engineText;
    EXPECT_EQ(ids(other.get()), QStringList{QStringLiteral("2")});
}

TEST_F(OdbcTransactions, HelperFunctionsMadeInARolledBackTransactionAreMadeAgain)
{
    // The first call of a helper function makes them in the open transaction;
    // rolled back, they are gone from the session and made again when called.
    auto fresh = connect();
    ASSERT_TRUE(fresh);
    run(QStringLiteral("INSERT INTO tx VALUES (12), (3)"));
    const QString like = QStringLiteral("SELECT id FROM tx WHERE CAST(id AS text) ~* pg_temp.voz_like_regex('1#') ORDER BY id");
    DbError e;
    // Rollback, commit, rollback. After the first rollback the functions must be made again. After
    // the commit they persist. The last rollback runs with them already present.
    for (const bool commit : {false, true, false}) {
        ASSERT_TRUE(fresh->begin(&e));
        EXPECT_EQ(column(like, {}, fresh.get()), QStringList{QStringLiteral("12")});
        ASSERT_TRUE(commit ? fresh->commit(&e) : fresh->rollback(&e)) << e.engineText;
        EXPECT_EQ(column(like, {}, fresh.get()), QStringList{QStringLiteral("12")});
    }
}

TEST_F(OdbcTransactions, AFailedStatementUndoesOnlyItself)
{
    DbError e;
    ASSERT_TRUE(db->begin(&e));
    run(QStringLiteral("INSERT INTO tx VALUES (1)"));
    // Failures found while planning, while running, and in a query.
    const std::pair<const char*, bool> failing[] = {
        {"INSERT INTO tx VALUES (1)", false},
        {"INSERT INTO tx VALUES (", false},
        {"INSERT INTO tx SELECT 5 UNION ALL SELECT 1", false},
        {"UPDATE nosuch SET a = 1", false},
        {"SELECT 1 / (id - 1) FROM tx", true},
    };
    for (const auto& [sql, isQuery] : failing) {
        DbError f;
        ResultTable t;
        EXPECT_FALSE(isQuery ? db->query(QString::fromUtf8(sql), {}, &t, &f)
                             : db->exec(QString::fromUtf8(sql), {}, nullptr, &f))
            << sql;
        EXPECT_TRUE(f.isError()) << sql;
        EXPECT_TRUE(db->inTransaction());
        // Each retry inserts one more than the current count, giving 2 to 6. If the union case
        // kept its 5, the ids would be {1, 2, 3, 5} and this insert of 5 would collide.
        run(QStringLiteral("INSERT INTO tx VALUES (?)"), {ids().size() + 1});
    }
    ASSERT_TRUE(db->commit(&e)) << e.engineText;
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                  QStringLiteral("5"), QStringLiteral("6")}));
}

TEST_F(OdbcTransactions, ADataSourceNameGetsTheSameStatementUndo)
{
    // A data source defined in a private file: the driver is only known
    // after connecting.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto p = testsupport::serverParams();
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
    // The data source names only driver, host, port and a default database. The connect string
    // below then overrides DATABASE with the scratch database.
    ini.write(QStringLiteral("[voz_test_dsn]\nDriver=%1\nServername=%2\nPort=%3\nDatabase=postgres\n")
                  .arg(p->driver, p->host, QString::number(p->port))
                  .toUtf8());
    ini.close();
    // ODBCINI is set only while the backend is created, then restored or unset. The restore comes
    // before the ASSERT so that a failure cannot leave the environment changed.
    const QByteArray previous = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    DbError e;
    auto viaDsn = makeOdbcBackend(QStringLiteral("ODBC;DSN=voz_test_dsn;DATABASE=") + s_scratch->name() + u';',
                                  p->user, p->password, &e);
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
    ASSERT_TRUE(viaDsn) << e.text;
    EXPECT_EQ(viaDsn->dialect(), Dialect::PostgreSQL);

    ASSERT_TRUE(viaDsn->begin(&e));
    ASSERT_TRUE(viaDsn->exec(QStringLiteral("INSERT INTO tx VALUES (1)"), {}, nullptr, &e)) << e.engineText;
    // As with a direct connection, the failed statement inside the transaction undoes only itself.
    EXPECT_FALSE(viaDsn->exec(QStringLiteral("INSERT INTO tx VALUES ("), {}, nullptr, &e));
    ASSERT_TRUE(viaDsn->exec(QStringLiteral("INSERT INTO tx VALUES (2)"), {}, nullptr, &e)) << e.engineText;
    ASSERT_TRUE(viaDsn->commit(&e)) << e.engineText;
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(OdbcTransactions, EndingWithoutBeginningIsAnError)
{
    DbError e;
    // Commit and rollback with no transaction are errors. A second begin is an error too, but it
    // leaves the first transaction open.
    EXPECT_FALSE(db->commit(&e));
    EXPECT_TRUE(e.isError());
    e.clear();
    EXPECT_FALSE(db->rollback(&e));
    EXPECT_TRUE(e.isError());
    ASSERT_TRUE(db->begin(&e));
    e.clear();
    EXPECT_FALSE(db->begin(&e));
    EXPECT_TRUE(e.isError());
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->rollback(&e));
}

TEST_F(OdbcData, CodesCompareInByteOrder)
{
    TableDef t;
    t.name = QStringLiteral("Codes");
    t.fields = {makeField(QStringLiteral("Code"), FieldType::Text, 10, true)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Code")}, true, true)};
    DbError e;
    ASSERT_TRUE(db->createTable(t, {}, &e)) << e.engineText;
    // "12" followed by U+00FF. Both that code point and its UTF-8 bytes lie above every ASCII
    // character, so byte order puts it after "12a" and before "1300". Uppercase 'Z' sorts before
    // lowercase 'a' in byte order.
    const QString high = QStringLiteral("12") + QChar(0xFF);
    for (const QString& code : {QStringLiteral("12"), QStringLiteral("12ZZ"), QStringLiteral("1300"),
                                QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("12a"), high})
        run(QStringLiteral("INSERT INTO codes VALUES (?)"), {code});

    // Byte order gives 12, 12ZZ, 12a, high. A locale-aware order would interleave the upper and
    // lower case letters differently.
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM codes WHERE code <= ? ORDER BY code"), {high}),
              (QStringList{QStringLiteral("12"), QStringLiteral("12ZZ"), QStringLiteral("12a"), high}));
    EXPECT_EQ(column(QStringLiteral("SELECT code FROM codes WHERE code > ? ORDER BY code"), {high}),
              (QStringList{QStringLiteral("1300"), QStringLiteral("Z"), QStringLiteral("a")}));
    // Not just the database's default: the column itself compares bytes.
    EXPECT_EQ(column(QStringLiteral("SELECT collation_name FROM information_schema.columns "
                                    "WHERE table_name = 'codes' AND column_name = 'code'")),
              QStringList{QStringLiteral("C")});
}

TEST(OdbcConnect, BadCredentialsFailAsConnectionWithoutShowingThePassword)
{
    const auto p = testsupport::serverParams();
    // With no server configured, the test is skipped rather than failed.
    if (!p)
        GTEST_SKIP() << "no database server: VOZ_PG_HOST/VOZ_PG_USER unset";
    // A distinctive password. None of the error fields may contain it.
    const QString secret = QStringLiteral("wrong-8841-pw");
    const QString base = testsupport::serverConnect(*p, QStringLiteral("postgres"));
    testsupport::ServerParams closedPort = *p;
    closedPort.port = 1;
    struct Case {
        QString connect;
        QString password;
    };
    // The wrong password given as an argument; the same password embedded as PWD in the connect
    // string with an empty argument; and the port changed to 1, where the connection itself is
    // expected to fail.
    const Case cases[] = {
        {base, secret},
        {QStringLiteral("ODBC;") + base + QStringLiteral("PWD=") + secret + u';', QString()},
        {testsupport::serverConnect(closedPort, QStringLiteral("postgres")), secret},
    };
    for (const auto& c : cases) {
        DbError e;
        auto b = makeOdbcBackend(c.connect, p->user, c.password, &e);
        EXPECT_FALSE(b);
        EXPECT_TRUE(e.isError());
        EXPECT_EQ(e.kind, ErrorClass::Connection) << e.text;
        EXPECT_FALSE(e.engineText.isEmpty());
        // All four text fields of the error are searched, including the SQL and the native code.
        for (const QString& text : {e.text, e.engineText, e.sql, e.nativeCode})
            EXPECT_FALSE(text.contains(secret)) << text;
    }
}
