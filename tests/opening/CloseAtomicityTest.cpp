/*
 * Checks that voz::CloseWithOpeningVoucher is all or nothing across the ledger (gls) and inventory
 * (ics) databases on every engine. CloseFailure closes a company once, changes its chart, then
 * plants a trigger that aborts one chosen statement of the second close. It checks that the close
 * returns false, reports exactly once with the trigger's message, leaves the state text of both
 * databases unchanged and leaves no transaction open. CloseReport covers three other cases: a
 * clean close that reports nothing, a close refused inside an already open transaction, and the
 * message box the screen reporter raises when a table is missing.
 */
#include "OpeningFixture.h"
#include "Answers.h"

#include "core/MessageService.h"
#include "opening/OpeningVoucher.h"

#include <gtest/gtest.h>

namespace {

using openingtest::CompanyTest;
using openingtest::Engine;
using testsupport::EngineCaseName;

// A statement of the close that fails part-way: rows of `table` whose
// `column` holds `value` are refused by a trigger when written.
struct FailureCase {
    const char* name;
    bool inventory;    // the trigger sits in the inventory database
    // The table whose writes the trigger watches.
    const char* table;
    const char* event;   // INSERT, UPDATE, or INSERT OR UPDATE
    // Column of the NEW row that is compared with `value`. A match aborts the write.
    const char* column;
    const char* value;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Parameterized on the engine and on the failure case, so every case runs on every engine.
class CloseFailure : public CompanyTest<std::tuple<Engine, FailureCase>> {
protected:
    // SQLite gets one trigger per event word: "INSERT OR UPDATE" splits on " OR " into
    // voz_refuse_INSERT and voz_refuse_UPDATE, each raising ABORT when NEW's column equals the
    // quoted value. The other engine gets one plpgsql function and one row trigger that takes the
    // event text as given. Column and table names are lower-cased there.
    void refuse(dao::Database& db, const FailureCase& c)
    {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        const QString value = QString::fromLatin1(c.value);
        QStringList ddl;
        if (sqlite()) {
            // One trigger per event: the engine has none for both.
            for (const QString& event : QString::fromLatin1(c.event).split(QStringLiteral(" OR ")))
                ddl << QStringLiteral("CREATE TRIGGER voz_refuse_%1 BEFORE %1 ON %2 WHEN NEW.%3 = %4 "
                                      "BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END")
                           .arg(event, table, column, dao::quoted(value));
        } else {
            ddl << QStringLiteral("CREATE FUNCTION voz_refuse() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                  "IF NEW.%1 = %2 THEN RAISE EXCEPTION 'refused on purpose'; END IF; "
                                  "RETURN NEW; END $f$")
                       .arg(column.toLower(), dao::quoted(value))
                << QStringLiteral("CREATE TRIGGER voz_refuse BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION voz_refuse()")
                       .arg(QString::fromLatin1(c.event), table.toLower());
        }
        // Each statement runs natively. A failure stops the test with the engine's own error text.
        for (const QString& sql : ddl) {
            dao::DbError e;
            ASSERT_TRUE(db.execNative(sql, {}, &e)) << sql.toStdString() << "\n" << e.engineText.toStdString();
        }
    }
};

TEST_P(CloseFailure, LeavesBothDatabasesAsTheyWereAndIsReported)
{
    // Element 1 of the parameter is the failure case. The fixture uses the engine in element 0.
    const FailureCase& c = std::get<1>(GetParam());
    // A company closed once already: an opening voucher, its bill, the records.
    account(QStringLiteral("1101"), QStringLiteral("現金"), QStringLiteral("100"));
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("30"), QStringLiteral("1131"));
    account(QStringLiteral("112301"), QStringLiteral("應收-甲公司"), QStringLiteral("5"), QStringLiteral("1123"));
    account(QStringLiteral("2101"), QStringLiteral("借款"), QStringLiteral("135"));
    account(QStringLiteral("5101"), QStringLiteral("進貨"), QStringLiteral("0"));
    dao::DbError e;
    // The first close must succeed so the second one has an existing voucher and bill to rewrite,
    // rather than only write them anew.
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    // Then the chart changes, and the next close fails somewhere.
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcAMT = 250 WHERE AcCode = '1101';"));
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcAMT = 45 WHERE AcCode = '113101';"));
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcAMT = 40 WHERE AcCode = '5101';"));
    // Two accounts appear that the first close never saw. The newCustomer and amountStoredBack
    // cases refuse writes keyed by these codes, so the second close must reach them before it
    // fails.
    account(QStringLiteral("112399"), QStringLiteral("應收-新客戶"), QStringLiteral("7"), QStringLiteral("1123"));
    account(QStringLiteral("212201"), QStringLiteral("應付-新廠商"), QStringLiteral("Null"), QStringLiteral("2122"));
    // Inventory cases put the trigger in ics, and all others put it in gls.
    refuse(c.inventory ? ics() : gls(), c);
    // The snapshots are taken after the trigger is planted, so the comparison afterwards covers
    // only what the failed close did.
    const QString ledgerBefore = ledgerState();
    const QString inventoryBefore = inventoryState();

    int reports = 0;
    int number = 0;
    QString text;
    // The reporter callback counts its calls and keeps the number and text of the last one.
    EXPECT_FALSE(voz::CloseWithOpeningVoucher(gls(), &ics(), openingtest::closeDay(), [&](int n, const QString& t) {
        ++reports;
        number = n;
        text = t;
    }));
    // Exactly one report is expected, with a non-zero number and the trigger's message inside its
    // text.
    EXPECT_EQ(reports, 1);
    EXPECT_NE(number, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("refused on purpose"))) << text.toStdString();
    EXPECT_EQ(ledgerState(), ledgerBefore);
    EXPECT_EQ(inventoryState(), inventoryBefore);
    // Neither database may be left in the middle of a transaction after the failure.
    EXPECT_FALSE(gls().inTransaction());
    EXPECT_FALSE(ics().inTransaction());
}

// Every engine is crossed with the six cases. They abort at different points: a new customer
// record, an amount written back to GLF010, the voucher header, a voucher line part way through, a
// bill line on insert or update, and an item rename.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseFailure,
    ::testing::Combine(testsupport::allEngines(),
                       ::testing::Values(FailureCase{"newCustomer", true, "ICF110", "INSERT", "CustomerID", "112399"},
                                         FailureCase{"amountStoredBack", false, "GLF010", "UPDATE", "AcCode", "212201"},
                                         FailureCase{"voucherHeader", false, "GLF020", "INSERT", "VoucherNo", "**2025"},
                                         FailureCase{"voucherLinePartWay", false, "GLF030", "INSERT", "AcCode", "5101"},
                                         FailureCase{"billLine", true, "ICF250", "INSERT OR UPDATE", "ItemCode", "113101"},
                                         FailureCase{"itemRename", true, "ICF220", "UPDATE", "ItemCode", "113101"})),
    EngineCaseName());

class CloseReport : public CompanyTest<Engine> {};

// A successful close with a single account never calls the reporter. It leaves exactly one opening
// line.
TEST_P(CloseReport, IsNotReported)
{
    account(QStringLiteral("1101"), 100);
    int reports = 0;
    EXPECT_TRUE(voz::CloseWithOpeningVoucher(gls(), &ics(), openingtest::closeDay(), [&](int, const QString&) { ++reports; }));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(openingLines(), QStringLiteral("**2025|001|1101|100|0"));
}

// The close is refused because the test already holds an open transaction on gls. It must fail
// with a non-zero error number and change nothing. The rollback afterwards ends the transaction
// the test itself began.
TEST_P(CloseReport, InsideAnOpenTransactionIsRefusedAndChangesNothing)
{
    account(QStringLiteral("1101"), 100);
    dao::DbError e;
    ASSERT_TRUE(gls().beginTrans(&e));
    const QString before = ledgerState();
    EXPECT_FALSE(close(&e));
    EXPECT_NE(e.number, 0);
    EXPECT_EQ(ledgerState(), before);
    gls().rollback();
}

// Dropping ICF250 makes the close fail. A first close captures the expected error number and text,
// and a second close through voz::ScreenErrorReporter must show exactly one box carrying them.
TEST_P(CloseReport, FailureShownWithTheStandardErrorMessage)
{
    // No error table in this suite folder: the message carries the standard handling text.
    voz::session().DatabasePath = m_dir.filePath(QStringLiteral("KvDbs"));
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("30"), QStringLiteral("1131"));
    run(ics(), QStringLiteral("DROP TABLE ICF250;"));
    dao::DbError expected;
    ASSERT_FALSE(close(&expected));
    // Built with MsgResult::Ok. Its `asked` list collects the boxes requested while it lives.
    testsupport::Answers answer(platform::MsgResult::Ok);
    QList<platform::MsgRequest>& boxes = answer.asked;
    EXPECT_FALSE(voz::CloseWithOpeningVoucher(gls(), &ics(), openingtest::closeDay(), voz::ScreenErrorReporter()));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].style, 48);
    // The box text is split on carriage returns into six lines. The lines at indexes 1 to 4 give
    // the screen code, the event name, the error number and the error text.
    const QStringList lines = boxes[0].text.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 6) << boxes[0].text.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("畫面代號：VOZ010D"));
    EXPECT_EQ(lines[2], QStringLiteral("事件名稱：Form_QueryUnload"));
    EXPECT_EQ(lines[3], QStringLiteral("錯誤代號：") + QString::number(expected.number));
    EXPECT_EQ(lines[4], QStringLiteral("錯誤內容：") + expected.text);
    // No opening lines remain, so the failed close wrote nothing.
    EXPECT_EQ(openingLines(), QString());
}

// CloseReport runs once for every engine.
INSTANTIATE_TEST_SUITE_P(Engines, CloseReport, testsupport::allEngines(), EngineCaseName());

}  // namespace
