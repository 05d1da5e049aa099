// The close killed at varied moments: each database must come back holding
// either everything it held before the close or everything the close writes,
// never a part of it.

#include "OpeningFixture.h"

#include "opening/OpeningVoucher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <thread>

#include <sys/types.h>
#include <signal.h>

namespace {

using testsupport::Engine;

// firstClose builds the master company's first voucher. secondClose is passed as text to the child
// for the close under test.
const QDate firstClose(2025, 1, 31);
const QString secondClose = QStringLiteral("2025-04-30");

// The child's path is compiled in through VOZ_OPENING_CLOSE_CHILD. It is empty when the macro is
// undefined, which the test asserts against before anything else.
QString childProgram()
{
#ifdef VOZ_OPENING_CLOSE_CHILD
    return QStringLiteral(VOZ_OPENING_CLOSE_CHILD);
#else
    return QString();
#endif
}

struct Company {
    QString gls;
    QString ics;
};

// Removes the target files and their -journal files first, because QFile::copy will not overwrite
// an existing file. A journal left by a killed run would otherwise be rolled back into the fresh
// copy by SQLite when it is next opened. Returns false if either copy fails.
bool copyCompany(const Company& from, const QString& folder, Company* to)
{
    to->gls = folder + QStringLiteral("/GLS.MDB");
    to->ics = folder + QStringLiteral("/ICS.MDB");
    for (const QString& f : {to->gls, to->ics, to->gls + QStringLiteral("-journal"), to->ics + QStringLiteral("-journal")})
        QFile::remove(f);
    return QFile::copy(from.gls, to->gls) && QFile::copy(from.ics, to->ics);
}

// What the close can change, as text; opening the file first rolls back
// whatever a killed close left half done.
QString ledgerState(const QString& path)
{
    // When the file cannot be opened, the returned "cannot open" text matches neither the old nor
    // the new state, so the caller's check fails.
    dao::DbError e;
    auto db = dao::Database::openFile(path, &e);
    if (!db)
        return QStringLiteral("cannot open: ") + e.text;
    return testsupport::rowsText(*db, QStringLiteral("SELECT AcCode, AcAMT, AcDC FROM GLF010 ORDER BY AcCode;")) + QLatin1Char('\n')
           + testsupport::rowsText(*db, QStringLiteral("SELECT * FROM GLF020 ORDER BY VoucherNo;")) + QLatin1Char('\n')
           + testsupport::rowsText(*db, QStringLiteral("SELECT * FROM GLF030 ORDER BY VoucherNo, VouSEQ;"));
}

// Five inventory tables, each in key order and each followed by a newline, so the whole text can
// be compared for equality.
QString inventoryState(const QString& path)
{
    dao::DbError e;
    auto db = dao::Database::openFile(path, &e);
    if (!db)
        return QStringLiteral("cannot open: ") + e.text;
    QString out;
    for (const char* sql : {"SELECT * FROM ICF110 ORDER BY CustomerID;", "SELECT * FROM ICF120 ORDER BY SupplierID;",
                            "SELECT * FROM ICF220 ORDER BY ItemCode;", "SELECT * FROM ICF240 ORDER BY BillNo;",
                            "SELECT * FROM ICF250 ORDER BY BillNo, BillSEQ;"})
        out += testsupport::rowsText(*db, QString::fromLatin1(sql)) + QLatin1Char('\n');
    return out;
}

// Starts the close on a company; once it says it has begun, waits `delay`
// and kills it unless it has ended. True when it was killed.
bool runChild(const Company& c, std::chrono::microseconds delay, qint64* ranMicros, QString* failure)
{
    // The child gets both paths and the close date. waitForReadyRead returns at its first output,
    // which is taken as the sign that the close has begun, and the delay counts from that point.
    QProcess child;
    child.start(childProgram(), {c.gls, c.ics, secondClose});
    if (!child.waitForStarted(10000) || !child.waitForReadyRead(10000)) {
        *failure = QStringLiteral("child did not start: ") + child.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // A negative delay never kills. The caller uses this once, to time a full close.
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(pid_t(child.processId()), SIGKILL);
    }
    child.waitForFinished(60000);
    *ranMicros = t.nsecsElapsed() / 1000;
    // Only SIGKILL ends the child with a crash exit. A kill that arrives after the child has
    // exited counts as not killed, and the child must then have printed "done".
    const bool killed = child.exitStatus() == QProcess::CrashExit;
    const QByteArray said = child.readAllStandardOutput();
    if (!killed && !said.contains("done"))
        *failure = QStringLiteral("close failed: ") + QString::fromLocal8Bit(said + child.readAllStandardError());
    return killed;
}

// Gives the session a user, a UnifyNo, and ClassFirst and ClassLast equal to their own digit for
// indexes 1 to 9. Index 0 is left as reset.
void setSession()
{
    voz::resetSession();
    voz::Session& s = voz::session();
    s.User = QStringLiteral("KV");
    s.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);
}

// A failed statement is recorded as a non-fatal failure showing the SQL. The result is returned so
// makeCompany can stop at the first failure.
bool execute(dao::Database& db, const QString& sql)
{
    dao::DbError e;
    const bool ok = db.execute(sql, dao::ExecOption::FailOnError, &e);
    EXPECT_TRUE(ok) << sql.toStdString() << ": " << e.text.toStdString();
    return ok;
}

// A company closed once, whose chart has changed since: the next close
// rewrites every line of its voucher and of its bill and adds records.
bool makeCompany(const QTemporaryDir& dir, Company* c)
{
    // Both databases are SQLite files so the child process can open them by path.
    auto gls = testsupport::makeDatabase(Engine::SQLite, QStringLiteral("GLS"), dir, &c->gls);
    auto ics = testsupport::makeDatabase(Engine::SQLite, QStringLiteral("ICS"), dir, &c->ics);
    if (!gls || !ics)
        return false;
    std::vector<QVariantList> chart;
    const auto add = [&](const QString& code, const QString& name, const QString& sort, double amount) {
        chart.push_back({code, name, sort, amount});
    };
    // Builds 900 accounts in three sorted groups. For example, i = 7 gives codes 11310007,
    // 11230007 and 21220007, with amounts 17, 12 and 14.
    for (int i = 0; i < 300; ++i) {
        add(QStringLiteral("1131%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("存貨-商品%1").arg(i), QStringLiteral("1131"), 10 + i);
        add(QStringLiteral("1123%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("應收-客戶%1").arg(i), QStringLiteral("1123"), 5 + i);
        add(QStringLiteral("2122%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("應付-廠商%1").arg(i), QStringLiteral("2122"), 7 + i);
    }
    // Adds 2400 unsorted accounts whose first digit cycles from 1 to 8. For example, i = 9 gives
    // code 200009 with amount 104.5.
    for (int i = 0; i < 2400; ++i)
        add(QStringLiteral("%1%2").arg(1 + i % 8).arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("科目%1").arg(i),
            QString(), 100 + i * 0.5);
    dao::DbError e;
    // All 3300 chart rows are appended in one transaction.
    if (!gls->beginTrans(&e)
        || !gls->appendRows(QStringLiteral("GLF010"),
                            {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcSort"), QStringLiteral("AcAMT")},
                            chart, &e)
        || !gls->commitTrans(&e)) {
        ADD_FAILURE() << e.text.toStdString();
        return false;
    }
    if (!voz::BuildOpeningVoucher(*gls, ics.get(), firstClose, &e)) {
        ADD_FAILURE() << e.text.toStdString();
        return false;
    }
    // Doubling every amount plus one, nulling the accounts that start with 6 and adding two new
    // accounts makes the second close differ from the first in both databases.
    return execute(*gls, QStringLiteral("UPDATE GLF010 SET AcAMT = AcAMT * 2 + 1;"))
           && execute(*gls, QStringLiteral("UPDATE GLF010 SET AcAMT = Null WHERE Left(AcCode,1) = '6';"))
           && execute(*gls, QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcSort, AcAMT) "
                                           "VALUES ('11239999', '應收-新客戶', '1123', 12);"))
           && execute(*gls, QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcSort, AcAMT) "
                                           "VALUES ('11319999', '存貨-新商品', '1131', 34);"));
}

TEST(CloseUnderKill, LeavesEachDatabaseWithTheOldOrTheNewVoucherAndBill)
{
    ASSERT_FALSE(childProgram().isEmpty()) << "the close's child program was not built";
    setSession();
    QTemporaryDir masterDir, runDir;
    Company master;
    ASSERT_TRUE(makeCompany(masterDir, &master));
    // The session is reset once the master is built.
    voz::resetSession();

    const QString oldLedger = ledgerState(master.gls);
    const QString oldInventory = inventoryState(master.ics);
    Company run;
    ASSERT_TRUE(copyCompany(master, runDir.path(), &run));
    qint64 fullMicros = 0;
    QString failure;
    // One unkilled run gives the new states and the full close time. Both states must differ from
    // the old ones, or a kill could not be told apart.
    ASSERT_FALSE(runChild(run, std::chrono::microseconds(-1), &fullMicros, &failure));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QString newLedger = ledgerState(run.gls);
    const QString newInventory = inventoryState(run.ics);
    ASSERT_NE(oldLedger, newLedger);
    ASSERT_NE(oldInventory, newInventory);

    // Kill moments spread over the whole close and a little past it, round
    // and round until twenty kills have landed while it was still running.
    constexpr int wantedKills = 20;
    constexpr int steps = 24;
    int kills = 0, attempts = 0;
    int ledgerOld = 0, ledgerNew = 0, inventoryOld = 0, inventoryNew = 0;
    for (; kills < wantedKills && attempts < 3 * wantedKills; ++attempts) {
        ASSERT_TRUE(copyCompany(master, runDir.path(), &run));
        // The delay is fullMicros × 6 × (attempts mod 24) / 120, so the kill moments run from 0 to
        // 115% of the full close time. For example, fullMicros = 200000 at attempt 5 gives 50000
        // µs. Multiplying before dividing keeps small steps from rounding to zero.
        const auto delay = std::chrono::microseconds(fullMicros * 6 * (attempts % steps) / (5 * steps));
        qint64 ran = 0;
        const bool killed = runChild(run, delay, &ran, &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        kills += killed ? 1 : 0;
        const QString ledger = ledgerState(run.gls);
        const QString inventory = inventoryState(run.ics);
        const bool ledgerIsOld = ledger == oldLedger;
        const bool inventoryIsOld = inventory == oldInventory;
        // Each database must match either its old or its new state exactly.
        ASSERT_TRUE(ledgerIsOld || ledger == newLedger) << "ledger half written, kill after " << delay.count() << " us";
        ASSERT_TRUE(inventoryIsOld || inventory == newInventory)
            << "inventory half written, kill after " << delay.count() << " us";
        // The ledger is committed first: the inventory is never ahead of it.
        EXPECT_FALSE(ledgerIsOld && !inventoryIsOld) << "kill after " << delay.count() << " us";
        (ledgerIsOld ? ledgerOld : ledgerNew)++;
        (inventoryIsOld ? inventoryOld : inventoryNew)++;
    }
    // At most 60 runs are allowed to reach 20 kills that landed while the close was still running.
    EXPECT_GE(kills, wantedKills);
    std::cout << "close of " << fullMicros << " us killed " << kills << " times in " << attempts
              << " runs; ledger old/new " << ledgerOld << "/" << ledgerNew << ", inventory old/new " << inventoryOld
              << "/" << inventoryNew << std::endl;
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("ledgerOld", ledgerOld);
    ::testing::Test::RecordProperty("ledgerNew", ledgerNew);
    ::testing::Test::RecordProperty("inventoryOld", inventoryOld);
    ::testing::Test::RecordProperty("inventoryNew", inventoryNew);
}

}  // namespace
