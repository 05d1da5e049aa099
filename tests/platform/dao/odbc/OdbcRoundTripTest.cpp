// How many exchanges with the server the backend needs, seen through a relay
// on loopback that counts them, and that the shortcuts keep the outcomes.
#include "DelayProxy.h"
#include "ServerFixture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using namespace dao;

// Each test starts with an empty rt table and a fresh relay started toward the configured server.
// Backends made through relayed() pass their exchanges through it, where they are counted.
class OdbcRoundTrips : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        run(QStringLiteral("CREATE TABLE IF NOT EXISTS rt (id integer PRIMARY KEY, name varchar(40), amount double "
                           "precision, day timestamp, flag boolean, big bigint)"));
        run(QStringLiteral("DELETE FROM rt"));
        const auto p = testsupport::serverParams();
        proxy = std::make_unique<testsupport::DelayProxy>(p->host.toStdString(), p->port, 0.0);
        std::string why;
        // If the relay cannot start, the reason is in why.
        ASSERT_TRUE(proxy->start(&why)) << why;
    }

    // A connection through the relay, to the suite's scratch database.
    std::unique_ptr<Backend> relayed(QString connect = {})
    {
        const auto p = testsupport::serverParams();
        testsupport::ServerParams viaRelay = *p;
        viaRelay.host = QStringLiteral("127.0.0.1");
        viaRelay.port = proxy->listenPort();
        if (connect.isEmpty())
            connect = testsupport::serverConnect(viaRelay, s_scratch->name());
        DbError e;
        auto b = makeOdbcBackend(connect, p->user, p->password, &e);
        EXPECT_TRUE(b) << e.text;
        return b;
    }

    // Renders each row of rt as its cells joined by '|', with "~" for null. Two table states can
    // then be compared as string lists, however the rows were written.
    QStringList rows()
    {
        QStringList out;
        for (const auto& r : select(QStringLiteral("SELECT id, name, amount, day, flag, big FROM rt ORDER BY id")).rows) {
            QStringList cells;
            for (const QVariant& v : r)
                cells << (v.isNull() ? QStringLiteral("~") : v.toString());
            out << cells.join(u'|');
        }
        return out;
    }

    std::unique_ptr<testsupport::DelayProxy> proxy;
};

namespace {

// Rows of every kind of value, with nulls and texts that need care.
std::vector<QVariantList> sampleRows(int count)
{
    std::vector<QVariantList> out;
    for (int i = 1; i <= count; ++i) {
        QVariantList r;
        r << i;
        r << (i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("名稱'%1\"\n\\").arg(i)));
        // Amounts that need every digit to come back exact, and ones far from 1.
        r << (i % 5 == 0 ? QVariant() : QVariant(i % 11 == 0 ? i / 3.0 : i % 13 == 0 ? -i * 1e-300 : i * 1.25e200));
        // The day column is a timestamp, so the pure dates at multiples of 3 are stored as
        // midnight.
        r << (i % 3 == 0 ? QVariant(QDate(2024, 1 + i % 12, 1 + i % 28)) : QVariant(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9))));
        r << (i % 2 == 0);
        r << QVariant(qlonglong(i) * 10000000000LL);
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST_F(OdbcRoundTrips, ManyRowsTravelInFewExchangesAndLandAsRowByRow)
{
    using Rows = std::vector<QVariantList>;
    // Each case names a variation, its row count, a change to the sample rows, and the most
    // exchanges the batch may take.
    const struct {
        const char* what;
        int count;
        std::function<void(Rows&)> change;
        std::uint64_t maxTrips;
    } cases[] = {
        {"every kind of value, with nulls: one statement of arrays", 1200, [](Rows&) {}, 6},
        // A column of texts and numbers cannot share one typed buffer.
        {"a column of texts and numbers: rows of parameters, a shorter last statement", 701,
         [](Rows& d) {
             // Every third row, starting at index 0, gets an int in the text column. The name
             // column then mixes types.
             for (size_t i = 0; i < d.size(); i += 3)
                 d[i][1] = int(i);
         },
         12},
        {"texts for a number column: refused as arrays, read row by row", 700,
         [](Rows& d) {
             // Every id becomes text, in a column the server types as integer.
             for (QVariantList& r : d)
                 r[0] = r[0].toString();
         },
         12},
    };
    const QString insert = QStringLiteral("INSERT INTO rt (id, name, amount, day, flag, big) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rows data = sampleRows(c.count);
        c.change(data);
        // The reference: the same rows one statement at a time.
        DbError e;
        // The reference: the same rows inserted one at a time on the fixture's connection, read
        // back as strings, then removed.
        ASSERT_TRUE(db->begin(&e));
        for (const QVariantList& r : data)
            run(insert, r);
        ASSERT_TRUE(db->commit(&e)) << e.engineText;
        const QStringList expected = rows();
        ASSERT_EQ(expected.size(), c.count);
        run(QStringLiteral("DELETE FROM rt"));

        auto b = relayed();
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->begin(&e));
        // Counting starts after connecting and begin, so only the batch's own exchanges are
        // measured.
        proxy->resetCounts();
        qint64 affected = 0;
        ASSERT_TRUE(b->execRows(insert, data, &affected, &e)) << e.engineText;
        // Read before commit, so the commit's exchange is not included.
        const auto trips = proxy->roundTrips();
        ASSERT_TRUE(b->commit(&e)) << e.engineText;
        EXPECT_EQ(affected, c.count);
        EXPECT_EQ(rows(), expected);
        EXPECT_LE(trips, c.maxTrips);
        run(QStringLiteral("DELETE FROM rt"));
    }
}

TEST_F(OdbcRoundTrips, RowsOfAKeyedUpdateGoAtOnceAndEndAsOneAfterTheOther)
{
    const std::vector<QVariantList> data = sampleRows(900);
    DbError e;
    const QString update = QStringLiteral("UPDATE rt SET name = ?, amount = amount + ?, day = ? WHERE id = ?");
    std::vector<QVariantList> distinct, repeated;
    // Odd ids 1 to 899 give 450 rows, each touching a different key.
    for (int i = 1; i <= 900; i += 2)
        distinct.push_back({QStringLiteral("新'%1\"").arg(i), i % 4 ? QVariant(0.5) : QVariant(), QDate(2025, 1, 1 + i % 28), i});
    // The same key twice: the later row must win, as one after the other.
    for (int i = 0; i < 300; ++i)
        repeated.push_back({QStringLiteral("r%1").arg(i), 1.0, QDate(2025, 2, 1), 1 + i % 150});

    // Reference: row by row, then the same rows at once on a fresh copy.
    const auto apply = [&](bool atOnce) {
        // Each run starts from the same 900 committed rows, so the two outcomes can be compared.
        run(QStringLiteral("DELETE FROM rt"));
        EXPECT_TRUE(db->begin(&e));
        for (const QVariantList& r : data)
            run(QStringLiteral("INSERT INTO rt (id, name, amount, day, flag, big) VALUES (?, ?, ?, ?, ?, ?)"), r);
        EXPECT_TRUE(db->commit(&e));
        auto b = relayed();
        EXPECT_TRUE(b && b->begin(&e));
        std::uint64_t trips = 0;
        for (const auto* rowsOf : {&distinct, &repeated}) {
            proxy->resetCounts();
            if (atOnce) {
                EXPECT_TRUE(b->execRows(update, *rowsOf, nullptr, &e)) << e.engineText;
            } else {
                for (const QVariantList& r : *rowsOf)
                    EXPECT_TRUE(b->exec(update, r, nullptr, &e)) << e.engineText;
            }
            // Only the distinct batch's exchanges are kept. The repeated batch resets the counter
            // again before it runs.
            if (rowsOf == &distinct)
                trips = proxy->roundTrips();
        }
        EXPECT_TRUE(b->commit(&e)) << e.engineText;
        return std::pair{rows(), trips};
    };
    const auto [oneByOne, manyTrips] = apply(false);
    const auto [atOnce, fewTrips] = apply(true);
    EXPECT_EQ(atOnce, oneByOne);
    EXPECT_LE(fewTrips, 5u) << "450 rows of distinct keys should go in one statement";
    // Row by row costs at least one exchange for each of the 450 rows.
    EXPECT_GE(manyTrips, 450u);
}

TEST_F(OdbcRoundTrips, ARefusedRowInABatchStopsThereAndTheTransactionGoesOn)
{
    // Committed before the batch, so the batch's row with id 700 is refused after rows 1 to 699
    // went in.
    run(QStringLiteral("INSERT INTO rt (id) VALUES (700)"));
    std::vector<QVariantList> data = sampleRows(1000);
    auto b = relayed();
    ASSERT_TRUE(b);
    DbError e;
    ASSERT_TRUE(b->begin(&e));
    // A statement in the same transaction before the batch. It must survive the batch's failure.
    ASSERT_TRUE(b->exec(QStringLiteral("INSERT INTO rt (id) VALUES (5000)"), {}, nullptr, &e)) << e.engineText;
    qint64 affected = 0;
    DbError refused;
    EXPECT_FALSE(b->execRows(QStringLiteral("INSERT INTO rt (id, name, amount, day, flag, big) VALUES (?, ?, ?, ?, ?, ?)"),
                             data, &affected, &refused));
    EXPECT_EQ(refused.kind, ErrorClass::UniqueViolation) << refused.engineText;
    // affected counts the 699 rows accepted before the refused one.
    EXPECT_EQ(affected, 699);
    // The rows before the refused one stay; the statement before the call too.
    ASSERT_TRUE(b->exec(QStringLiteral("INSERT INTO rt (id) VALUES (?)"), {6000}, nullptr, &e)) << e.engineText;
    ASSERT_TRUE(b->commit(&e)) << e.engineText;
    const QStringList ids = [&] {
        QStringList out;
        for (const auto& r : select(QStringLiteral("SELECT id FROM rt ORDER BY id")).rows)
            out << r.value(0).toString();
        return out;
    }();
    // 699 batch rows, the pre-existing 700, then 5000 and 6000.
    ASSERT_EQ(ids.size(), 699 + 1 + 2);
    EXPECT_EQ(ids.front(), QStringLiteral("1"));
    EXPECT_EQ(ids[698], QStringLiteral("699"));
    EXPECT_EQ(ids[699], QStringLiteral("700"));
    EXPECT_EQ(ids.mid(700), (QStringList{QStringLiteral("5000"), QStringLiteral("6000")}));
}

// A batch moves the savepoint past its rows in its own exchange: a failure
// right after it undoes only itself. A batch of which the server keeps fewer
// rows than it was given (here a trigger drops some) is undone and goes row
// by row, each row as its own statement would leave it.
TEST_F(OdbcRoundTrips, ABatchIsOneExchangeAndAShortOneGoesRowByRow)
{
    // The trigger returns NULL for ids divisible by 3, so the server keeps fewer rows than it was
    // sent.
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS rt_short (id integer PRIMARY KEY)"));
    run(QStringLiteral("DELETE FROM rt_short"));
    run(QStringLiteral("CREATE OR REPLACE FUNCTION rt_short_skip() RETURNS trigger LANGUAGE plpgsql AS "
                       "$$ BEGIN IF NEW.id % 3 = 0 THEN RETURN NULL; END IF; RETURN NEW; END $$"));
    run(QStringLiteral("DROP TRIGGER IF EXISTS rt_short_skip ON rt_short"));
    run(QStringLiteral("CREATE TRIGGER rt_short_skip BEFORE INSERT ON rt_short FOR EACH ROW "
                       "EXECUTE FUNCTION rt_short_skip()"));
    auto b = relayed();
    ASSERT_TRUE(b);
    DbError e;
    ASSERT_TRUE(b->begin(&e));
    ASSERT_TRUE(b->exec(QStringLiteral("INSERT INTO rt (id) VALUES (5000)"), {}, nullptr, &e)) << e.engineText;
    proxy->resetCounts();
    qint64 affected = 0;
    ASSERT_TRUE(b->execRows(QStringLiteral("INSERT INTO rt (id, name, amount, day, flag, big) VALUES (?, ?, ?, ?, ?, ?)"),
                            sampleRows(300), &affected, &e))
        << e.engineText;
    // All 300 rows, and the savepoint after them, in one exchange.
    EXPECT_EQ(proxy->roundTrips(), 1u);
    EXPECT_EQ(affected, 300);
    DbError f;
    // This duplicate fails right after the batch. The final count of 301 (300 batch rows plus
    // 5000) shows it undid only itself.
    EXPECT_FALSE(b->exec(QStringLiteral("INSERT INTO rt (id) VALUES (5000)"), {}, nullptr, &f));
    EXPECT_EQ(f.kind, ErrorClass::UniqueViolation);

    std::vector<QVariantList> ids;
    // Ids 1 to 30. The trigger drops the 10 multiples of 3, so 20 remain.
    for (int id = 1; id <= 30; ++id)
        ids.push_back({id});
    affected = 0;
    ASSERT_TRUE(b->execRows(QStringLiteral("INSERT INTO rt_short (id) VALUES (?)"), ids, &affected, &e))
        << e.engineText;
    EXPECT_EQ(affected, 20);
    ASSERT_TRUE(b->commit(&e)) << e.engineText;
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM rt")), QStringList{QStringLiteral("301")});
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM rt_short")),
              QStringList{QStringLiteral("20")});
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM rt_short WHERE id % 3 = 0")), QStringList{QStringLiteral("0")});
}

TEST_F(OdbcRoundTrips, AStatementInATransactionIsOneExchangeAndAFailureUndoesOnlyItself)
{
    auto b = relayed();
    ASSERT_TRUE(b);
    DbError e;
    ASSERT_TRUE(b->begin(&e));
    const QString insert = QStringLiteral("INSERT INTO rt (id, name) VALUES (?, ?)");
    // The first insert runs before counting, so preparing the statement is not measured.
    ASSERT_TRUE(b->exec(insert, {1, QStringLiteral("a")}, nullptr, &e)) << e.engineText;
    proxy->resetCounts();
    for (int i = 2; i <= 101; ++i)
        ASSERT_TRUE(b->exec(insert, {i, QStringLiteral("x")}, nullptr, &e)) << e.engineText;
    const auto trips = proxy->roundTrips();
    // 100 statements within 110 exchanges allow only a few extra beyond one per statement.
    EXPECT_LE(trips, 110u) << "a savepoint or a new plan per statement costs an exchange each";
    // The same prepared statement refused, then used again; a literal one too.
    DbError f;
    // The prepared insert refused on id 50, then a literal insert with a trailing comment refused
    // on id 1. The prepared one is reused afterwards.
    EXPECT_FALSE(b->exec(insert, {50, QStringLiteral("dup")}, nullptr, &f));
    EXPECT_EQ(f.kind, ErrorClass::UniqueViolation);
    EXPECT_FALSE(b->exec(QStringLiteral("INSERT INTO rt (id) VALUES (1) -- a comment"), {}, nullptr, &f));
    qint64 n = 0;
    // Ids 1 to 10 exist, so the literal update with a trailing comment reports 10.
    ASSERT_TRUE(b->exec(QStringLiteral("UPDATE rt SET name = 'y' WHERE id <= 10 -- ten"), {}, &n, &e)) << e.engineText;
    EXPECT_EQ(n, 10);
    ASSERT_TRUE(b->exec(insert, {102, QStringLiteral("z")}, nullptr, &e)) << e.engineText;
    ASSERT_TRUE(b->commit(&e)) << e.engineText;
    const auto count = select(QStringLiteral("SELECT count(*), sum(CASE WHEN name = 'y' THEN 1 ELSE 0 END) FROM rt"));
    // 1 + 100 + 1 inserted rows. The refused ones left nothing.
    EXPECT_EQ(count.rows.front().value(0).toLongLong(), 102);
    EXPECT_EQ(count.rows.front().value(1).toLongLong(), 10);
}

TEST_F(OdbcRoundTrips, ADataSourceNamingThePostgresDriverConnectsOnce)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto p = testsupport::serverParams();
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
    // The data source points at the relay, so its exchanges and connections are counted too.
    ini.write(QStringLiteral("[voz_rt_dsn]\nDriver=%1\nServername=127.0.0.1\nPort=%2\nDatabase=postgres\n")
                  .arg(p->driver, QString::number(proxy->listenPort()))
                  .toUtf8());
    ini.close();
    const QByteArray previous = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    proxy->resetCounts();
    auto viaDsn = relayed(QStringLiteral("ODBC;DSN=voz_rt_dsn;DATABASE=") + s_scratch->name() + u';');
    if (previous.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", previous);
    ASSERT_TRUE(viaDsn);
    // Exactly one connection went through the relay for this data source.
    EXPECT_EQ(proxy->connections(), 1u);
    // And the driver still leaves a failed statement to the backend.
    DbError e;
    ASSERT_TRUE(viaDsn->begin(&e));
    ASSERT_TRUE(viaDsn->exec(QStringLiteral("INSERT INTO rt (id) VALUES (1)"), {}, nullptr, &e)) << e.engineText;
    EXPECT_FALSE(viaDsn->exec(QStringLiteral("INSERT INTO rt (id) VALUES ("), {}, nullptr, &e));
    ASSERT_TRUE(viaDsn->exec(QStringLiteral("INSERT INTO rt (id) VALUES (2)"), {}, nullptr, &e)) << e.engineText;
    ASSERT_TRUE(viaDsn->commit(&e)) << e.engineText;
    EXPECT_EQ(select(QStringLiteral("SELECT count(*) FROM rt")).rows.front().value(0).toLongLong(), 2);
}

TEST_F(OdbcRoundTrips, AKeptPlanSurvivesAStructureChange)
{
    run(QStringLiteral("INSERT INTO rt (id, name) VALUES (1, 'a')"));
    const QString sql = QStringLiteral("SELECT * FROM rt WHERE id = ?");
    // The first run prepares and keeps the plan for this statement text; rt has 6 columns.
    EXPECT_EQ(select(sql, {1}).columns.size(), 6);
    // Another session changes the table under the kept plan; then this one does.
    auto other = connect();
    ASSERT_TRUE(other);
    DbError e;
    ASSERT_TRUE(other->exec(QStringLiteral("ALTER TABLE rt ADD COLUMN extra integer"), {}, nullptr, &e)) << e.engineText;
    // After another session adds a column, the same text must return 7 columns, not the kept 6.
    EXPECT_EQ(select(sql, {1}).columns.size(), 7);
    ASSERT_TRUE(db->begin(&e));
    EXPECT_EQ(select(sql, {1}).columns.size(), 7);
    run(QStringLiteral("ALTER TABLE rt DROP COLUMN extra"));
    // The change made inside this session's own transaction must show as well.
    EXPECT_EQ(select(sql, {1}).columns.size(), 6);
    ASSERT_TRUE(db->commit(&e)) << e.engineText;
}
