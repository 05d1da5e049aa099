/*
 * Tests the rebuilding of the opening voucher on each database engine. Each test fills the chart
 * (GLF010), and sometimes voucher headers (GLF020) and lines (GLF030), through the fixture's
 * helpers. It then calls close() and compares query results, flattened to text, with the expected
 * strings. The cases cover which number and date the single opening header takes, which side and
 * sequence each chart amount gets, and what the close writes back to the chart. They also cover
 * which old opening rows are removed, and that a refused line undoes the whole close.
 */
#include "OpeningFixture.h"

#include "opening/OpeningVoucher.h"

#include <QDate>

#include <gtest/gtest.h>

#include <vector>

#include <set>

namespace {

using openingtest::CompanyTest;
using openingtest::Engine;
using testsupport::EngineCaseName;
using openingtest::PerEngine;

// Which number and date the rebuilt opening voucher takes.
struct VoucherRow {
    QString number;
    // An SQL literal such as #2024/05/10#, so a case can also store text that is not a date, like
    // 'soon'.
    QString date;   // SQL text
    // Kind "3" marks an opening voucher in these cases, and the rebuilt header also carries kind
    // 3.
    QString kind;
};
// One set of existing vouchers, with the number and date the one opening header must take after
// the close.
struct IdentityCase {
    const char* name;
    std::vector<VoucherRow> vouchers;
    QString number;
    QString date;   // yyyy-MM-dd
    // Runs the case only on the embedded engine, because a server date column cannot store the
    // non-date text the case needs.
    bool embeddedOnly = false;
};
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class OpeningIdentity : public CompanyTest<std::tuple<Engine, IdentityCase>> {};

TEST_P(OpeningIdentity, NumberAndDate)
{
    const IdentityCase& c = std::get<1>(GetParam());
    if (c.embeddedOnly && !sqlite())
        GTEST_SKIP() << "a date column of the server holds dates only";
    // One non-zero account is needed, because a chart without amounts leaves no opening voucher
    // and there would be no header to check.
    account(QStringLiteral("1101"), 100);
    for (const VoucherRow& v : c.vouchers)
        voucher(v.number, v.date, v.kind);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    // One opening header is left, whatever there were before.
    EXPECT_EQ(openingHeaders(), c.number + QLatin1Char('|') + c.date
                                    + QStringLiteral("|3|N|2|2025-03-31|||KV|NTD|1|2025-03-31"));
    EXPECT_EQ(openingLines(), c.number + QStringLiteral("|001|1101|100|0"));
}

// With no voucher, the close date is used. Otherwise the earliest voucher's year and date are
// used, so 2023-11-02 beats 2024-01-15 and gives **2023. An existing opening header keeps its own
// number, and among several, **2019 dated 2019-12-31 wins. An opening date that is not a date
// gives 1911-01-01.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningIdentity,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            IdentityCase{"noVoucherYet", {}, "**2025", "2025-03-31"},
            IdentityCase{"onlyOrdinaryVouchers",
                         {{"V0001", "#2024/05/10#", "1"}, {"V0002", "#2023/11/02#", "1"}, {"V0003", "#2024/01/15#", "1"}},
                         "**2023", "2023-11-02"},
            IdentityCase{"existingOpeningKeepsNumberAndDate",
                         {{"V0001", "#2018/06/01#", "1"}, {"**2019A", "#2019/02/01#", "3"}}, "**2019A", "2019-02-01"},
            IdentityCase{"earliestOfSeveralOpeningVouchers",
                         {{"**2020", "#2020/01/01#", "3"}, {"**2019", "#2019/12/31#", "3"}, {"**2021", "#2021/01/01#", "3"}},
                         "**2019", "2019-12-31"},
            IdentityCase{"nonDateOpeningDate", {{"**2019", "'soon'", "3"}}, "**2019", "1911-01-01", true})),
    EngineCaseName());

// The lines the chart's opening amounts give.
struct AmountCase {
    const char* name;
    std::vector<std::pair<QString, QString>> accounts;   // code, amount as SQL text
    // Debit lines are numbered from 001 and credit lines from 501, each ordered by class and then
    // by code.
    QString lines;                                       // VouSEQ|AcCode|Debit|Credit, by number
    // The chart as the close leaves it, so a case can check which amounts are written back and
    // which are untouched.
    QString amountsAfter;                                // AcCode|AcAMT of the whole chart
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class OpeningAmounts : public CompanyTest<std::tuple<Engine, AmountCase>> {};

TEST_P(OpeningAmounts, GiveTheseLines)
{
    const AmountCase& c = std::get<1>(GetParam());
    for (const auto& [code, amount] : c.accounts)
        account(code, QStringLiteral("科目") + code, amount);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VouSEQ, AcCode, Debit, Credit FROM GLF030 ORDER BY VouSEQ;")), c.lines);
    // A chart without a non-zero amount leaves no opening voucher at all.
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT Count(*) FROM GLF020;")), c.lines.isEmpty() ? "0" : "1");
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT AcCode, AcAMT FROM GLF010 ORDER BY AcCode;")), c.amountsAfter);
}

// Classes 1, 5, 6 and 8 go to the debit side and 2, 3, 4 and 7 to the credit side. A negative
// amount flips the side: -200 in class 2 becomes a 200 debit. Amounts are rounded to two places,
// so 10.005 gives 10.01 and 10.004 gives 10. An amount that rounds to zero writes no line, yet the
// chart keeps 0.00000005.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpeningAmounts,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            AmountCase{"assetOnTheDebit", {{"1101", "1000"}}, "001|1101|1000|0", "1101|1000"},
            AmountCase{"negativeLiabilityOnTheDebit", {{"2101", "-200"}}, "001|2101|200|0", "2101|-200"},
            AmountCase{"negativeAssetOnTheCredit", {{"1102", "-50"}}, "501|1102|0|50", "1102|-50"},
            AmountCase{"bothCountersInClassOrder",
                       {{"1101", "1000"}, {"1102", "-50"}, {"2101", "-200"}, {"3101", "750"}},
                       "001|1101|1000|0;002|2101|200|0;501|1102|0|50;502|3101|0|750",
                       "1101|1000;1102|-50;2101|-200;3101|750"},
            AmountCase{"debitClassesThenCreditClasses",
                       {{"8101", "8"}, {"7101", "7"}, {"6101", "6"}, {"5101", "5"}, {"4101", "4"}, {"3101", "3"},
                        {"2101", "2"}, {"1101", "1"}},
                       "001|1101|1|0;002|5101|5|0;003|6101|6|0;004|8101|8|0;"
                       "501|2101|0|2;502|3101|0|3;503|4101|0|4;504|7101|0|7",
                       "1101|1;2101|2;3101|3;4101|4;5101|5;6101|6;7101|7;8101|8"},
            // Written in another order than the codes': the lines still follow the codes.
            AmountCase{"codeOrderWithinAClass", {{"1103", "3"}, {"2102", "-2"}, {"1101", "1"}, {"1102", "2"}},
                       "001|1101|1|0;002|1102|2|0;003|1103|3|0;004|2102|2|0", "1101|1;1102|2;1103|3;2102|-2"},
            AmountCase{"tinyAmountWritesNoLine", {{"1101", "0.00000005"}}, "", "1101|0.00000005"},
            AmountCase{"nullAmountStoredBackAsZero", {{"1101", "Null"}, {"1102", "30"}}, "001|1102|30|0",
                       "1101|0;1102|30"},
            AmountCase{"classNineNeverAppears", {{"9101", "500"}, {"9102", "Null"}, {"1101", "100"}},
                       "001|1101|100|0", "1101|100;9101|500;9102|~"},
            AmountCase{"roundedAsTheAmountFormatShows", {{"1101", "10.005"}, {"2101", "10.004"}},
                       "001|1101|10.01|0;501|2101|0|10", "1101|10.005;2101|10.004"})),
    EngineCaseName());

// Null amounts inside a configured class range are written back as 0. Those outside every range,
// like 1201, stay null (shown as ~). Only in-range accounts get lines.
TEST_P(PerEngine, NullAmountOfANonDateChartStaysOutOfTheVoucher)
{
    // Only accounts in a class range are read and written back.
    voz::session().ClassFirst[1] = QStringLiteral("11");
    // A range whose first and last codes are both "11" takes codes starting with 11, so 1202 falls
    // outside class 1 even though it starts with 1.
    voz::session().ClassLast[1] = QStringLiteral("11");
    account(QStringLiteral("1101"), QStringLiteral("現金"), QStringLiteral("Null"));
    account(QStringLiteral("1201"), QStringLiteral("存出保證金"), QStringLiteral("Null"));
    account(QStringLiteral("1102"), 40);
    account(QStringLiteral("1202"), 60);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT AcCode, AcAMT FROM GLF010 ORDER BY AcCode;")),
              QStringLiteral("1101|0;1102|40;1201|~;1202|60"));
    EXPECT_EQ(openingLines(), QStringLiteral("**2025|001|1102|40|0"));
}

// Configured ranges of several characters that overlap: an account in two
// classes gets a line in each, in class order; a code shorter than a range's
// first code, or past its last code's prefix, stays out.
TEST_P(PerEngine, OverlappingRangesOfSeveralCharacters)
{
    voz::Session& s = voz::session();
    s.ClassFirst[1] = QStringLiteral("11");
    s.ClassLast[1] = QStringLiteral("12");
    s.ClassFirst[5] = QStringLiteral("12");
    s.ClassLast[5] = QStringLiteral("5");
    for (const auto& [code, amount] : std::initializer_list<std::pair<const char*, double>>{
             {"1", 1}, {"1101", 2}, {"12ZZ", 3}, {"1300", 4}, {"5101", 5}, {"5", 6}, {"6101", 7}})
        account(QString::fromLatin1(code), amount);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(openingLines(), QStringLiteral("**2025|001|1101|2|0;**2025|002|12ZZ|3|0;**2025|003|12ZZ|3|0;"
                                             "**2025|004|1300|4|0;**2025|005|5|6|0;**2025|006|5101|5|0;"
                                             "**2025|007|6101|7|0"));
}

// Only the earliest opening header (**2020) survives. Its old lines, including 007, are replaced
// by fresh 001 and 002 from the chart. **2021's header goes, but its line stays, and the ordinary
// V0001 is untouched.
TEST_P(PerEngine, RebuildRemovesEveryOpeningHeaderAndRewritesOnlyItsOwnLines)
{
    voucher(QStringLiteral("**2020"), QStringLiteral("#2020/01/01#"), QStringLiteral("3"));
    voucher(QStringLiteral("**2021"), QStringLiteral("#2021/01/01#"), QStringLiteral("3"));
    voucher(QStringLiteral("V0001"), QStringLiteral("#2020/03/01#"));
    account(QStringLiteral("1101"), 10);
    account(QStringLiteral("1102"), 20);
    voucherLine(QStringLiteral("**2020"), QStringLiteral("001"), QStringLiteral("1102"), 999, 0);
    voucherLine(QStringLiteral("**2020"), QStringLiteral("007"), QStringLiteral("1102"), 7, 0);
    voucherLine(QStringLiteral("**2021"), QStringLiteral("001"), QStringLiteral("1101"), 5, 0);
    voucherLine(QStringLiteral("V0001"), QStringLiteral("001"), QStringLiteral("1101"), 1, 0);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VoucherNo FROM GLF020 ORDER BY VoucherNo;")),
              QStringLiteral("**2020;V0001"));
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VoucherNo, VouSEQ, AcCode, Debit FROM GLF030 ORDER BY VoucherNo, VouSEQ;")),
              QStringLiteral("**2020|001|1101|10;**2020|002|1102|20;**2021|001|1101|5;V0001|001|1101|1"));
}

// An all-zero chart removes both the existing opening header and its line, rather than leaving an
// empty voucher.
TEST_P(PerEngine, ChartWithoutAmountsRemovesTheOpeningVoucher)
{
    voucher(QStringLiteral("**2020"), QStringLiteral("#2020/01/01#"), QStringLiteral("3"));
    account(QStringLiteral("1101"), 0);
    voucherLine(QStringLiteral("**2020"), QStringLiteral("001"), QStringLiteral("1101"), 10, 0);
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();
    EXPECT_EQ(openingHeaders(), QString());
    EXPECT_EQ(openingLines(), QString());
}

// 600 accounts on each side of a balanced chart: more debit lines than the
// ledger's own numbering holds.
TEST_P(PerEngine, EveryLineOfALargeChartIsThereAndTheVoucherBalances)
{
    double debitTotal = 0;
    for (int i = 0; i < 600; ++i) {
        // Quarter steps are exact in binary, so the summed totals can be compared with
        // EXPECT_DOUBLE_EQ.
        const double amount = 100 + i * 0.25;
        debitTotal += amount;
        account(QStringLiteral("11%1").arg(i, 4, 10, QLatin1Char('0')), amount);
        account(QStringLiteral("21%1").arg(i, 4, 10, QLatin1Char('0')), amount);
    }
    dao::DbError e;
    ASSERT_TRUE(close(&e)) << e.text.toStdString();

    auto rs = gls().openRecordset(QStringLiteral("SELECT VouSEQ, AcCode, Debit, Credit FROM GLF030 ORDER BY AcCode;"),
                                  dao::RecordsetType::Snapshot, &e);
    ASSERT_TRUE(rs);
    std::set<QString> seqs, codes, debitSeqs, creditSeqs;
    double debit = 0, credit = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        const QString seq = rs->value(0).toString();
        // Debit numbers start at 001 and credit numbers at 501, so 600 debit lines overflow three
        // digits. Numbers may widen, but to four characters at most.
        EXPECT_LE(seq.size(), 4);
        EXPECT_TRUE(seqs.insert(seq).second) << seq.toStdString();
        codes.insert(rs->value(1).toString());
        debit += rs->value(2).toDouble();
        credit += rs->value(3).toDouble();
        (rs->value(2).toDouble() > 0 ? debitSeqs : creditSeqs).insert(seq);
    }
    EXPECT_EQ(codes.size(), 1200u);
    EXPECT_EQ(debitSeqs.size(), 600u);
    EXPECT_EQ(creditSeqs.size(), 600u);
    // Compared as text: every debit number must sort before every credit number, even after
    // widening.
    EXPECT_LT(*debitSeqs.rbegin(), *creditSeqs.begin());
    EXPECT_DOUBLE_EQ(debit, debitTotal);
    EXPECT_DOUBLE_EQ(debit, credit);
}

TEST_P(PerEngine, ClosingWithoutTheInventorySystemTouchesOnlyTheLedger)
{
    // The fourth argument, 1131 or 1123, is passed through as given; the test only relies on the
    // amounts and codes.
    account(QStringLiteral("113101"), QStringLiteral("存貨-商品"), QStringLiteral("500"), QStringLiteral("1131"));
    account(QStringLiteral("112301"), QStringLiteral("應收-客戶"), QStringLiteral("20"), QStringLiteral("1123"));
    const QString inventoryBefore = inventoryState();
    dao::DbError e;
    // The second argument false closes without the inventory database, so the inventory snapshot
    // must match its earlier value.
    ASSERT_TRUE(close(&e, false)) << e.text.toStdString();
    EXPECT_EQ(openingLines(), QStringLiteral("**2025|001|112301|20|0;**2025|002|113101|500|0"));
    EXPECT_EQ(inventoryState(), inventoryBefore);
}

// The lines go to the engine in batches: a line refused in the second batch,
// part-way through it, still fails the close naming that line, and nothing
// of the close stays.
TEST_P(PerEngine, LineRefusedInsideALaterBatchFailsTheCloseNamingIt)
{
    // 1,100 debit and 1,100 credit accounts are appended in one transaction, enough lines that the
    // writes span more than one batch.
    std::vector<QVariantList> chart;
    for (int i = 0; i < 1100; ++i) {
        const QString code = QStringLiteral("1%1").arg(i, 5, 10, QLatin1Char('0'));
        chart.push_back({code, code, QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("D"), QStringLiteral(""), 100.0 + i});
    }
    for (int i = 0; i < 1100; ++i) {
        const QString code = QStringLiteral("2%1").arg(i, 5, 10, QLatin1Char('0'));
        // The 1,001st credit line meets the first on the one amount allowed once.
        chart.push_back({code, code, QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("D"), QStringLiteral(""),
                         i == 1000 ? 5000.0 : 5000.0 + i});
    }
    dao::DbError e;
    ASSERT_TRUE(gls().beginTrans(&e));
    ASSERT_TRUE(gls().appendRows(QStringLiteral("GLF010"),
                                 {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"),
                                  QStringLiteral("AcRML"), QStringLiteral("AcDC"), QStringLiteral("AcSort"),
                                  QStringLiteral("AcAMT")},
                                 chart, &e))
        << e.engineText.toStdString();
    ASSERT_TRUE(gls().commitTrans(&e));
    // The index is created only after the chart is loaded, so it constrains the voucher lines the
    // close writes and not the setup.
    run(gls(), QStringLiteral("CREATE UNIQUE INDEX voz_once ON GLF030 (Debit, Credit);"));
    const QString before = ledgerState();
    EXPECT_FALSE(close(&e));
    EXPECT_EQ(e.number, dao::err::DuplicateKey);
    EXPECT_TRUE(e.text.startsWith(QStringLiteral("開帳傳票 **2025 分錄 ")) && e.text.contains(QStringLiteral("（201000）無法寫入。")))
        << e.text.toStdString();
    // The ledger snapshot matches the one taken before the close, so the failed close left none of
    // its writes behind.
    EXPECT_EQ(ledgerState(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, PerEngine, testsupport::allEngines(), EngineCaseName());

}  // namespace
