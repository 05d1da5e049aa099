#include "Engines.h"
#include "OtherProcess.h"
#include "common/Session.h"
#include "db/BackupFolder.h"
#include "db/WorkDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A suite folder with a program folder and a company made from the template.
class WorkDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        voz::resetSession();
        voz::Session& s = voz::session();
        s.ProgramFolder = m_dir.path() + QStringLiteral("/RoZor/GLS");
        s.ProgramName = QStringLiteral("voz010");
        s.DatabasePath = m_dir.path() + QStringLiteral("/RoZor/KvDbs");
        s.CompanyFolder = s.DatabasePath + QStringLiteral("/t.01");
        s.UnifyNo = QStringLiteral("A");
        s.Account = QStringLiteral("01");
        QDir().mkpath(s.ProgramFolder);
        QDir().mkpath(s.CompanyFolder);
        dao::DbError e;
        ASSERT_TRUE(dao::Database::compact(testsupport::templatePath(QStringLiteral("GLS.MDB")), gls(), &e));
    }
    void TearDown() override { voz::resetSession(); }

    QString gls() const { return voz::session().CompanyFolder + QStringLiteral("/GLS.MDB"); }
    QString temp() const { return m_dir.path() + QStringLiteral("/RoZor/Temp"); }
    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stale");
    }

    QTemporaryDir m_dir;
};

TEST_F(WorkDatabaseTest, TakesTheNextFreeNameInTheTempFolder)
{
    QDir().mkpath(temp());
    touch(temp() + QStringLiteral("/GLSW001.MDB"));
    touch(temp() + QStringLiteral("/GLSW002.MDB"));
    QString error;
    ASSERT_TRUE(voz::CreateWorkDatabase(&error)) << error.toStdString();
    EXPECT_EQ(voz::session().WorkPath, temp() + QStringLiteral("/GLSW003.MDB"));
    EXPECT_EQ(voz::session().WorkDatabase, nullptr);
    // Files of earlier runs stay as they were.
    QFile stale(temp() + QStringLiteral("/GLSW001.MDB"));
    ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
    EXPECT_EQ(stale.readAll(), QByteArray("stale"));
}

// Runs started together never share a file; with every name taken the oldest file is reused.
TEST_F(WorkDatabaseTest, NamesAreClaimedOnceAndTheSearchIsBounded)
{
    QDir().mkpath(temp());
    std::vector<QString> claimed(8);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < claimed.size(); ++i)
        runs.emplace_back([&, i] { claimed[i] = voz::claimWorkFile(temp()).path; });
    for (auto& t : runs)
        t.join();
    QSet<QString> distinct(claimed.begin(), claimed.end());
    EXPECT_EQ(distinct.size(), 8);
    EXPECT_FALSE(distinct.contains(QString()));

    for (int n = 0; n < 1000; ++n) {
        const QString p = temp() + QStringLiteral("/GLSW%1.MDB").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFile::exists(p))
            touch(p);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(n == 517 ? -86400 : -60 + n % 7), QFileDevice::FileModificationTime);
    }
    const QString reused = voz::claimWorkFile(temp()).path;
    EXPECT_EQ(reused, temp() + QStringLiteral("/GLSW517.MDB"));
    EXPECT_EQ(QFileInfo(reused).size(), 0);
}

// A work file another run holds is never reused, even as the oldest: that run
// keeps its tables and its transaction. With every name held the claim says so.
TEST_F(WorkDatabaseTest, FilesInUseByAnotherRunAreNotReused)
{
    QDir().mkpath(temp());
    for (int n = 0; n < 1000; ++n) {
        const QString p = temp() + QStringLiteral("/GLSW%1.MDB").arg(n, 3, 10, QLatin1Char('0'));
        touch(p);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(n == 517 ? -86400 : n == 42 ? -3600 : -60), QFileDevice::FileModificationTime);
    }
    const QString oldest = temp() + QStringLiteral("/GLSW517.MDB");

    // Another run, a process of its own, has the oldest file and writes in it.
    testsupport::OtherProcess other([&] {
        static voz::WorkFile mine;   // held for as long as the child lives
        mine = voz::claimWorkFile(temp());
        return mine.path == oldest;
    });
    ASSERT_TRUE(other.holds());
    {
        QFile f(oldest);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("the other run's tables");
    }

    const voz::WorkFile next = voz::claimWorkFile(temp());
    EXPECT_EQ(next.path, temp() + QStringLiteral("/GLSW042.MDB"));
    QFile held(oldest);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_TRUE(held.readAll().endsWith("the other run's tables"));

    // Every other name held by this run too: nothing is left, and the reason says so.
    std::vector<voz::WorkFile> all;
    QString error;
    for (;;) {
        voz::WorkFile w = voz::claimWorkFile(temp(), &error);
        if (w.path.isEmpty())
            break;
        all.push_back(std::move(w));
        ASSERT_LE(all.size(), 1000u);
    }
    EXPECT_EQ(all.size(), 998u);
    EXPECT_TRUE(error.contains(temp()) && error.contains(QStringLiteral("使用"))) << error.toStdString();

    other.release();
    // That run has ended: its file is free again.
    EXPECT_EQ(voz::claimWorkFile(temp()).path, oldest);
}

// Statements on the work database reach the company's rows through the links,
// also after the file is closed and opened again; linked and system tables of
// the company are not linked.
TEST_F(WorkDatabaseTest, LinkedTablesActAsTheCompanysOwn)
{
    {
        auto company = dao::Database::openFile(gls(), nullptr);
        ASSERT_TRUE(company->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金')")));
        ASSERT_TRUE(company->execNative(QStringLiteral("ANALYZE"), {}, nullptr));
        auto other = dao::Database::openFile(m_dir.path() + QStringLiteral("/other.MDB"), nullptr, true);
        ASSERT_TRUE(other->execNative(QStringLiteral("CREATE TABLE Outside (a TEXT)"), {}, nullptr));
        dao::DbError e;
        ASSERT_TRUE(company->createLink({QStringLiteral("Outside"), QStringLiteral(";DATABASE=") + m_dir.path() + QStringLiteral("/other.MDB"),
                                         QStringLiteral("Outside")},
                                        &e))
            << e.text.toStdString();
    }
    ASSERT_TRUE(voz::CreateWorkDatabase());

    QStringList expected;
    {
        auto company = dao::Database::openFile(gls(), nullptr);
        for (const dao::TableInfo& t : company->tables())
            if (t.attributes == dao::tableattr::Ordinary)
                expected << t.name;
        EXPECT_TRUE(company->hasTable(QStringLiteral("sqlite_stat1")));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
        dao::DbError e;
        auto work = dao::Database::openFile(voz::session().WorkPath, &e);
        ASSERT_TRUE(work) << e.text.toStdString();
        QStringList linked;
        for (const dao::TableInfo& t : work->tables()) {
            if (t.attributes == dao::tableattr::Linked)
                linked << t.name;
            else
                EXPECT_TRUE(t.name.startsWith(QLatin1String("Scratch")) || t.attributes == dao::tableattr::System) << t.name.toStdString();
        }
        EXPECT_EQ(linked, expected);
        EXPECT_EQ(testsupport::rowsText(*work, QStringLiteral("SELECT AcName FROM GLF010 WHERE AcCode = '1101'")),
                  round == 0 ? QStringLiteral("現金") : QStringLiteral("現金0"));
        // A scratch table of the work file beside a write through a link, in one transaction.
        ASSERT_TRUE(work->beginTrans(&e));
        ASSERT_TRUE(work->execute(QStringLiteral("UPDATE GLF010 SET AcName = AcName & '%1' WHERE AcCode = '1101'").arg(round),
                                  dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
        ASSERT_TRUE(work->execute(QStringLiteral("SELECT AcCode, AcName INTO Scratch%1 FROM GLF010").arg(round),
                                  dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
        ASSERT_TRUE(work->commitTrans(&e));
        EXPECT_TRUE(work->hasTable(QStringLiteral("Scratch%1").arg(round)));
        // The link refuses what the company's table refuses.
        EXPECT_FALSE(work->execute(QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode) VALUES ('A', '1', 'NONE')"),
                                   dao::ExecOption::FailOnError, &e));
        EXPECT_EQ(e.number, dao::err::RelatedRecordRequired);
    }
    auto company = dao::Database::openFile(gls(), nullptr);
    EXPECT_EQ(testsupport::rowsText(*company, QStringLiteral("SELECT AcName FROM GLF010")), QStringLiteral("現金01"));
    EXPECT_FALSE(company->hasTable(QStringLiteral("Scratch0")));
}

TEST_F(WorkDatabaseTest, CompanyBackupFolder)
{
    voz::Session& s = voz::session();
    s.BackupFolder.clear();
    QString folder;
    // The root is the installation's; it is not made here.
    EXPECT_FALSE(voz::CompanyBackupFolder(folder));
    QDir().mkpath(s.DatabasePath + QStringLiteral("/BackUP"));
    s.BackupFolder.clear();
    ASSERT_TRUE(voz::CompanyBackupFolder(folder));
    EXPECT_EQ(s.BackupFolder, s.DatabasePath + QStringLiteral("/BackUP"));
    EXPECT_EQ(folder, s.DatabasePath + QStringLiteral("/BackUP/A.01"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(voz::CompanyBackupFolder(folder));
}

}  // namespace
