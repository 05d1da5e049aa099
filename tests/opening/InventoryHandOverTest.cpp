/*
 * Checks that closing the books hands ledger accounts over to the inventory database. Accounts
 * become items (ICF220), customers (ICF110) or suppliers (ICF120), and the opening voucher's
 * inventory lines are copied into an opening bill (ICF240 header, ICF250 lines). Each test runs on
 * every engine through CompanyTest. It seeds GLF010 and sometimes GLF020 and GLF030 rows, then
 * calls close() or WriteInventoryOpeningBill directly. It compares tables as text, with rows
 * joined by ';' and columns by '|', and every query orders by key so the text is the same on each
 * engine.
 */
#include "OpeningFixture.h"

#include "opening/DerivedRecords.h"
#include "opening/InventoryOpeningBill.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using openingtest::CompanyTest;
using openingtest::Engine;
using testsupport::EngineCaseName;

// What an account of the chart becomes in the inventory system.
struct AccountCase {
    const char* name;
    QString code;
    QString accountName;
    // An empty string expects no row at all in that table; the same holds for the two fields
    // below.
    QString items;       // ItemCode|ItemName|PointN|SafeQTY|StdCost|SalePrice|Rebate
    QString customers;   // CustomerID|Alias|CompanyName|AcCodeAR|AcCodeNR|CreditAMT
    QString suppliers;   // SupplierID|Alias|CompanyName|AcCodeAP|AcCodeNP|CreditAMT
};
// Lets gtest show a failing parameter by its case name instead of the struct's raw bytes.
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class HandOver : public CompanyTest<std::tuple<Engine, AccountCase>> {
protected:
    QString items()
    {
        return rows(ics(), QStringLiteral("SELECT ItemCode, ItemName, PointN, SafeQTY, StdCost, SalePrice, Rebate "
                                          "FROM ICF220 ORDER BY ItemCode;"));
    }
    QString customers()
    {
        return rows(ics(), QStringLiteral("SELECT CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT "
                                          "FROM ICF110 ORDER BY CustomerID;"));
    }
    QString suppliers()
    {
        return rows(ics(), QStringLiteral("SELECT SupplierID, Alias, CompanyName, AcCodeAP, AcCodeNP, CreditAMT "
                                          "FROM ICF120 ORDER BY SupplierID;"));
    }
};

// Closes twice on the same company and expects identical rows after each close, so a second
// hand-over neither duplicates nor alters what the first one created.
TEST_P(HandOver, CreatesTheRecordOnce)
{
    const AccountCase& c = std::get<1>(GetParam());
    // No opening amount: the hand-over does not depend on the voucher.
    account(c.code, c.accountName, QStringLiteral("0"));
    dao::DbError e;
    for (int closing = 1; closing <= 2; ++closing) {
        ASSERT_TRUE(close(&e)) << e.text.toStdString();
        EXPECT_EQ(items(), c.items) << "close " << closing;
        EXPECT_EQ(customers(), c.customers) << "close " << closing;
        EXPECT_EQ(suppliers(), c.suppliers) << "close " << closing;
    }
}

// Worked expectations: '存貨-商品甲-A' yields the item name '商品甲-A', so only the part before the first
// hyphen is cut off. For the long customer, CompanyName keeps the full name while Alias stops
// after 20 characters, and the apostrophe in '乙'商行' survives into both names. New items carry
// PointN 2 and Rebate 10, customers AcCodeNR 1121 and suppliers AcCodeNP 2121, while notes and
// prepaid accounts create nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOver,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            AccountCase{"groupAccountCreatesNoItem", "1131", "存貨", "", "", ""},
            AccountCase{"itemNamedAfterTheHyphen", "113101", "存貨-商品甲-A", "113101|商品甲-A|2|0|0|0|10", "", ""},
            AccountCase{"itemWithoutHyphen", "1131AB", "原料", "1131AB|原料|2|0|0|0|10", "", ""},
            AccountCase{"customer", "112301", "應收帳款-甲公司", "", "112301|甲公司|甲公司|112301|1121|0", ""},
            AccountCase{"customerNameLongerThanTheAlias", "112302",
                        "應收帳款-ABCDEFGHIJKLMNOPQRSTUVWXYZ股份有限公司", "",
                        "112302|ABCDEFGHIJKLMNOPQRST|ABCDEFGHIJKLMNOPQRSTUVWXYZ股份有限公司|112302|1121|0", ""},
            AccountCase{"supplier", "212201", "應付帳款-乙'商行", "", "", "212201|乙'商行|乙'商行|212201|2121|0"},
            AccountCase{"notesReceivableCreateNothing", "112101", "應收票據-甲", "", "", ""},
            AccountCase{"notesPayableCreateNothing", "212101", "應付票據-乙", "", "", ""},
            AccountCase{"otherAccountsCreateNothing", "113201", "預付-丙", "", "", ""})),
    EngineCaseName());

// The records go over in batches: one that exists already, part-way through,
// stays as it is and every other one is created.
class HandOverBatch : public CompanyTest<Engine> {};

// Thirty customer accounts 112300 to 112329 are set up, with 112317 already in ICF110 under the
// alias '舊名'. The close must keep that row and create the other 29, each aliased by the account
// name after its hyphen, e.g. '應收-客戶112305' gives '客戶112305'.
TEST_P(HandOverBatch, ExistingRecordPartWayStaysAndTheRestAreCreated)
{
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
        // Pads i to two digits, so i = 7 gives the code '112307' and the codes sort in the same
        // order as i.
        const QString code = QStringLiteral("1123%1").arg(i, 2, 10, QLatin1Char('0'));
        account(code, QStringLiteral("應收-客戶") + code, QStringLiteral("0"));
        expected << code + (i == 17 ? QStringLiteral("|舊名") : QStringLiteral("|客戶") + code);
    }
    run(ics(), QStringLiteral("INSERT INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT) "
                              "VALUES ('112317', '舊名', '舊名', '112317', '1121', 0);"));
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(rows(ics(), QStringLiteral("SELECT CustomerID, Alias FROM ICF110 ORDER BY CustomerID;")),
              expected.join(QLatin1Char(';')));
}

INSTANTIATE_TEST_SUITE_P(Engines, HandOverBatch, testsupport::allEngines(), EngineCaseName());

class InventoryBill : public CompanyTest<Engine> {
protected:
    QString billHeaders()
    {
        return rows(ics(), QStringLiteral("SELECT BillNo, BillCode, BillDate, InvoiceDate, TaxType, Belong, CreateDate, "
                                          "CreatePeople, ExchangeRate, SysNote FROM ICF240 ORDER BY BillNo;"));
    }
    QString billLines()
    {
        return rows(ics(), QStringLiteral("SELECT BillNo, BillSEQ, ItemCode, AMT, MavgCost, YavgCost, CavgCost, TaxAMT, "
                                          "ForeignAMT, Rebate FROM ICF250 ORDER BY BillNo, BillSEQ;"));
    }
    QString itemNames() { return rows(ics(), QStringLiteral("SELECT ItemCode, ItemName FROM ICF220 ORDER BY ItemCode;")); }
};

// V0001 is an ordinary voucher dated 2024/06/30, and the expectations show the opening voucher and
// bill named '**2024' and dated that day. Debits are numbered from 001 and credits from 501. The
// -300.5 balance of 113102 becomes a 300.5 credit, and the 849.5 of 2101 makes both sides total
// 1150.
TEST_P(InventoryBill, CopiesTheInventoryLinesOfTheOpeningVoucher)
{
    voucher(QStringLiteral("V0001"), QStringLiteral("#2024/06/30#"));
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("1000"), QStringLiteral("1131"));
    account(QStringLiteral("113102"), QStringLiteral("存貨-商品乙"), QStringLiteral("-300.5"), QStringLiteral("1132"));
    // Chosen by classification, not by code.
    account(QStringLiteral("1410"), QStringLiteral("在途-商品丙"), QStringLiteral("70"), QStringLiteral("11399"));
    account(QStringLiteral("113103"), QStringLiteral("存貨-商品丁"), QStringLiteral("80"), QStringLiteral("1210"));
    account(QStringLiteral("2101"), QStringLiteral("借款"), QStringLiteral("849.5"));
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(openingLines(), QStringLiteral("**2024|001|113101|1000|0;**2024|002|113103|80|0;**2024|003|1410|70|0;"
                                             "**2024|501|113102|0|300.5;**2024|502|2101|0|849.5"));
    // The header holds bill code 00, tax type 3, belong 2, the close day as CreateDate and the
    // session's UnifyNo 12345678 as CreatePeople.
    EXPECT_EQ(billHeaders(), QStringLiteral("**2024|00|2024-06-30|2024-06-30|3|2|2025-03-31|12345678|1|GLM023"));
    // Only lines whose classification starts with 113 are copied, and they keep their voucher
    // numbers 001, 003 and 501, so the numbering has gaps. The amount stays signed (-300.5) and
    // every cost column repeats it.
    EXPECT_EQ(billLines(), QStringLiteral("**2024|001|113101|1000|1000|1000|1000|1000|1000|10;"
                                          "**2024|003|1410|70|70|70|70|70|70|10;"
                                          "**2024|501|113102|-300.5|-300.5|-300.5|-300.5|-300.5|-300.5|10"));
    // Item names are the account name after the hyphen; 113103 still gets an item even though its
    // classification 1210 keeps it off the bill.
    EXPECT_EQ(itemNames(), QStringLiteral("113101|商品甲;113102|商品乙;113103|商品丁;1410|商品丙"));
}

// The classification decides by its first three characters, at the edges too.
TEST_P(InventoryBill, ClassificationsBeginningWith113)
{
    // Only 113, 113Z and 11300 begin with 113; the shorter '11' and the near misses '114' and
    // '1129' are left out.
    const char* sorts[][2] = {{"1501", "113"}, {"1502", "113Z"}, {"1503", "11"}, {"1504", "114"}, {"1505", "1129"},
                              {"1506", "11300"}};
    for (const auto& [code, sort] : sorts)
        account(QString::fromLatin1(code), 10, QString::fromLatin1(sort));
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    // With no ordinary voucher, the bill is named after the year of the close day, 2025.
    EXPECT_EQ(billLines(), QStringLiteral("**2025|001|1501|10|10|10|10|10|10|10;**2025|002|1502|10|10|10|10|10|10|10;"
                                          "**2025|006|1506|10|10|10|10|10|10|10"));
}

TEST_P(InventoryBill, SecondCloseRewritesTheBillAndRenamesOnlyItsItems)
{
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("1000"), QStringLiteral("1131"));
    account(QStringLiteral("113102"), QStringLiteral("存貨-商品乙"), QStringLiteral("200"), QStringLiteral("1131"));
    account(QStringLiteral("112301"), QStringLiteral("應收-甲公司"), QStringLiteral("5"), QStringLiteral("1123"));
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcName = '存貨-新名甲', AcAMT = 1500 WHERE AcCode = '113101';"));
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcName = '存貨-新名乙', AcAMT = 0 WHERE AcCode = '113102';"));
    run(gls(), QStringLiteral("UPDATE GLF010 SET AcName = '應收-新客戶' WHERE AcCode = '112301';"));
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(billHeaders(), QStringLiteral("**2025|00|2025-03-31|2025-03-31|3|2|2025-03-31|12345678|1|GLM023"));
    // 113102 left the voucher: its bill line stays as it was, and so does its name.
    EXPECT_EQ(billLines(), QStringLiteral("**2025|002|113101|1500|1500|1500|1500|1500|1500|10;"
                                          "**2025|003|113102|200|200|200|200|200|200|10"));
    EXPECT_EQ(itemNames(), QStringLiteral("113101|新名甲;113102|商品乙"));
    EXPECT_EQ(rows(ics(), QStringLiteral("SELECT CustomerID, Alias FROM ICF110;")), QStringLiteral("112301|甲公司"));
}

// Writes the bill straight from a prepared '**2024' voucher, without a close. The 113101 line,
// with 100 debit and 100 credit, gives no bill line and no item, while 113102 nets 100 - 40 = 60.
TEST_P(InventoryBill, EqualDebitAndCreditWriteNoBillLine)
{
    voucher(QStringLiteral("**2024"), QStringLiteral("#2024/01/01#"), QStringLiteral("3"));
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("0"), QStringLiteral("1131"));
    account(QStringLiteral("113102"), QStringLiteral("存貨-商品乙"), QStringLiteral("0"), QStringLiteral("1131"));
    voucherLine(QStringLiteral("**2024"), QStringLiteral("001"), QStringLiteral("113101"), 100, 100);
    voucherLine(QStringLiteral("**2024"), QStringLiteral("002"), QStringLiteral("113102"), 100, 40);
    dao::DbError e;
    ASSERT_TRUE(voz::WriteInventoryOpeningBill(gls(), ics(), QString(), QDate(), openingtest::closeDay(), &e))
        << e.text.toStdString();
    EXPECT_EQ(billHeaders(), QStringLiteral("**2024|00|2024-01-01|2024-01-01|3|2|2025-03-31|12345678|1|GLM023"));
    EXPECT_EQ(billLines(), QStringLiteral("**2024|002|113102|60|60|60|60|60|60|10"));
    EXPECT_EQ(itemNames(), QStringLiteral("113102|商品乙"));
}

// On SQLite the date column accepts any text, so 'later' reaches the bill writer, and both bill
// and invoice dates come out as 1911-01-01.
TEST_P(InventoryBill, NonDateVoucherDateGivesTheAbsentDate)
{
    if (!sqlite())
        GTEST_SKIP() << "a date column of the server holds dates only";
    voucher(QStringLiteral("**2024"), QStringLiteral("'later'"), QStringLiteral("3"));
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品甲"), QStringLiteral("0"), QStringLiteral("1131"));
    voucherLine(QStringLiteral("**2024"), QStringLiteral("001"), QStringLiteral("113101"), 100, 0);
    dao::DbError e;
    ASSERT_TRUE(voz::WriteInventoryOpeningBill(gls(), ics(), QString(), QDate(), openingtest::closeDay(), &e))
        << e.text.toStdString();
    EXPECT_EQ(billHeaders(), QStringLiteral("**2024|00|1911-01-01|1911-01-01|3|2|2025-03-31|12345678|1|GLM023"));
    EXPECT_EQ(billLines(), QStringLiteral("**2024|001|113101|100|100|100|100|100|100|10"));
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryBill, testsupport::allEngines(), EngineCaseName());

}  // namespace
