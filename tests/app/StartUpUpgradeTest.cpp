/*
 * Checks what happens when a company's GLS.MDB must be upgraded at start: the upgrade runs once
 * with a single backup in KvDbs/BackUP/A.01, a failed conversion ends the start with code 8 and
 * leaves the file's bytes as they were, and a batch start held up by another process gives up
 * within its wait limit. Each test makes its own suite tree in SetUp, and each start goes through
 * start(), which resets the session first, so every call is a fresh start.
 */
#include "Engines.h"
#include "SuiteTree.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "GuiApp.h"
#include "OtherProcess.h"
#include "app/Connections.h"
#include "app/DatabaseFiles.h"
#include "dao/Database.h"
#include "db/FileUseLock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

class StartUpUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_suite.ok());
        ASSERT_TRUE(QDir().mkpath(m_suite.root() + QStringLiteral("/KvDbs/BackUP")));
        // Emptying xVersion is what has the first start treat the company as one to upgrade;
        // afterwards the tests expect one xVersion row, and the GLF010 row shows the data came
        // through.
        ASSERT_TRUE(m_suite.makeCompany({QStringLiteral("DELETE FROM xVersion"),
                                         QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金')")}));
        voz::resetSession();
    }
    void TearDown() override { voz::resetSession(); }

    QString gls() const { return m_suite.companyFolder() + QStringLiteral("/GLS.MDB"); }
    QStringList backups() const { return QDir(m_suite.root() + QStringLiteral("/KvDbs/BackUP/A.01")).entryList(QDir::Files); }
    // The work flag is passed to OpenSession as it stands; with it true the session gets a work
    // database under Temp, with it false WorkPath stays empty.
    bool start(voz::StartFailure* failure, bool work = false)
    {
        voz::resetSession();
        return voz::OpenSession(work, m_suite.program(), voz::Interaction::Batch, failure);
    }

    testsupport::SuiteTree m_suite;
};

// An older company is upgraded at its first start, with one backup, and opens
// as it is at the next.
TEST_F(StartUpUpgradeTest, UpgradesOnceAndOpensCleanlyNextTime)
{
    voz::StartFailure failure;
    ASSERT_TRUE(start(&failure)) << failure.message.toStdString();
    // The first start makes exactly one backup, numbered 0001.
    EXPECT_EQ(backups(), QStringList{QStringLiteral("GLS$0001.MDB")});
    ASSERT_NE(voz::session().GlsDatabase, nullptr);
    EXPECT_EQ(testsupport::rowsText(*voz::session().GlsDatabase, QStringLiteral("SELECT COUNT(*) FROM xVersion")), QStringLiteral("1"));
    EXPECT_EQ(testsupport::rowsText(*voz::session().GlsDatabase, QStringLiteral("SELECT AcName FROM GLF010")), QStringLiteral("現金"));
    EXPECT_TRUE(voz::session().WorkPath.isEmpty());

    ASSERT_TRUE(start(&failure, true)) << failure.message.toStdString();
    // Still one backup: the second start finds nothing to upgrade.
    EXPECT_EQ(backups().size(), 1);
    // The work database asked for by the flag.
    EXPECT_TRUE(voz::session().WorkPath.endsWith(QLatin1String("/Temp/GLSW001.MDB")));
    EXPECT_TRUE(QFile::exists(voz::session().WorkPath));
}

// A conversion that cannot finish ends the start with the step, the table and
// the reason, and leaves the company file as it was.
TEST_F(StartUpUpgradeTest, FailedUpgradeEndsTheStart)
{
    {
        dao::DbError e;
        auto db = dao::Database::openFile(gls(), &e);
        dao::FieldDef wide;
        wide.name = QStringLiteral("AcName");
        // Widening AcName to 90 lets a 70-character name be stored, which the conversion is then
        // expected to refuse for the row keyed AcCode=1102.
        wide.size = 90;
        ASSERT_TRUE(db->alterField(QStringLiteral("GLF010"), wide, &e)) << e.text.toStdString();
        ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102', '%1')").arg(QString(70, QLatin1Char('x')))));
    }
    QFile f(gls());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes before the start, to show the failed upgrade wrote nothing to it.
    const QByteArray before = f.readAll();
    f.close();

    voz::StartFailure failure;
    EXPECT_FALSE(start(&failure));
    EXPECT_EQ(failure.exitCode, 8);
    EXPECT_TRUE(failure.message.contains(QStringLiteral("GLF010"))) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(QStringLiteral("AcName")));
    EXPECT_TRUE(failure.message.contains(QStringLiteral("AcCode=1102")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The backup is made even though the conversion then fails.
    EXPECT_EQ(backups().size(), 1);
}

// A command (here with the GUI application a PDF needs) never waits behind a
// window nobody sees: another process holding the company ends the start
// within the bound, with its exit code and a message.
TEST_F(StartUpUpgradeTest, BatchStartWaitsForAnotherProcessOnlyWithinItsBound)
{
    testsupport::guiApp();
    const struct {
        const char* name;
        std::function<bool()> hold;
        int exitCode;
        const char* says;
    } cases[] = {
        {"the company in use while it needs an upgrade",
         [this] { return voz::FileUseLock::tryLock(gls(), voz::FileUseLock::Mode::Shared).release() != nullptr; }, 8,
         "已放棄等待"},
        {"a compaction of the company running",
         [this] { return (new voz::CompactionCopyHold)->acquire(voz::compactionCopyPath(gls())); }, 6, "壓縮"},
    };
    // A 500 ms limit makes both refusals arrive well inside the 5000 ms check; the end of the test
    // sets the limit back to 30000 for what follows.
    voz::SetBatchWaitLimit(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OtherProcess other(c.hold);
        ASSERT_TRUE(other.holds());
        voz::StartFailure failure;
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(start(&failure));
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_EQ(failure.exitCode, c.exitCode) << failure.message.toStdString();
        EXPECT_TRUE(failure.message.contains(gls())) << failure.message.toStdString();
        EXPECT_TRUE(failure.message.contains(QString::fromUtf8(c.says))) << failure.message.toStdString();
        // No top-level window may be shown while the batch start waits and gives up.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }
    voz::SetBatchWaitLimit(30000);
}

}  // namespace
