#include "UpgradeFixture.h"

#include "db/BackupCopy.h"
#include "db/FileUseLock.h"

#include <QDir>

#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;
using dao::FieldDef;
using dao::FieldType;

namespace {

FieldDef field(const QString& name, FieldType type, int size = 0)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// A table's fields with their types and sizes; new fields may come behind the
// old ones where the rows were kept as stored, so the order does not count.
std::string fieldsOf(dao::Database& db, const QString& table)
{
    QStringList out;
    for (const FieldDef& f : db.fields(table))
        out << f.name + QStringLiteral(":%1:%2").arg(int(f.type)).arg(f.size);
    out.sort(Qt::CaseInsensitive);
    return out.join(QLatin1Char(',')).toStdString();
}

bool hasIndex(dao::Database& db, const QString& table, const QString& name)
{
    for (const dao::IndexDef& ix : db.indexes(table))
        if (ix.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

// The version decision: only an older company (or one without a usable
// version) is converted, and only then is a backup made.
TEST_F(UpgradeFixture, VersionDecision)
{
    struct Case {
        const char* name;
        QList<int> model;       // empty list with dropModel: no version table in the template
        bool dropModel;
        QList<int> company;
        bool dropCompany;
        bool upgrade;
    };
    const Case cases[] = {
        {"template without version table", {3}, true, {2}, false, false},
        {"company without version table", {3}, false, {}, true, true},
        {"company version table empty", {3}, false, {}, false, true},
        {"older", {3}, false, {1, 2}, false, true},
        {"equal", {3}, false, {3}, false, false},
        {"newer", {3}, false, {4}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        setVersions(model(), c.model);
        setVersions(company(), c.company);
        if (c.dropModel)
            open(model())->dropTable(QStringLiteral("xVersion"));
        if (c.dropCompany)
            open(company())->dropTable(QStringLiteral("xVersion"));
        const QByteArray before = bytes(company());

        const voz::UpgradeOutcome out = upgrade();
        EXPECT_FALSE(out.failed) << out.message().toStdString();
        EXPECT_EQ(out.upgraded, c.upgrade);
        EXPECT_EQ(backupFiles().size(), c.upgrade ? 1 : 0);
        if (!c.upgrade) {
            EXPECT_EQ(bytes(company()), before);
            continue;
        }
        EXPECT_EQ(testsupport::rowsText(*open(company()), QStringLiteral("SELECT MAX(xVersion) FROM xVersion")), QStringLiteral("3"));
        // Once converted, the next start finds nothing to do.
        const voz::UpgradeOutcome again = upgrade();
        EXPECT_FALSE(again.upgraded || again.failed);
        EXPECT_EQ(backupFiles().size(), 1);
    }
}

// An older company in every way the conversion knows, made from the current
// template; after the upgrade it has the template's structure and keeps its rows.
TEST_F(UpgradeFixture, ConvertsAnOlderCompany)
{
    {
        auto m = open(model());
        ASSERT_TRUE(m->addField(QStringLiteral("GLF020"), field(QStringLiteral("xMonth"), FieldType::Long)));
        ASSERT_TRUE(m->addField(QStringLiteral("GLF06A"), field(QStringLiteral("xeMail"), FieldType::Text, 50)));
    }
    setVersions(model(), {1, 2});
    setVersions(company(), {1});
    {
        auto c = open(company());
        dao::DbError e;
        // Reserved names with values; a narrower text and a number kept as text; a field the template
        // dropped; a field not yet there; an index too many and one missing; a relation missing.
        ASSERT_TRUE(c->addField(QStringLiteral("GLF020"), field(QStringLiteral("Month"), FieldType::Long), &e));
        ASSERT_TRUE(c->addField(QStringLiteral("GLF06A"), field(QStringLiteral("e-mail"), FieldType::Text, 50), &e));
        ASSERT_TRUE(c->alterField(QStringLiteral("GLF030"), field(QStringLiteral("VouRemark"), FieldType::Text, 40), &e))
            << e.text.toStdString();
        ASSERT_TRUE(c->alterField(QStringLiteral("GLF010"), field(QStringLiteral("AcAMT"), FieldType::Text, 20), &e));
        ASSERT_TRUE(c->addField(QStringLiteral("GLF010"), field(QStringLiteral("Obsolete"), FieldType::Text, 5), &e));
        ASSERT_TRUE(c->dropField(QStringLiteral("GLF030"), QStringLiteral("ForeignDebit"), &e));
        ASSERT_TRUE(c->dropIndex(QStringLiteral("GLF030"), QStringLiteral("AcCode"), &e));
        dao::IndexDef extra;
        extra.name = QStringLiteral("VouType");
        extra.fields = {QStringLiteral("VouType")};
        ASSERT_TRUE(c->createIndex(QStringLiteral("GLF030"), extra, &e));
        for (const dao::RelationDef& r : c->relations())
            if (r.foreignTable == QLatin1String("GLF030"))
                ASSERT_TRUE(c->dropRelation(r, &e)) << e.text.toStdString();
        // A table the template lacks, and one the company lacks.
        dao::TableDef old;
        old.name = QStringLiteral("GLF999");
        old.fields = {field(QStringLiteral("Code"), FieldType::Text, 10)};
        ASSERT_TRUE(c->createTable(old, {}, &e));
        ASSERT_TRUE(c->dropTable(QStringLiteral("GLF510"), &e));
    }
    run(company(), {
        QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcAMT, Obsolete) VALUES ('1101', '現金', '12.5', 'x')"),
        QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1102', '銀行存款', ' ')"),
        QStringLiteral("INSERT INTO GLF020 (VoucherNo, Month) VALUES ('A001', 7)"),
        QStringLiteral("INSERT INTO GLF06A (BankNo, BankName, [e-mail]) VALUES ('B1', '台銀', 'a@b.tw')"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit, VouRemark) VALUES ('A001', '0001', '1101', 5, 0, '它''s 摘要')"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A001', '0002', '', 0, 0)"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A001', '0003', Null, 0, 0)"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A001', '0004', '1101', 0, 0)"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A001', '0005', '', 0, 3)"),
        QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A001', '0006', '9999', 1, 0)"),
        QStringLiteral("INSERT INTO GLF610 (AcSort, SortName) VALUES ('ZZ', '公司自己的')"),
        QStringLiteral("INSERT INTO GLF999 (Code) VALUES ('old')"),
    });
    const QString before = dump(company());

    const voz::UpgradeOutcome out = upgrade();
    ASSERT_FALSE(out.failed) << out.message().toStdString();
    ASSERT_TRUE(out.upgraded);
    EXPECT_FALSE(QFile::exists(company() + QStringLiteral("-journal")));
    EXPECT_EQ(QDir(root() + QStringLiteral("/t.01")).entryList(QDir::Files), QStringList{QStringLiteral("GLS.MDB")});

    // The backup is the company as it was.
    ASSERT_EQ(backupFiles(), QStringList{QStringLiteral("GLS$0001.MDB")});
    EXPECT_EQ(dump(backups() + QStringLiteral("/GLS$0001.MDB")), before);

    auto c = open(company());
    auto m = open(model());
    dao::ResultTable check;
    ASSERT_TRUE(c->queryNative(QStringLiteral("PRAGMA integrity_check"), {}, &check, nullptr));
    EXPECT_EQ(check.rows.front().front().toString(), QStringLiteral("ok"));
    for (const dao::TableInfo& t : m->tables()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(fieldsOf(*c, t.name), fieldsOf(*m, t.name));
    }
    EXPECT_FALSE(c->hasTable(QStringLiteral("GLF999")));
    EXPECT_TRUE(c->hasTable(QStringLiteral("GLF510")));
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT xMonth FROM GLF020")), QStringLiteral("7"));
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT xeMail FROM GLF06A")), QStringLiteral("a@b.tw"));
    // Text to number keeps the value; a blank becomes Null, not zero. The
    // relation's missing key (9999 of a line kept) arrived in the parent with its
    // defaults; a line with an amount and no account stays one, and brings no account ''.
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT AcCode, AcAMT FROM GLF010 ORDER BY AcCode")),
              QStringLiteral("1101|12.5;1102|~;9999|0"));
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT AcCode, Credit FROM GLF030 WHERE VouSEQ = '0005'")),
              QStringLiteral("~|3"));
    // Lines with neither amount nor account are gone; the others stay with their texts.
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT VouSEQ, VouRemark, ForeignDebit FROM GLF030 ORDER BY VouSEQ")),
              QStringLiteral("0001|它's 摘要|~;0004|~|~;0005|~|~;0006|~|~"));
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT COUNT(*) FROM GLF610 WHERE AcSort = 'ZZ'")), QStringLiteral("0"));
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT COUNT(*) FROM GLF610")),
              testsupport::rowsText(*m, QStringLiteral("SELECT COUNT(*) FROM GLF610")));
    EXPECT_TRUE(hasIndex(*c, QStringLiteral("GLF030"), QStringLiteral("AcCode")));
    EXPECT_FALSE(hasIndex(*c, QStringLiteral("GLF030"), QStringLiteral("VouType")));
    int relations = 0;
    for (const dao::RelationDef& r : c->relations())
        relations += r.foreignTable == QLatin1String("GLF030") && r.table == QLatin1String("GLF010");
    EXPECT_EQ(relations, 1);
    // The relation holds: a line for a missing account is refused.
    dao::DbError e;
    EXPECT_FALSE(c->execute(QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode) VALUES ('B', '1', 'NONE')"),
                            dao::ExecOption::FailOnError, &e));
    EXPECT_EQ(e.number, dao::err::RelatedRecordRequired);
}

// Values that do not fit the new type stop the upgrade with the table, field
// and first row named; the file stays byte for byte, the backup stays.
TEST_F(UpgradeFixture, ValuesThatDoNotFitStopTheUpgrade)
{
    struct Case {
        const char* name;
        FieldDef old;
        QStringList rows;
        const char* field;
        const char* row;
    };
    const Case cases[] = {
        {"text too long", field(QStringLiteral("AcName"), FieldType::Text, 80),
         {QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '短')"),
          QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102', '%1')").arg(QString(60, QChar(0x9577)))},
         "AcName", "AcCode=1102"},
        {"text in a number", field(QStringLiteral("AcAMT"), FieldType::Text, 20),
         {QStringLiteral("INSERT INTO GLF010 (AcCode, AcAMT) VALUES ('1101', '12')"),
          QStringLiteral("INSERT INTO GLF010 (AcCode, AcAMT) VALUES ('1103', '1,000')"),
          QStringLiteral("INSERT INTO GLF010 (AcCode, AcAMT) VALUES ('1104', 'abc')")},
         "AcAMT", "AcCode=1103"},
        {"number too long for its text", field(QStringLiteral("AcType"), FieldType::Double),
         {QStringLiteral("INSERT INTO GLF010 (AcCode, AcType) VALUES ('1101', 1)"),
          QStringLiteral("INSERT INTO GLF010 (AcCode, AcType) VALUES ('1105', 12)")},
         "AcType", "AcCode=1105"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        setVersions(model(), {2});
        setVersions(company(), {1});
        {
            auto db = open(company());
            dao::DbError e;
            ASSERT_TRUE(db->alterField(QStringLiteral("GLF010"), c.old, &e)) << e.text.toStdString();
        }
        run(company(), c.rows);
        const QByteArray before = bytes(company());

        const voz::UpgradeOutcome out = upgrade();
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.table, QStringLiteral("GLF010"));
        EXPECT_TRUE(out.error.contains(QLatin1String(c.field))) << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(QLatin1String(c.row))) << out.error.toStdString();
        EXPECT_TRUE(out.message().contains(QStringLiteral("GLF010")));
        EXPECT_EQ(bytes(company()), before);
        EXPECT_EQ(backupFiles().size(), 1);
    }
}

// A key the company's rows repeat stops the upgrade naming the table, the key
// and the first repeated value, not a table of the upgrade's own.
TEST_F(UpgradeFixture, RepeatedKeyIsNamedWithItsValue)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    {
        auto c = open(company());
        dao::DbError e;
        ASSERT_TRUE(c->dropIndex(QStringLiteral("GLF06B"), QStringLiteral("PrimaryKey"), &e)) << e.text.toStdString();
    }
    run(company(), {QStringLiteral("INSERT INTO GLF06B (AcCode, BankNo) VALUES ('1102', 'B1')"),
                    QStringLiteral("INSERT INTO GLF06B (AcCode, BankNo) VALUES ('1103', 'B2')"),
                    QStringLiteral("INSERT INTO GLF06B (AcCode, BankNo) VALUES ('1103', 'B3')")});
    const QByteArray before = bytes(company());

    const voz::UpgradeOutcome out = upgrade();
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.table, QStringLiteral("GLF06B"));
    for (const char* named : {"GLF06B", "PrimaryKey", "AcCode", "'1103'（2 筆）"})
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(named))) << named << ": " << out.error.toStdString();
    EXPECT_FALSE(out.message().contains(QLatin1String("__"))) << out.message().toStdString();
    EXPECT_EQ(bytes(company()), before);
}

// A failure part-way, at any step, leaves the file as it was and the backup kept;
// failing again on the same file keeps that one backup instead of adding copies.
TEST_F(UpgradeFixture, FailurePartWayLeavesTheFileAsItWas)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    {
        auto c = open(company());
        ASSERT_TRUE(c->dropField(QStringLiteral("GLF030"), QStringLiteral("ForeignCredit")));
        ASSERT_TRUE(c->addField(QStringLiteral("GLF010"), field(QStringLiteral("Old"), FieldType::Long)));
    }
    run(company(), {QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金')"),
                    QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A', '1', Null, 0, 0)")});
    const QByteArray before = bytes(company());
    const struct {
        voz::UpgradeStep step;
        const char* table;
    } points[] = {
        {voz::UpgradeStep::ReplaceRows, "GLF030"},      // after GLF010 and GLF030 were rewritten
        {voz::UpgradeStep::CreateIndexes, "GLF610"},
        {voz::UpgradeStep::CreateRelations, "GLF030"},
        {voz::UpgradeStep::Commit, ""},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(voz::stepName(p.step).toStdString());
        voz::UpgradeHooks hooks;
        hooks.beforeStep = [&](voz::UpgradeStep s, const QString& t) { return !(s == p.step && t == QLatin1String(p.table)); };
        const voz::UpgradeOutcome out = upgrade(hooks);
        ASSERT_TRUE(out.failed);
        EXPECT_EQ(out.step, p.step);
        EXPECT_EQ(out.table, QLatin1String(p.table));
        EXPECT_EQ(bytes(company()), before);
        EXPECT_EQ(backupFiles(), QStringList{QStringLiteral("GLS$0001.MDB")});
        EXPECT_TRUE(out.backupPath.endsWith(QLatin1String("GLS$0001.MDB"))) << out.backupPath.toStdString();
        EXPECT_TRUE(out.message().contains(out.backupPath));
    }
    EXPECT_TRUE(upgrade().upgraded);
    // A company that changed since has a backup of its own.
    setVersions(company(), {1});
    const voz::UpgradeOutcome next = upgrade();
    EXPECT_TRUE(next.upgraded) << next.message().toStdString();
    EXPECT_EQ(backupFiles().size(), 2);
}

// The backup is the file as it was, byte for byte; a file that is mostly free
// room is compacted into its backup instead, with the same tables and rows.
// Either way the engine's lock stays whole: another process still finds the
// file held alone once the backup is made.
TEST_F(UpgradeFixture, BackupIsTheFileOrItsCompactedCopy)
{
    // The lock as another process sees it (a process never sees its own).
    auto lockSeenOutside = [&] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(int(dao::Database::fileLock(company()).kind));
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? dao::FileLock::Kind(WEXITSTATUS(status)) : dao::FileLock::Kind::None;
    };
    voz::UpgradeHooks hooks;
    std::optional<dao::FileLock::Kind> afterBackup;
    hooks.beforeStep = [&](voz::UpgradeStep step, const QString&) {
        if (step == voz::UpgradeStep::RemoveRelations)
            afterBackup = lockSeenOutside();
        return true;
    };

    for (const bool roomy : {false, true}) {
        SCOPED_TRACE(roomy ? "mostly free room" : "little free room");
        fresh();
        setVersions(model(), {2});
        setVersions(company(), {1});
        if (roomy) {
            auto c = open(company());
            dao::DbError e;
            ASSERT_TRUE(c->execNative(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                                     "INSERT INTO GLF510 (PhraseNo, Phrase) SELECT i, printf('%.90d', i) FROM n"),
                                      {}, &e))
                << e.text.toStdString();
            ASSERT_TRUE(c->execNative(QStringLiteral("DELETE FROM GLF510"), {}, &e)) << e.text.toStdString();
        }
        const QByteArray before = bytes(company());
        const QString state = dump(company());
        afterBackup.reset();
        const voz::UpgradeOutcome out = upgrade(hooks);
        ASSERT_TRUE(out.upgraded) << out.message().toStdString();
        EXPECT_EQ(afterBackup, dao::FileLock::Kind::Exclusive);
        const QByteArray backup = bytes(out.backupPath);
        if (roomy)
            EXPECT_LT(backup.size(), before.size() / 2);
        else
            EXPECT_EQ(backup, before);
        EXPECT_EQ(dump(out.backupPath), state);
        EXPECT_FALSE(QFileInfo::exists(backups() + QStringLiteral("/GLS$copy.tmp")));
    }
}

// Backups are numbered on and never written over; with every number taken the upgrade refuses.
TEST_F(UpgradeFixture, BackupNumbers)
{
    EXPECT_EQ(voz::upgrade::backupFileName(QStringLiteral("GLS.MDB"), 1), QStringLiteral("GLS$0001.MDB"));
    auto touch = [&](int from, int to) {
        for (int n = from; n <= to; ++n) {
            QFile f(backups() + QLatin1Char('/') + voz::upgrade::backupFileName(QStringLiteral("GLS.MDB"), n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    };
    QFile lower(backups() + QStringLiteral("/gls$0001.mdb"));
    ASSERT_TRUE(lower.open(QIODevice::WriteOnly));
    lower.close();
    EXPECT_EQ(voz::upgrade::firstFreeBackupNumber(backups(), QStringLiteral("GLS.MDB")), 2);
    touch(2, 255);
    EXPECT_EQ(voz::upgrade::firstFreeBackupNumber(backups(), QStringLiteral("GLS.MDB")), 256);

    setVersions(model(), {2});
    setVersions(company(), {1});
    const QByteArray marker("backup 256 stays");
    {
        voz::UpgradeOutcome out = upgrade();
        ASSERT_TRUE(out.upgraded) << out.message().toStdString();
        EXPECT_TRUE(out.backupPath.endsWith(QLatin1String("GLS$0256.MDB")));
    }
    QFile::remove(backups() + QStringLiteral("/GLS$0256.MDB"));
    touch(256, 9999);
    setVersions(company(), {1});
    const QByteArray before = bytes(company());
    const voz::UpgradeOutcome out = upgrade();
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.step, voz::UpgradeStep::Backup);
    EXPECT_TRUE(out.error.contains(QLatin1String("9999")));
    EXPECT_EQ(bytes(company()), before);
    EXPECT_EQ(backupFiles().size(), 9999);
}

// A name held by something other than a file is taken too: the backup goes past it, never round and round.
TEST_F(UpgradeFixture, NamesHeldByAFolderALinkOrAPipeAreTaken)
{
    auto name = [&](int n) { return backups() + QLatin1Char('/') + voz::upgrade::backupFileName(QStringLiteral("GLS.MDB"), n); };
    ASSERT_TRUE(QDir().mkpath(name(1)));
    ASSERT_TRUE(QFile::link(backups() + QStringLiteral("/nowhere"), name(2)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(name(3)).constData(), 0600), 0);
    EXPECT_EQ(voz::upgrade::firstFreeBackupNumber(backups(), QStringLiteral("GLS.MDB")), 4);
    setVersions(model(), {2});
    setVersions(company(), {1});
    const voz::UpgradeOutcome out = upgrade();
    ASSERT_TRUE(out.upgraded) << out.message().toStdString();
    EXPECT_TRUE(out.backupPath.endsWith(QLatin1String("GLS$0004.MDB"))) << out.backupPath.toStdString();
}

// While another program uses the file the upgrade waits; giving up leaves it untouched.
TEST_F(UpgradeFixture, WaitsForOtherProgramsAndCanGiveUp)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    const QByteArray before = bytes(company());
    int asked = 0;
    voz::UpgradeHooks hooks;
    hooks.pollMs = 10;
    hooks.keepWaiting = [&] { return ++asked < 3; };

    {
        auto user = voz::FileUseLock::tryLock(company(), voz::FileUseLock::Mode::Shared);
        ASSERT_TRUE(user);
        const voz::UpgradeOutcome out = upgrade(hooks);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.step, voz::UpgradeStep::Wait);
        EXPECT_EQ(asked, 3);
    }
    {
        // A writer that does not know the suite's lock holds the engine's.
        auto writer = open(company());
        ASSERT_TRUE(writer->execNative(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr));
        asked = 0;
        const voz::UpgradeOutcome out = upgrade(hooks);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.step, voz::UpgradeStep::Wait);
        EXPECT_EQ(asked, 3);
        writer->execNative(QStringLiteral("ROLLBACK"), {}, nullptr);
    }
    EXPECT_EQ(bytes(company()), before);
    EXPECT_TRUE(backupFiles().isEmpty());

    {
        // A writer in the middle of its commit keeps even readers out: the
        // decision waits with the rest instead of failing.
        auto writer = open(company());
        ASSERT_TRUE(writer->execNative(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr));
        asked = 0;
        voz::UpgradeHooks waitForWriter = hooks;
        waitForWriter.keepWaiting = [&] {
            if (++asked == 1)
                writer->execNative(QStringLiteral("ROLLBACK"), {}, nullptr);
            return true;
        };
        const voz::UpgradeOutcome out = upgrade(waitForWriter);
        EXPECT_TRUE(out.upgraded) << out.message().toStdString();
        EXPECT_EQ(asked, 1);
    }
    QFile::remove(backups() + QStringLiteral("/GLS$0001.MDB"));
    setVersions(company(), {1});

    // The other program ends while we wait: the upgrade goes ahead.
    auto user = voz::FileUseLock::tryLock(company(), voz::FileUseLock::Mode::Shared);
    asked = 0;
    hooks.keepWaiting = [&] {
        if (++asked == 2)
            user.reset();
        return true;
    };
    EXPECT_TRUE(upgrade(hooks).upgraded);
    EXPECT_EQ(asked, 2);
}

// A writer in another process that knows nothing of the suite's lock holds its
// transaction while the upgrade waits: the wait must not stop its commit, and
// the upgrade goes ahead once the commit is done, with the writer's row.
TEST_F(UpgradeFixture, WaitingLetsTheOtherWriterCommit)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        dao::DbError e;
        auto db = dao::Database::openFile(company(), &e);
        char ok = db && db->execNative(QStringLiteral("BEGIN IMMEDIATE"), {}, &e)
                          && db->execNative(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('9901', 'x')"), {}, &e)
                      ? '1'
                      : '0';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(go[0], &c, 1);
        ok = db->execNative(QStringLiteral("COMMIT"), {}, &e) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char began = '0';
    ASSERT_EQ(::read(ready[0], &began, 1), 1);
    ASSERT_EQ(began, '1');

    int asked = 0;
    voz::UpgradeHooks hooks;
    hooks.pollMs = 20;
    hooks.keepWaiting = [&] {
        if (++asked == 5)
            (void)!::write(go[1], "c", 1);   // the writer commits while the upgrade waits
        return asked < 500;
    };
    const voz::UpgradeOutcome out = upgrade(hooks);
    char committed = '0';
    EXPECT_EQ(::read(ready[0], &committed, 1), 1);
    ::close(ready[0]);
    ::close(go[1]);
    ::waitpid(writer, nullptr, 0);

    EXPECT_EQ(committed, '1') << "the writer's commit failed";
    EXPECT_TRUE(out.upgraded) << out.message().toStdString();
    EXPECT_GE(asked, 5);
    EXPECT_LT(asked, 500);
    auto c = open(company());
    EXPECT_EQ(testsupport::rowsText(*c, QStringLiteral("SELECT AcName FROM GLF010 WHERE AcCode = '9901'")), QStringLiteral("x"));
}

// A field declared in a way of its own may hold other kinds of values than the
// template's field: its table is written anew, and the values take the new kind.
TEST_F(UpgradeFixture, ForeignDeclarationsAreWrittenAnew)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    {
        auto c = open(company());
        dao::DbError e;
        ASSERT_TRUE(c->execNative(QStringLiteral("DROP TABLE GLF06B"), {}, &e));
        ASSERT_TRUE(c->execNative(QStringLiteral("CREATE TABLE GLF06B (AcCode VARCHAR(10) NOT NULL, AcName NUMERIC(50), BankNo VARCHAR(10), "
                                                 "AccountNo VARCHAR(16), Notes VARCHAR(50), CONSTRAINT PrimaryKey PRIMARY KEY (AcCode))"),
                                  {}, &e));
        ASSERT_TRUE(c->execNative(QStringLiteral("INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', '123'), ('1103', '台銀')"), {}, &e));
    }
    const voz::UpgradeOutcome out = upgrade();
    ASSERT_TRUE(out.upgraded) << out.message().toStdString();
    auto c = open(company());
    dao::ResultTable r;
    ASSERT_TRUE(c->queryNative(QStringLiteral("SELECT AcCode, typeof(AcName), AcName FROM GLF06B ORDER BY AcCode"), {}, &r, nullptr));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("text"));
    EXPECT_EQ(r.rows[0][2].toString(), QStringLiteral("123"));
    EXPECT_EQ(r.rows[1][2].toString(), QStringLiteral("台銀"));
    EXPECT_EQ(fieldsOf(*c, QStringLiteral("GLF06B")), fieldsOf(*open(model()), QStringLiteral("GLF06B")));
}
