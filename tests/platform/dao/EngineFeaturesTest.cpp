// What the callers ask of the access layer instead of comparing engines: a
// refused write told apart as read-only, the check of a file's pages, a table
// held for a transaction, and a plain refusal of what an engine does not do.

#include "EngineTest.h"
#include "Engines.h"
#include "ServerEnv.h"
#include "dao/Database.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace testsupport;
using dao::ErrorClass;
using dao::ExecOption;

namespace {

// ---------------------------------------------------------------------------
// A database that may not be written: every way of writing fails with the
// read-only class, numbered as the engine's own failures are, and writing
// works again once the right to write is back.

struct ReadOnlyCase {
    // Becomes the instance's suffix in the test name, so it must be a valid identifier that no
    // other case uses.
    const char* name;
    Engine engine;
    QStringList enter;   // in the engine's own dialect: takes the right to write away
    // Run in order once the writes have failed; the role case resets the role before it drops it.
    QStringList leave;
};

// A role of this process's own: roles are shared by every database of the server.
QString noWriteRole()
{
    // The process id lets test runs on one server at the same time create and drop roles without
    // touching each other's.
    return QStringLiteral("voz_no_write_%1").arg(::getpid());
}

const std::vector<ReadOnlyCase>& readOnlyCases()
{
    // Built once, on first call; noWriteRole() is evaluated then, and the same name is used in
    // both the enter and leave statements.
    static const std::vector<ReadOnlyCase> cases = {
        {"FileQueryOnly", Engine::SQLite, {"PRAGMA query_only = ON"}, {"PRAGMA query_only = OFF"}},
        {"ServerReadOnlySession", Engine::PostgreSQL,
         {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"},
         {"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE"}},
        {"ServerUserWithoutRights", Engine::PostgreSQL,
         {"CREATE ROLE " + noWriteRole() + " NOLOGIN", "SET ROLE " + noWriteRole()},
         {"RESET ROLE", "DROP ROLE " + noWriteRole()}},
    };
    return cases;
}

using ReadOnlyDatabase = GlsDatabaseTest<ReadOnlyCase>;

TEST_P(ReadOnlyDatabase, WritesFailAsReadOnlyUntilTheRightIsBack)
{
    dao::Database* db = m_db.get();
    dao::DbError e;
    // Written while writing is still allowed; this is the row the update and delete aim at, and it
    // must still be the same in the final check.
    ASSERT_TRUE(db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError, &e))
        << e.text.toStdString();
    // The read-only class shows only in e.kind; e.number stays the engine's general failure
    // number: Generic for the file, OdbcCallFailed for the server.
    const int engineNumber = engine() == Engine::SQLite ? dao::err::Generic : dao::err::OdbcCallFailed;
    const ReadOnlyCase& c = GetParam();
    // The statements are in the engine's own SQL, so they go through execNative as the case holds
    // them.
    for (const QString& s : c.enter)
        ASSERT_TRUE(db->execNative(s, {}, &e)) << s.toStdString() << "\n" << e.text.toStdString();

    // Four ways to write, each run against the same database; the lambdas capture db by reference.
    const struct {
        const char* how;
        std::function<bool(dao::DbError*)> write;
    } writes[] = {
        {"insert", [&](dao::DbError* out) {
             return db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102', '零用金');", ExecOption::FailOnError, out);
         }},
        {"quiet update", [&](dao::DbError* out) {
             // Quiet must still fail and still give the read-only class; quiet does not mean a
             // refusal can pass unreported.
             return db->execute("UPDATE GLF010 SET AcName = '改' WHERE AcCode = '1101';", ExecOption::Quiet, out);
         }},
        {"quiet delete", [&](dao::DbError* out) {
             return db->execute("DELETE FROM GLF010 WHERE AcCode = '1101';", ExecOption::Quiet, out);
         }},
        {"rows appended", [&](dao::DbError* out) {
             // Row 1103 must never arrive; the final check lists only 1101 and 1102.
             return db->appendRows("GLF010", {"AcCode", "AcName"}, {{"1103", "銀行存款"}}, out);
         }},
    };
    for (const auto& w : writes) {
        // Cleared for each write so that a kind or number left by the previous write cannot
        // satisfy the checks.
        e.clear();
        EXPECT_FALSE(w.write(&e)) << w.how;
        EXPECT_EQ(e.kind, ErrorClass::ReadOnly) << w.how << ": " << e.nativeCode.toStdString() << " "
                                               << e.engineText.toStdString();
        EXPECT_EQ(e.number, engineNumber) << w.how;
    }

    for (const QString& s : c.leave)
        ASSERT_TRUE(db->execNative(s, {}, &e)) << s.toStdString() << "\n" << e.text.toStdString();
    // Reuses the insert of 1102 to show that writing works again once the leave statements have
    // run.
    ASSERT_TRUE(writes[0].write(&e)) << e.text.toStdString();
    // Columns are joined by '|' and rows by ';'; 1101 keeps its first name, so the refused update
    // and delete changed nothing.
    EXPECT_EQ(rowsText(*db, "SELECT AcCode, AcName FROM GLF010 ORDER BY AcCode;"), "1101|現金;1102|零用金");
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadOnlyDatabase, testing::ValuesIn(readOnlyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The check of the stored pages: a sound database has no findings on any
// engine; a file damaged as a failing disk leaves it is refused with the
// engine's findings, which name the damaged page.

using IntegrityCheck = GlsDatabaseTest<Engine>;

TEST_P(IntegrityCheck, ASoundDatabaseHasNoFindings)
{
    dao::Database* db = m_db.get();
    ASSERT_TRUE(db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError));
    // Filled before the call, so the empty list afterwards shows that checkIntegrity replaces its
    // contents rather than adding to them.
    QStringList findings{"left from before"};
    dao::DbError e;
    // Success means the check ran and found nothing; the findings are streamed only to explain a
    // failure.
    EXPECT_TRUE(db->checkIntegrity(&findings, &e)) << findings.join('\n').toStdString();
    EXPECT_TRUE(findings.isEmpty());
    EXPECT_FALSE(e.isError()) << e.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, IntegrityCheck, allEngines(), EngineCaseName());

TEST(DamagedFile, IsReportedWithTheEnginesFindings)
{
    const struct {
        const char* name;
        const char* object;                       // whose first page is damaged
        std::function<void(QByteArray&)> damage;  // the page, as it is written back
    } cases[] = {
        {"IndexPageOfNoKnownKind", "T__Name", [](QByteArray& page) { page[0] = char(0xff); }},
        {"CellsPointOutsideTheIndexPage", "T__Name", [](QByteArray& page) { page.replace(8, 12, QByteArray(12, char(0xff))); }},
        {"TablePageOverwritten", "T", [](QByteArray& page) { page.fill('\x5a'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case; it is removed, and with it the damaged file, at the end
        // of the iteration.
        QTemporaryDir dir;
        const QString path = dir.filePath("DAMAGED.MDB");
        int page = 0;
        int pageSize = 0;
        {
            dao::DbError e;
            auto db = dao::Database::openFile(path, &e, true);
            ASSERT_TRUE(db) << e.text.toStdString();
            // Enough rows for the table and its index to span pages of their own.
            ASSERT_TRUE(db->execNative("CREATE TABLE T (Code VARCHAR(20) PRIMARY KEY, Name TEXT)", {}, &e));
            ASSERT_TRUE(db->execNative("CREATE INDEX T__Name ON T (Name)", {}, &e));
            std::vector<QVariantList> rows;
            // 2000 rows, each with a zero-padded code and a name repeated three times, e.g. i = 7
            // gives "C00007"; the padding keeps the codes in the same order as i.
            for (int i = 0; i < 2000; ++i)
                rows.push_back({QString("C%1").arg(i, 5, 10, QChar('0')), QString("名稱 %1").arg(i).repeated(3)});
            // One transaction for all 2000 rows.
            ASSERT_TRUE(db->beginTrans(&e));
            ASSERT_TRUE(db->appendRows("T", {"Code", "Name"}, rows, &e)) << e.text.toStdString();
            ASSERT_TRUE(db->commitTrans(&e));
            QStringList findings;
            // Checked sound first, so every later finding comes from the damage alone.
            ASSERT_TRUE(db->checkIntegrity(&findings, &e)) << "sound before the damage";
            dao::ResultTable t;
            // rootpage is the 1-based number of the object's first page in the file.
            ASSERT_TRUE(db->queryNative("SELECT rootpage FROM sqlite_master WHERE name = ?", {c.object}, &t, &e));
            page = t.rows.at(0).at(0).toInt();
            // t is reused; it now holds the page size, the unit of every file offset below.
            ASSERT_TRUE(db->queryNative("PRAGMA page_size", {}, &t, &e));
            pageSize = t.rows.at(0).at(0).toInt();
        }
        // Page 1 holds the file header and the schema; the later open relies on the damage lying
        // past it.
        ASSERT_GT(page, 1);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page 3 of 4096 bytes starts at offset 8192; qint64
            // keeps the product from overflowing int.
            ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
            QByteArray bytes = f.read(pageSize);
            // A short read would mean the page lies past the end of the file.
            ASSERT_EQ(bytes.size(), pageSize);
            c.damage(bytes);
            ASSERT_TRUE(f.seek(qint64(page - 1) * pageSize));
            ASSERT_EQ(f.write(bytes), pageSize);
        }

        dao::DbError e;
        auto db = dao::Database::openFile(path, &e);
        ASSERT_TRUE(db) << "opens: the damage is past the file's first page. " << e.text.toStdString();
        QStringList findings;
        // The check returns false with findings while e stays clear: damage is a result of the
        // check, not a failure to run it.
        EXPECT_FALSE(db->checkIntegrity(&findings, &e));
        EXPECT_FALSE(e.isError()) << "the check ran: " << e.text.toStdString();
        ASSERT_FALSE(findings.isEmpty());
        // The findings are expected to stay bounded, at most 20, however much of the page is bad.
        EXPECT_LE(findings.size(), 20);
        // The word boundaries keep page 3 from matching "page 30" or "page 13".
        const QRegularExpression damagedPage(QString("\\bpage %1\\b").arg(page), QRegularExpression::CaseInsensitiveOption);
        EXPECT_TRUE(findings.join('\n').contains(damagedPage)) << findings.join('\n').toStdString();
        // Lines opening with "***" are the engine's headings, such as the one naming the database;
        // they must not be passed on as findings.
        for (const QString& f : findings)
            EXPECT_FALSE(f.startsWith("***")) << "a heading, not a finding: " << f.toStdString();
    }
}

// ---------------------------------------------------------------------------
// A table held for a transaction. On the server another transaction that asks
// for a conflicting hold waits, then fails as locked, until the first ends;
// holds that do not conflict are both granted.

struct LockCase {
    const char* name;
    Engine engine;
    dao::TableLock first;
    dao::TableLock second;
    // True when the second hold must be refused while the first is held.
    bool conflicts;
};

// Two writers share the table; a sole writer excludes every other writer, sole or not.
const LockCase kLockCases[] = {
    {"SoleWriterHoldsOffAWriter", Engine::PostgreSQL, dao::TableLock::SoleWriter, dao::TableLock::Write, true},
    {"WriterHoldsOffASoleWriter", Engine::PostgreSQL, dao::TableLock::Write, dao::TableLock::SoleWriter, true},
    {"SoleWriterHoldsOffAnother", Engine::PostgreSQL, dao::TableLock::SoleWriter, dao::TableLock::SoleWriter, true},
    {"WritersShare", Engine::PostgreSQL, dao::TableLock::Write, dao::TableLock::Write, false},
};

using ServerTableLock = GlsDatabaseTest<LockCase>;

TEST_P(ServerTableLock, AConflictingHoldWaitsForTheFirstToEnd)
{
    const LockCase& c = GetParam();
    dao::Database* first = m_db.get();
    // A second session on the same database, with a transaction of its own.
    auto second = secondConnection();
    ASSERT_TRUE(second);
    dao::DbError e;
    ASSERT_TRUE(first->beginTrans(&e));
    ASSERT_TRUE(first->lockTableForTransaction("GLF010", c.first, 1, &e)) << e.text.toStdString();
    // Written inside the first transaction while it holds the table.
    ASSERT_TRUE(first->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError, &e));

    ASSERT_TRUE(second->beginTrans(&e));
    // Asked while the first transaction is still open; a conflicting request waits and then
    // returns false.
    const bool granted = second->lockTableForTransaction("GLF010", c.second, 1, &e);
    EXPECT_EQ(granted, !c.conflicts) << e.text.toStdString();
    if (!granted) {
        EXPECT_EQ(e.kind, ErrorClass::Locked);
        EXPECT_EQ(e.number, dao::err::Locked);
    }
    // Ending the first transaction releases its hold.
    ASSERT_TRUE(first->commitTrans(&e)) << e.text.toStdString();
    // The failed wait undid only itself: the second transaction goes on.
    EXPECT_TRUE(second->lockTableForTransaction("GLF010", c.second, 1, &e)) << e.text.toStdString();
    EXPECT_TRUE(second->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102', '零用金');", ExecOption::FailOnError, &e))
        << e.text.toStdString();
    ASSERT_TRUE(second->commitTrans(&e)) << e.text.toStdString();
    // Read through the first connection, so both committed rows are visible there.
    EXPECT_EQ(rowsText(*first, "SELECT AcCode FROM GLF010 ORDER BY AcCode;"), "1101;1102");
}

INSTANTIATE_TEST_SUITE_P(Server, ServerTableLock, testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The embedded engine's write transaction holds the whole file: the hold asks
// nothing more of it, and the transaction writes on.
TEST(FileTableLock, TheFileNeedsNoHoldOfItsOwn)
{
    QTemporaryDir dir;
    auto db = makeDatabase(Engine::SQLite, "GLS", dir);
    ASSERT_TRUE(db);
    dao::DbError e;
    ASSERT_TRUE(db->beginTrans(&e));
    // Granted on the file at once, within its own transaction.
    EXPECT_TRUE(db->lockTableForTransaction("GLF010", dao::TableLock::SoleWriter, 1, &e)) << e.text.toStdString();
    EXPECT_TRUE(db->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金');", ExecOption::FailOnError, &e));
    ASSERT_TRUE(db->commitTrans(&e));
    EXPECT_EQ(rowsText(*db, "SELECT AcCode FROM GLF010;"), "1101");
}

// ---------------------------------------------------------------------------
// What an engine does not do is refused as such, with nothing done.

struct RefusalCase {
    const char* name;
    Engine engine;   // the one that lacks it
    // Returns the method's result; the refusal test expects false.
    std::function<bool(dao::Database&, const QTemporaryDir&, dao::DbError*)> ask;
};

// A text field of the given size, used as the altered definition of AcName.
dao::FieldDef textField(const char* name, int size)
{
    dao::FieldDef f;
    f.name = name;
    f.type = dao::FieldType::Text;
    f.size = size;
    return f;
}

const std::vector<RefusalCase>& refusalCases()
{
    // Operations on files and table structure are asked of the server; creating and finding
    // databases are asked of the file.
    static const std::vector<RefusalCase> cases = {
        {"CopyToFile", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir& dir, dao::DbError* e) { return db.copyToFile(dir.filePath("COPY.MDB"), e); }},
        {"HoldForStructureWork", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) { return db.holdForStructureWork(e); }},
        {"CreateLink", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir& dir, dao::DbError* e) {
             return db.createLink({"Outside", ";DATABASE=" + dir.filePath("OTHER.MDB"), "Outside"}, e);
         }},
        {"AlterField", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) { return db.alterField("GLF010", textField("AcName", 80), e); }},
        {"RebuildTable", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) {
             dao::RebuildPlan plan;
             // The plan's target is the table's current definition.
             plan.target = db.tableDef("GLF010");
             return db.rebuildTable("GLF010", plan, e);
         }},
        {"RedefineTable", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) {
             // The transaction stays open for the call and ends when the lambda returns.
             dao::Transaction tx(db);
             return db.redefineTable("GLF010", db.tableDef("GLF010"), {}, e);
         }},
        {"FindBrokenReference", Engine::PostgreSQL,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) {
             std::optional<qint64> row;
             return db.findBrokenReference("GLF030", "GLF010", &row, e);
         }},
        {"DatabaseExists", Engine::SQLite,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) {
             // Starts true; the test does not read it after the refusal.
             bool exists = true;
             return db.databaseExists("postgres", &exists, e);
         }},
        {"CreateDatabase", Engine::SQLite,
         [](dao::Database& db, const QTemporaryDir&, dao::DbError* e) { return db.createDatabase("voz_never", e); }},
    };
    return cases;
}

using EngineRefusal = GlsDatabaseTest<RefusalCase>;

TEST_P(EngineRefusal, SaysUnsupportedAndChangesNothing)
{
    const RefusalCase& c = GetParam();
    dao::Database* db = m_db.get();
    const QTemporaryDir& dir = m_dir;
    // Taken before the request, so any change to a field's size can be found afterwards.
    const dao::TableDef before = db->tableDef("GLF010");
    dao::DbError e;
    EXPECT_FALSE(c.ask(*db, dir, &e));
    EXPECT_EQ(e.kind, ErrorClass::Unsupported) << e.text.toStdString();
    EXPECT_EQ(e.number, dao::err::Unsupported);
    // Checked for every case, though only CopyToFile names that file.
    EXPECT_FALSE(QFile::exists(dir.filePath("COPY.MDB")));
    const dao::TableDef after = db->tableDef("GLF010");
    ASSERT_EQ(after.fields.size(), before.fields.size());
    for (int i = 0; i < after.fields.size(); ++i)
        EXPECT_EQ(after.fields[i].size, before.fields[i].size) << after.fields[i].name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineRefusal, testing::ValuesIn(refusalCases()), [](const auto& info) {
    // The engine's name comes first, e.g. the engine name, "_", then "CopyToFile".
    return engineName(info.param.engine).toStdString() + "_" + info.param.name;
});

// ---------------------------------------------------------------------------
// Databases on the server, asked for by name: made once under exactly that
// name (upper case kept), then found.

TEST(ServerDatabases, ADatabaseIsMadeUnderItsExactNameAndThenFound)
{
    const auto p = serverParams();
    if (!p)
        GTEST_SKIP() << "server not configured (VOZ_PG_* unset)";
    dao::DbError e;
    // Connects to the "postgres" database to create and look up others.
    auto admin = dao::Database::openConnect(serverConnect(*p, "postgres"), p->user, p->password, &e);
    ASSERT_TRUE(admin) << e.text.toStdString();
    // Mixed case plus the process id: a name no other run uses, whose case the test can check.
    const QString name = QStringLiteral("Voz%1GLS01").arg(::getpid());
    bool exists = true;
    // Must not exist yet, or the rest of the test proves nothing.
    ASSERT_TRUE(admin->databaseExists(name, &exists, &e)) << e.text.toStdString();
    ASSERT_FALSE(exists);
    ASSERT_TRUE(admin->createDatabase(name, &e)) << e.text.toStdString();
    EXPECT_TRUE(admin->databaseExists(name, &exists, &e));
    EXPECT_TRUE(exists);
    // The lower-case name finds nothing, so the lookup compares the name as given.
    EXPECT_TRUE(admin->databaseExists(name.toLower(), &exists, &e));
    EXPECT_FALSE(exists) << "the name is not folded";
    auto made = dao::Database::openConnect(serverConnect(*p, name), p->user, p->password, &e);
    EXPECT_TRUE(made) << e.text.toStdString();
    // The connection to the new database is released before the drop.
    made.reset();
    // A second create of the same name must fail.
    EXPECT_FALSE(admin->createDatabase(name, &e)) << "never made twice";
    // Quoted so the mixed-case name is kept; FORCE ends any sessions still on it.
    ASSERT_TRUE(admin->execNative("DROP DATABASE \"" + name + "\" WITH (FORCE)", {}, &e)) << e.text.toStdString();
}

}  // namespace
