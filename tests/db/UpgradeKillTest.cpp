/*
 * Checks that killing an upgrade process at any moment leaves the company database either fully
 * old or fully upgraded. The test builds an older company with many voucher lines, saves a
 * pristine copy, and records text dumps of the old state and of a reference copy upgraded to the
 * end. It then relaunches this same test binary as a child that runs only the upgrade and prints
 * one line per step. The parent kills the child after a chosen step line or after a fraction of a
 * full run's time, compares the dump, and restores the pristine file before the next kill.
 */
#include "UpgradeFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>

using namespace dbtest;

namespace {

const char* const ChildVariable = "VOZ_UPGRADE_CHILD";

}  // namespace

// The upgrade run as a child process by the test below: company, template and
// backup folder come in the environment; each step is announced on stdout.
TEST(UpgradeKillChild, Run)
{
    // The child needs exactly three newline-separated paths (company, template, backup folder); in
    // a normal test run the variable is unset and the test skips itself.
    const QStringList args = qEnvironmentVariable(ChildVariable).split(QLatin1Char('\n'));
    if (args.size() != 3)
        GTEST_SKIP() << "runs only as the child of the kill test";
    voz::UpgradeHooks hooks;
    hooks.beforeStep = [](voz::UpgradeStep step, const QString& table) {
        std::printf("step %d %s\n", int(step), table.toUtf8().constData());
        // Flushing each line lets the parent count steps while the child is still running.
        std::fflush(stdout);
        return true;
    };
    const voz::UpgradeOutcome out = voz::upgradeDatabaseFile(args[0], args[1], args[2], hooks);
    EXPECT_TRUE(out.upgraded) << out.message().toStdString();
}

// An upgrade killed at moments spread over its run, at the start of its steps
// and at fractions of its length, leaves the old database or the new one, never a mix.
TEST_F(UpgradeFixture, KilledAnywhereLeavesTheOldOrTheNewDatabase)
{
    setVersions(model(), {2});
    setVersions(company(), {1});
    {
        auto c = open(company());
        dao::DbError e;
        dao::FieldDef narrow;
        narrow.name = QStringLiteral("VouRemark");
        narrow.size = 40;
        ASSERT_TRUE(c->alterField(QStringLiteral("GLF030"), narrow, &e)) << e.text.toStdString();
        dao::FieldDef extra;
        extra.name = QStringLiteral("Old");
        extra.type = dao::FieldType::Long;
        ASSERT_TRUE(c->addField(QStringLiteral("GLF010"), extra, &e));
        // Enough lines that the rewrite takes a while.
        ASSERT_TRUE(c->execNative(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1101', '現金')"), {}, &e));
        // Makes 40000 lines, four per voucher: i = 5 gives voucher 'V000001', line '0001'. Every
        // 97th line has no account and no amount.
        ASSERT_TRUE(c->execNative(QStringLiteral(
                                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                                      "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, VouRemark, Debit, Credit) "
                                      "SELECT printf('V%06d', i / 4), printf('%04d', i % 4), CASE WHEN i % 97 = 0 THEN NULL ELSE '1101' END, "
                                      "'摘要 ' || i, CASE WHEN i % 97 = 0 THEN 0 ELSE i END, 0 FROM n"),
                                  {}, &e))
            << e.text.toStdString();
    }
    const QString pristine = root() + QStringLiteral("/pristine.MDB");
    ASSERT_TRUE(QFile::copy(company(), pristine));
    const QString oldState = dump(company());

    // The new state, from an upgrade that runs to its end on a copy.
    const QString reference = root() + QStringLiteral("/reference.MDB");
    ASSERT_TRUE(QFile::copy(company(), reference));
    QDir().mkpath(root() + QStringLiteral("/refbackup"));
    ASSERT_TRUE(voz::upgradeDatabaseFile(reference, model(), root() + QStringLiteral("/refbackup")).upgraded);
    const QString newState = dump(reference);
    ASSERT_NE(oldState, newState);

    auto child = [&] {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), QStringList{company(), model(), backups()}.join(QLatin1Char('\n')));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // On Linux this path names the running executable, so the child is this same test binary
        // filtered down to the child test.
        p->start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=UpgradeKillChild.Run")});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    };

    // A whole run: its length and its steps.
    QElapsedTimer clock;
    clock.start();
    auto whole = child();
    ASSERT_TRUE(whole->waitForFinished(60000));
    const qint64 length = clock.elapsed();
    const int steps = QString::fromUtf8(whole->readAllStandardOutput()).count(QStringLiteral("step "));
    ASSERT_EQ(whole->exitCode(), 0);
    ASSERT_EQ(dump(company()), newState);
    // Needs more than 20 steps so the kills every five step lines land at several different points
    // in the run.
    ASSERT_GT(steps, 20);

    int killed = 0;
    int sawOld = 0;
    int sawNew = 0;
    auto check = [&](const std::unique_ptr<QProcess>& p, const std::string& moment) {
        SCOPED_TRACE(moment);
        p->kill();
        p->waitForFinished(10000);
        // A child that finished before the kill exits normally and is not counted.
        killed += p->exitStatus() == QProcess::CrashExit;
        const QString state = dump(company());
        const bool isOld = state == oldState;
        const bool isNew = state == newState;
        EXPECT_TRUE(isOld || isNew) << "neither the old nor the new database";
        sawOld += isOld;
        sawNew += isNew;
        QFile::remove(company());
        ASSERT_TRUE(QFile::copy(pristine, company()));
    };
    // The full run above upgraded the company, so each kill must start again from the old file.
    QFile::remove(company());
    ASSERT_TRUE(QFile::copy(pristine, company()));

    for (int k = 1; k < steps; k += 5) {
        auto p = child();
        int seen = 0;
        // The wait ends early if no output arrives for ten seconds or the child has ended.
        while (seen < k && p->waitForReadyRead(10000))
            while (p->canReadLine() && seen < k)
                seen += p->readLine().startsWith("step ");
        check(p, "at step line " + std::to_string(k));
    }
    for (int tenth = 1; tenth <= 9; ++tenth) {
        auto p = child();
        // For example, a 3000 ms run and tenth 3 give a 900 ms wait before the kill.
        QThread::msleep(length * tenth / 10);
        check(p, "at " + std::to_string(tenth * 10) + "% of the run");
    }
    std::printf("kills %d, old %d, new %d, steps %d, run %lld ms\n", killed, sawOld, sawNew, steps, length);
    // Most kills landed inside the run.
    EXPECT_GT(killed, steps / 10);
    EXPECT_GT(sawOld, 0);
}
