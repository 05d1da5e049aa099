/*
 * Tests the voucher record helpers directly against the ledger tables on each engine.
 * InsertVoucherHeader writes GLF020 rows and InsertVoucherLine writes GLF030 rows, rounding the
 * amounts passed in. VoucherLineWriter reports whether a line was stored, and DeleteVouchers
 * removes headers that match every given criterion. Results are read back as flattened query text.
 */
#include "OpeningFixture.h"

#include "opening/VoucherRecords.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

using openingtest::CompanyTest;
using openingtest::Engine;
using testsupport::EngineCaseName;

class VoucherRecords : public CompanyTest<Engine> {};

// CreatePeople comes out as KV, with SysNote appended in parentheses when one is given:
// KV(GLM023). The quote in A'002 is stored unchanged, and Belong reads 2 in both rows.
TEST_P(VoucherRecords, HeaderNamesItsCreator)
{
    dao::DbError e;
    ASSERT_TRUE(voz::InsertVoucherHeader(gls(), QStringLiteral("GLF020"), QDate(2024, 1, 2), QStringLiteral("A001"),
                                         QStringLiteral("1"), QStringLiteral("Y"), QDate(2024, 1, 3), QString(),
                                         QString(), QStringLiteral("NTD"), 1, QDate(2024, 1, 4), &e))
        << e.text.toStdString();
    ASSERT_TRUE(voz::InsertVoucherHeader(gls(), QStringLiteral("GLF020"), QDate(2024, 2, 2), QStringLiteral("A'002"),
                                         QStringLiteral("2"), QStringLiteral("N"), QDate(2024, 2, 3),
                                         QStringLiteral("87654321"), QStringLiteral("GLM023"), QStringLiteral("USD"),
                                         31.25, QDate(2024, 2, 4), &e))
        << e.text.toStdString();
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VoucherNo, VouDate, VouKind, PrintMark, Belong, CreateDate, AllotUnifyNo, "
                                         "SysNote, CreatePeople, xCurrency, ExchangeRate, RateDate FROM GLF020 "
                                         "ORDER BY VoucherNo;")),
              QStringLiteral("A'002|2024-02-02|2|N|2|2024-02-03|87654321|GLM023|KV(GLM023)|USD|31.25|2024-02-04;"
                             "A001|2024-01-02|1|Y|2|2024-01-03|||KV|NTD|1|2024-01-04"));
}

TEST_P(VoucherRecords, LineComesBackRoundedWithItsRemarkQuotesReplaced)
{
    account(QStringLiteral("1101"), 0);
    double debit = 12.345;
    double credit = 0.004;
    dao::DbError e;
    ASSERT_TRUE(voz::InsertVoucherLine(gls(), QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("1101"),
                                       QStringLiteral(" Joe's 'cash' "), QStringLiteral("C"), QStringLiteral("T"), debit,
                                       credit, QStringLiteral("G1"), QStringLiteral("note"), QStringLiteral("GLF020"),
                                       1.5, 2.5, QStringLiteral("AU"), QStringLiteral("CHK"), 3.5,
                                       QStringLiteral("R"), &e))
        << e.text.toStdString();
    EXPECT_EQ(debit, 12.35);
    EXPECT_EQ(credit, 0.0);
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VoucherNo, VouSEQ, AcCode, VouRemark, Control, VouType, Debit, Credit, "
                                         "GroupID, Notes, RejectAMT, RejectValue, ForeignDebit, ForeignCredit, "
                                         "AuditSymbol, CheckNo FROM GLF030;")),
              QStringLiteral("V1|001|1101|Joe\"s \"cash\"|C|T|12.35|0|G1|note|3.5|R|1.5|2.5|AU|CHK"));
}

// A second line with the same voucher number and sequence still returns true but sets written to
// false. The stored row keeps the first debit of 5.
TEST_P(VoucherRecords, LineWriterReportsARefusedNumber)
{
    account(QStringLiteral("1101"), 0);
    voz::VoucherLineWriter writer(gls(), QStringLiteral("GLF020"));
    voz::VoucherLine line;
    line.voucherNo = QStringLiteral("V1");
    line.vouSeq = QStringLiteral("001");
    line.acCode = QStringLiteral("1101");
    line.debit = 5;
    bool written = false;
    dao::DbError e;
    ASSERT_TRUE(writer.insert(line, &e, &written)) << e.text.toStdString();
    EXPECT_TRUE(written);
    line.debit = 6;
    ASSERT_TRUE(writer.insert(line, &e, &written)) << e.text.toStdString();
    EXPECT_FALSE(written);
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VouSEQ, Debit FROM GLF030;")), QStringLiteral("001|5"));
}

INSTANTIATE_TEST_SUITE_P(Engines, VoucherRecords, testsupport::allEngines(), EngineCaseName());

// Which headers a deletion with these criteria removes.
struct DeleteCase {
    const char* name;
    QDate from;
    QDate to;
    QString numberFrom;
    QString numberTo;
    QString kind;
    QString belong;
    QString printMark;
    QString allot;
    // The header numbers left after the deletion, in number order, joined by ;.
    QString left;   // the numbers that stay
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteVouchersCases : public CompanyTest<std::tuple<Engine, DeleteCase>> {};

TEST_P(DeleteVouchersCases, RemoveWhatMatchesEveryCriterion)
{
    const DeleteCase& c = std::get<1>(GetParam());
    // Five headers: A1 and B2 are kind 1, the rest kind 3. A1 and C1 are printed (Y), and B1 and
    // C1 carry allot 111.
    struct H {
        const char* no;
        QDate date;
        const char* kind;
        const char* mark;
        const char* allot;
    };
    for (const H& h : {H{"A1", QDate(2024, 1, 1), "1", "Y", ""}, H{"A2", QDate(2024, 2, 1), "3", "N", ""},
                       H{"B1", QDate(2024, 3, 1), "3", "N", "111"}, H{"B2", QDate(2024, 4, 1), "1", "N", ""},
                       H{"C1", QDate(2024, 5, 1), "3", "Y", "111"}}) {
        dao::DbError e;
        ASSERT_TRUE(voz::InsertVoucherHeader(gls(), QStringLiteral("GLF020"), h.date, QString::fromLatin1(h.no),
                                             QString::fromLatin1(h.kind), QString::fromLatin1(h.mark), h.date,
                                             QString::fromLatin1(h.allot), QString(), QStringLiteral("NTD"), 1, h.date,
                                             &e));
    }
    dao::DbError e;
    ASSERT_TRUE(voz::DeleteVouchers(gls(), c.from, c.to, c.numberFrom, c.numberTo, c.kind, c.belong, c.printMark,
                                    c.allot, &e))
        << e.text.toStdString();
    EXPECT_EQ(rows(gls(), QStringLiteral("SELECT VoucherNo FROM GLF020 ORDER BY VoucherNo;")), c.left);
}

// The date that stands for no date criterion; an invalid QDate() is treated the same way.
const QDate absent(1911, 1, 1);

// Number and date ranges include both ends: A2 to B2 removes A2, B1 and B2. Kind 3 with mark N
// removes A2 and B1. Belong 2 matches every header, and belong 1 matches none. Blank strings set
// no criterion.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteVouchersCases,
    ::testing::Combine(
        testsupport::allEngines(),
        ::testing::Values(
            DeleteCase{"noCriterionDeletesAll", absent, absent, "", "", "", "", "", "", ""},
            DeleteCase{"blanksAreNoCriterion", QDate(), absent, "  ", " ", "", "", "", " ", ""},
            DeleteCase{"numberRange", absent, absent, "A2", "B2", "", "", "", "", "A1;C1"},
            DeleteCase{"dateRange", QDate(2024, 2, 1), QDate(2024, 4, 1), "", "", "", "", "", "", "A1;C1"},
            DeleteCase{"fromDateOnly", QDate(2024, 4, 1), absent, "", "", "", "", "", "", "A1;A2;B1"},
            DeleteCase{"kindAndMark", absent, absent, "", "", "3", "", "N", "", "A1;B2;C1"},
            DeleteCase{"belongOfEveryHeader", absent, absent, "", "", "", "2", "", "", ""},
            DeleteCase{"otherBelong", absent, absent, "", "", "", "1", "", "", "A1;A2;B1;B2;C1"},
            DeleteCase{"allottedCompany", absent, absent, "", "", "", "", "", "111", "A1;A2;B2"},
            DeleteCase{"oneVoucherExactly", QDate(2024, 2, 1), QDate(2024, 2, 1), "A2", "A2", "3", "2", "N", "",
                       "A1;B1;B2;C1"})),
    EngineCaseName());

}  // namespace
