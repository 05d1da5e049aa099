// Company databases that are damaged, held by another process, or being
// compacted by one: the start-up says which, and never works on them blindly.

#include "Answers.h"
#include "AppSuite.h"
#include "OtherProcess.h"

#include "app/Connections.h"
#include "app/DatabaseFiles.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "dao/Workspace.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

using platform::MsgResult;
using testsupport::Answers;
using testsupport::Suite;

// Hashes the whole file so a test can show it was left byte for byte as before; an unreadable file
// gives an empty array, which would equal another unreadable file's.
QByteArray digest(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

class CompanyFaults : public ::testing::Test {
protected:
    // Every test starts with company t.01 holding a GLS.MDB; notices the start-up sends are
    // collected in order instead of shown.
    void SetUp() override
    {
        voz::resetSession();
        ASSERT_TRUE(suite.ok());
        ASSERT_TRUE(suite.writeAccessConfig());
        suite.login();
        ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
        voz::SetNoticeSink([this](const QString& text) { notices << text; });
    }
    // The sink is cleared before the fixture its lambda captures is destroyed, and the batch wait
    // limit is set back to 30000 because some tests change it.
    void TearDown() override
    {
        voz::SetNoticeSink({});
        voz::SetBatchWaitLimit(30000);
        voz::resetSession();
    }
    QString gls() const { return suite.kvdbs() + QStringLiteral("/t.01/GLS.MDB"); }
    // Uses the suite's default program, unlike the connections tests, which name one.
    bool startUp(voz::Interaction interaction)
    {
        failure = {};
        return voz::StartUp(suite.program(), interaction, &failure);
    }

    Suite suite;
    voz::StartFailure failure;
    QStringList notices;
};

// ---------------------------------------------------------------------------

TEST_F(CompanyFaults, DamagedDatabaseIsRefusedBeforeAnythingReadsOrWritesIt)
{
    int rootPage = 0;
    int pageSize = 0;
    {
        dao::DbError e;
        auto db = dao::Database::openFile(gls(), &e);
        ASSERT_TRUE(db) << e.text.toStdString();
        // Enough rows for the chart's table to span pages of its own.
        ASSERT_TRUE(db->beginTrans(&e));
        // Account codes run from 900000 to 900599, a 9 followed by i padded to five digits; one
        // transaction commits all 600 inserts at once.
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(db->execNative(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES (?, ?, '1', 'M', '11', 0)"),
                                       {QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("科目名稱%1").arg(i)}, &e))
                << e.text.toStdString();
        ASSERT_TRUE(db->commitTrans(&e));
        dao::ResultTable t;
        // The root page number and the page size locate the table's first page in the file; pages
        // count from 1, so root page 3 with 4096-byte pages starts at byte 8192.
        ASSERT_TRUE(db->queryNative(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'GLF010'"), {}, &t, &e));
        rootPage = t.rows.at(0).at(0).toInt();
        ASSERT_TRUE(db->queryNative(QStringLiteral("PRAGMA page_size"), {}, &t, &e));
        pageSize = t.rows.at(0).at(0).toInt();
    }
    // Page 1 holds the file header and the schema, so overwriting it would damage the whole file
    // rather than one table.
    ASSERT_GT(rootPage, 1);
    {
        // The chart's first page overwritten, as a failing disk would leave it.
        QFile f(gls());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(rootPage - 1) * pageSize));
        ASSERT_EQ(f.write(QByteArray(pageSize, '\x5a')), pageSize);
    }
    // The hash is taken after the damage, so the check at the end shows the refused start-up
    // neither repaired nor rewrote the file.
    const QByteArray before = digest(gls());
    Answers answers(MsgResult::Yes);

    EXPECT_FALSE(startUp(voz::Interaction::Batch));

    // A damaged general ledger ends a batch start-up with exit code 4, a message naming the file
    // and the BackUP folder under KvDbs, and no handle in the session.
    EXPECT_EQ(failure.exitCode, 4);
    EXPECT_TRUE(failure.message.contains(gls())) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QStringLiteral("已損壞"))) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(suite.kvdbs() + QStringLiteral("/BackUP"))) << failure.message.toStdString();
    EXPECT_EQ(voz::session().GlsDatabase, nullptr);
    EXPECT_EQ(digest(gls()), before);
}

// The start-up reads a file through only when it is not as the program left
// it: whatever touched it since, the check runs again.
TEST_F(CompanyFaults, AFileChangedSinceTheProgramLeftItIsCheckedAgain)
{
    // Repeats the page overwrite from the test above but returns false instead of asserting, so
    // the caller asserts on its result.
    auto damageChart = [this] {
        dao::DbError e;
        int rootPage = 0, pageSize = 0;
        {
            auto db = dao::Database::openFile(gls(), &e);
            dao::ResultTable t;
            if (!db || !db->queryNative(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'GLF010'"), {}, &t, &e))
                return false;
            rootPage = t.rows.at(0).at(0).toInt();
            if (!db->queryNative(QStringLiteral("PRAGMA page_size"), {}, &t, &e))
                return false;
            pageSize = t.rows.at(0).at(0).toInt();
        }
        QFile f(gls());
        return f.open(QIODevice::ReadWrite) && f.seek(qint64(rootPage - 1) * pageSize)
               && f.write(QByteArray(pageSize, '\x5a')) == pageSize;
    };
    // Each case changes the file in a different way; after any of them the file must no longer
    // count as left unchanged by the program.
    const struct {
        const char* name;
        std::function<bool()> change;
    } cases[] = {
        {"written by another connection",
         [this] {
             dao::DbError e;
             auto db = dao::Database::openFile(gls(), &e);
             return db && db->execNative(QStringLiteral("UPDATE GLF610 SET AcSort = AcSort"), {}, &e);
         }},
        {"its times set",
         [this] {
             const QDateTime modified = QFileInfo(gls()).lastModified();
             QFile f(gls());
             return f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime);
         }},
        {"a journal left beside it", [this] { return QFile(gls() + QStringLiteral("-journal")).open(QIODevice::WriteOnly); }},
        {"copied over", [this] {
             const QString copy = gls() + QStringLiteral(".copy");
             return QFile::copy(gls(), copy) && QFile::remove(gls()) && QFile::rename(copy, gls());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean start-up and close mark the file as left by the program, so it must count as
        // unchanged before the change is made.
        ASSERT_TRUE(startUp(voz::Interaction::Batch)) << failure.message.toStdString();
        voz::CloseSessionDatabases();
        EXPECT_TRUE(voz::unchangedSinceLeft(gls()));
        ASSERT_TRUE(c.change());
        EXPECT_FALSE(voz::unchangedSinceLeft(gls()));
        // The journal made by the third case is removed so it cannot count against the next case's
        // start-up.
        QFile::remove(gls() + QStringLiteral("-journal"));
    }
    // Left by the program, then damaged: refused as any damaged file.
    ASSERT_TRUE(startUp(voz::Interaction::Batch)) << failure.message.toStdString();
    voz::CloseSessionDatabases();
    ASSERT_TRUE(voz::unchangedSinceLeft(gls()));
    suite.login();
    // Writing the page changes the file after it was marked as left, so the next start-up reads it
    // through again and refuses it.
    ASSERT_TRUE(damageChart());
    Answers answers(MsgResult::Yes);
    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    EXPECT_EQ(failure.exitCode, 4);
    EXPECT_TRUE(failure.message.contains(QStringLiteral("已損壞"))) << failure.message.toStdString();
}

TEST_F(CompanyFaults, DamagedInventoryDatabaseIsLeftClosedWithANotice)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01"), QStringLiteral("ICS.MDB")));
    const QString ics = suite.kvdbs() + QStringLiteral("/t.01/ICS.MDB");
    int rootPage = 0;
    int pageSize = 0;
    {
        dao::DbError e;
        auto db = dao::Database::openFile(ics, &e);
        ASSERT_TRUE(db) << e.text.toStdString();
        dao::ResultTable t;
        // The inventory table ICF220 is located the same way as the chart's table above.
        ASSERT_TRUE(db->queryNative(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'ICF220'"), {}, &t, &e));
        rootPage = t.rows.at(0).at(0).toInt();
        ASSERT_TRUE(db->queryNative(QStringLiteral("PRAGMA page_size"), {}, &t, &e));
        pageSize = t.rows.at(0).at(0).toInt();
    }
    ASSERT_GT(rootPage, 1);
    {
        QFile f(ics);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(rootPage - 1) * pageSize));
        ASSERT_EQ(f.write(QByteArray(pageSize, '\x5a')), pageSize);
    }
    const QByteArray before = digest(ics);
    Answers answers(MsgResult::Yes);
    // The start-up opens only the general ledger, so it succeeds; the damage is met when ICS is
    // opened.
    ASSERT_TRUE(startUp(voz::Interaction::Batch)) << failure.message.toStdString();

    voz::OpenSubsystemDatabase(QStringLiteral("ICS"), QStringLiteral("A"), QStringLiteral("01"));

    // The damaged subsystem leaves its handle null and gives exactly one notice naming the file,
    // instead of ending the program, and the file stays byte for byte the same.
    EXPECT_EQ(voz::session().IcsDatabase, nullptr);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(ics)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral("已損壞"))) << notices[0].toStdString();
    EXPECT_EQ(digest(ics), before);
}

// ---------------------------------------------------------------------------
// Another process holds the file with the engine's exclusive lock until it is
// released.

TEST_F(CompanyFaults, LockedDatabaseIsSaidToBeInUseAndMayBeWaitedForAgain)
{
    // The holder runs in another process; the static pointer keeps its database and open exclusive
    // transaction alive after the function returns.
    testsupport::OtherProcess holder([path = gls()] {
        static std::unique_ptr<dao::Database> db;   // for as long as the child lives
        dao::DbError e;
        db = dao::Database::openFile(path, &e);
        return db && db->execNative(QStringLiteral("BEGIN EXCLUSIVE"), {}, &e);
    });
    ASSERT_TRUE(holder.holds());

    // A held file ends a batch start-up with exit code 6 and a message naming the file, the lock
    // and the holder's pid, without the general open-failure wording.
    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    EXPECT_EQ(failure.exitCode, 6);
    EXPECT_TRUE(failure.message.contains(gls())) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QStringLiteral("使用中"))) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QStringLiteral("獨佔鎖定"))) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QString::number(holder.pid()))) << failure.message.toStdString();
    EXPECT_FALSE(failure.message.contains(QStringLiteral("無法開啟資料庫"))) << failure.message.toStdString();
    voz::resetSession();

    // In a window the user is asked; the other workstation lets go meanwhile.
    Answers answer([&](const platform::MsgRequest&) {
        // Releasing inside the answer means the lock is gone by the time the start-up tries again
        // after the Yes.
        holder.release();
        return MsgResult::Yes;
    });
    EXPECT_TRUE(startUp(voz::Interaction::Window)) << failure.message.toStdString();
    ASSERT_EQ(answer.asked.size(), 1);
    EXPECT_TRUE(answer.asked[0].text.contains(QStringLiteral("是否再等候"))) << answer.asked[0].text.toStdString();
    EXPECT_NE(voz::session().GlsDatabase, nullptr);
}

// ---------------------------------------------------------------------------
// The compaction copy: deleted only when no process holds it, and said so.

TEST_F(CompanyFaults, StaleCompactionCopyIsRemovedWithANotice)
{
    // A plain copy at the path compactionCopyPath gives is what a crash during compaction would
    // leave there.
    const QString copy = voz::compactionCopyPath(gls());
    ASSERT_TRUE(QFile::copy(gls(), copy));
    Answers answers(MsgResult::Yes);

    ASSERT_TRUE(startUp(voz::Interaction::Batch)) << failure.message.toStdString();

    EXPECT_FALSE(QFileInfo::exists(copy));
    // Removing it gives exactly one notice, and that notice names the copy.
    ASSERT_EQ(notices.size(), 1) << notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(notices[0].contains(copy)) << notices[0].toStdString();
}

TEST_F(CompanyFaults, CompactionCopyHeldByAnotherProcessIsLeftAlone)
{
    const QString copy = voz::compactionCopyPath(gls());
    // The hold marks the copy as in use by a running compaction; opening it for append makes sure
    // the file exists.
    voz::CompactionCopyHold hold;
    ASSERT_TRUE(hold.acquire(copy));
    ASSERT_TRUE(QFile(copy).open(QIODevice::Append));   // a live copy has contents
    // A short wait limit makes the batch run give up while the hold is still taken.
    voz::SetBatchWaitLimit(300);
    Answers answers(MsgResult::Yes);

    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_TRUE(failure.message.contains(copy)) << failure.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(notices.isEmpty());
    voz::resetSession();

    // The compaction ends while the program waits: it goes on with the database.
    voz::SetBatchWaitLimit(10000);
    // The hold is let go from another thread partway into a longer wait; the join comes before the
    // checks so the thread has finished whatever the outcome.
    std::thread finisher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hold.release();
    });
    const bool started = startUp(voz::Interaction::Batch);
    finisher.join();
    EXPECT_TRUE(started) << failure.message.toStdString();
    // Once released, the copy is removed without a notice, unlike the stale copy in the test
    // before.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(notices.isEmpty());
}

}  // namespace

namespace {

// A path that cannot be looked at is an error with the system's reason at once,
// never a compaction to wait for.
TEST_F(CompanyFaults, UnusablePathIsAnErrorNotAWait)
{
    // An empty ordinary file, used as a folder in the first case.
    QFile plain(suite.kvdbs() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char* name;
        QString path;
        const char* reason;
    } cases[] = {
        {"under a file", plain.fileName() + QStringLiteral("/GLS.MDB"), "Not a directory"},
        {"too long", suite.kvdbs() + QStringLiteral("/") + QString(5000, QLatin1Char('a')) + QStringLiteral("/GLS.MDB"),
         "File name too long"},
        {"a folder for the file", suite.kvdbs(), "Is a directory"},
    };
    // The wait limit is long, so a case that waited instead of failing would exceed the 5000 ms
    // bound checked below.
    voz::SetBatchWaitLimit(20000);
    dao::Workspace workspace(QStringLiteral("t"), QStringLiteral("Admin"), QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer took;
        took.start();
        dao::Database* db = nullptr;
        dao::DbError e;
        // The company opener is called directly; each case must leave db null and fill the error
        // with the path and the system's reason text, with no mention of compaction.
        voz::OpenCompanyDatabase(workspace, db, c.path, &e);
        EXPECT_EQ(db, nullptr);
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_TRUE(e.text.contains(c.path)) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(QLatin1String(c.reason))) << e.text.toStdString();
        EXPECT_FALSE(e.text.contains(QStringLiteral("壓縮"))) << e.text.toStdString();
    }
}

}  // namespace
