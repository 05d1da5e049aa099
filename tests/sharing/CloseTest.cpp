// A close on one workstation while another writes the chart: the second
// connection's transaction is open when the close starts and commits while
// the close runs.

#include "../opening/OpeningFixture.h"
#include "ServerEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using openingtest::CompanyTest;
using openingtest::Engine;
using testsupport::EngineCaseName;

// The fixture runs once per engine. secondStation opens a separate connection to the same ledger
// or inventory database, so its transactions and locks are apart from the fixture's own.
class SharedClose : public CompanyTest<Engine> {
protected:
    // Another workstation's own connection to the ledger (or to the inventory database).
    std::unique_ptr<dao::Database> secondStation(bool inventory = false)
    {
        return testsupport::openAgain(this->engine(), inventory ? m_icsLocation : m_glsLocation);
    }
};

TEST_P(SharedClose, AmountsTypedMeanwhileAreNeitherLostNorLeftOut)
{
    account(QStringLiteral("1101"), 100);
    // A new account whose amount is not typed yet: the close stores 0 over it.
    account(QStringLiteral("1102"), QStringLiteral("零用金"), QStringLiteral("Null"));
    account(QStringLiteral("2101"), 100);
    auto other = secondStation();
    ASSERT_TRUE(other);

    // The other station types the amount and adds an account with its amount.
    dao::DbError e;
    // The other station's transaction stays open, with both writes uncommitted, when the close
    // starts.
    ASSERT_TRUE(other->beginTrans(&e)) << e.text.toStdString();
    ASSERT_TRUE(other->execute(QStringLiteral("UPDATE GLF010 SET AcAMT = 100 WHERE AcCode = '1102';"),
                               dao::ExecOption::FailOnError, &e))
        << e.text.toStdString();
    ASSERT_TRUE(other->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                                              "VALUES ('2102', '借款乙', '1', 'M', 'C', '', 100);"),
                               dao::ExecOption::FailOnError, &e))
        << e.text.toStdString();

    std::atomic<bool> done{false};
    bool closed = false;
    dao::DbError closeError;
    // The close runs on a thread because it is expected to block on the other station's locks. The
    // main thread has to stay free to commit.
    std::thread station([&] {
        closed = close(&closeError);
        done = true;
    });
    // After 400 ms the close should still be blocked. A close already done by then did not wait
    // for the uncommitted writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(done) << "the close waits for the other station's writes";
    // The commit comes before the join. Joining first would wait forever, because the close waits
    // for this commit.
    const bool committed = other->commitTrans(&e);
    station.join();
    ASSERT_TRUE(committed) << e.text.toStdString();
    ASSERT_TRUE(closed) << closeError.text.toStdString() << " " << closeError.engineText.toStdString();

    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT AcAMT FROM GLF010 WHERE AcCode = '1102';")), QStringLiteral("100"))
        << "the amount typed on the other station is kept";
    // Voucher numbers starting with "**" pick out the opening voucher. Its lines must hold both
    // accounts typed meanwhile: debits 1101 100 and 1102 100 balance credits 2101 100 and 2102
    // 100.
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT AcCode, Debit, Credit FROM GLF030 WHERE Left(VoucherNo,2) = '**' "
                                         "ORDER BY AcCode;")),
              QStringLiteral("1101|100|0;1102|100|0;2101|0|100;2102|0|100"));
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT Count(*) FROM GLF020 WHERE Left(VoucherNo,2) = '**';")), QStringLiteral("1"));
}

// The ledger is closed once and that result is snapshotted. Two more closes run at the same time,
// and the final state must match the snapshot exactly.
TEST_P(SharedClose, TwoStationsClosingAtOnceBothFinishWithOneVoucher)
{
    account(QStringLiteral("1101"), 100);
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("30"), QStringLiteral("1131"));
    // The debits 100 + 30 balance the 130 credit, so the first close succeeds.
    account(QStringLiteral("2101"), 130);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    const QString once = openingHeaders() + QStringLiteral("\n") + openingLines() + QStringLiteral("\n") + inventoryState();

    auto otherLedger = secondStation();
    auto otherInventory = secondStation(true);
    auto holder = secondStation();
    ASSERT_TRUE(otherLedger && otherInventory && holder);
    // A third connection holds the opening voucher's header, so that both
    // closes have started before either can remove it.
    ASSERT_TRUE(holder->beginTrans(&e)) << e.text.toStdString();
    ASSERT_TRUE(holder->execute(QStringLiteral("UPDATE GLF020 SET PrintMark = 'N' WHERE Left(VoucherNo,2) = '**';"),
                                dao::ExecOption::FailOnError, &e))
        << e.text.toStdString();

    bool closedHere = false;
    bool closedThere = false;
    dao::DbError here;
    dao::DbError there;
    std::thread first([&] { closedHere = close(&here); });
    std::thread second([&] {
        // The second close builds the opening voucher directly over the other station's ledger and
        // inventory connections.
        closedThere = voz::BuildOpeningVoucher(*otherLedger, otherInventory.get(), openingtest::closeDay(), &there);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The holder rolls back after 400 ms, once both closes are blocked. The rollback leaves
    // PrintMark as it was, so the final comparison is against unchanged header data.
    const bool released = holder->rollback(&e);
    first.join();
    second.join();
    ASSERT_TRUE(released) << e.text.toStdString();
    EXPECT_TRUE(closedHere) << here.number << " " << here.text.toStdString();
    EXPECT_TRUE(closedThere) << there.number << " " << there.text.toStdString();
    // An equal state means the two closes together left one opening voucher, neither duplicated
    // nor missing.
    EXPECT_EQ(openingHeaders() + QStringLiteral("\n") + openingLines() + QStringLiteral("\n") + inventoryState(), once);
}

TEST_P(SharedClose, AStationHoldingTheChartTooLongGetsLockedAndNothingChanges)
{
    account(QStringLiteral("1101"), 100);
    account(QStringLiteral("2101"), 100);
    auto other = secondStation();
    ASSERT_TRUE(other);
    dao::DbError e;
    ASSERT_TRUE(other->beginTrans(&e)) << e.text.toStdString();
    ASSERT_TRUE(other->execute(QStringLiteral("UPDATE GLF010 SET AcName = '現金' WHERE AcCode = '1101';"),
                               dao::ExecOption::FailOnError, &e))
        << e.text.toStdString();
    const QString before = ledgerState();

    std::atomic<bool> done{false};
    // closed starts true, so the assertion proves that the close itself reported failure.
    bool closed = true;
    dao::DbError closeError;
    std::thread station([&] {
        closed = close(&closeError);
        done = true;
    });
    // The test polls every 100 ms and stops as soon as the close returns, for at most 300 × 100 ms
    // = 30 s.
    for (int i = 0; i < 300 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // done is read before the rollback. A close that only returned because the rollback freed the
    // lock would still count as not having given up.
    const bool gaveUp = done;
    // The rollback undoes the other station's rename, so the ledger can be compared with the state
    // before the close.
    other->rollback(&e);
    station.join();
    ASSERT_TRUE(gaveUp) << "the close waited more than 30 s";
    EXPECT_FALSE(closed);
    EXPECT_EQ(closeError.number, dao::err::Locked) << closeError.text.toStdString();
    // The refused close must leave the ledger exactly as it was.
    EXPECT_EQ(ledgerState(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedClose, testsupport::allEngines(), EngineCaseName());

}  // namespace
