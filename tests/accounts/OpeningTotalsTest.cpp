// The class totals on the tabs and the chart's debit, credit and difference.

#include "Engines.h"
#include "SessionTest.h"
#include "SuiteTree.h"
#include "chart/ChartRules.h"
#include "common/NumberFormats.h"
#include "common/Session.h"
#include "dao/SqlText.h"
#include "accounts/ClassTotals.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A screen with what the totals write to: a tab strip and three labels.
struct TotalsForm {
    // The form is the parent of the tab bar and the labels, so Qt deletes them together with it
    // when the TotalsForm goes.
    QWidget form;
    QTabBar* tabs = new QTabBar(&form);
    TotalsForm()
    {
        tabs->setObjectName("SSTab1");
        // Eight tabs, one per account class, in a fixed order; the tests reach a class's tab
        // through voz::TabOfClass or a fixed index, never by its caption.
        for (const char* t : {"資產", "負債", "業主權益", "收入", "非營業收入", "成本", "營業費用", "非營業損失"})
            tabs->addTab(QString::fromUtf8(t));
        const char* captions[3] = {"借方金額", "貸方金額", "差異金額"};
        for (int i = 0; i < 3; ++i) {
            auto* l = new QLabel(QString::fromUtf8(captions[i]), &form);
            // The names lblList0..2 are how label() and view() find the debit, credit and
            // difference labels again.
            l->setObjectName(QString("lblList%1").arg(i));
        }
    }
    QString label(int i) { return form.findChild<QLabel*>(QString("lblList%1").arg(i))->text(); }
    voz::TotalsView view()
    {
        // Builds a fresh view on each call, with the labels in debit, credit, difference order.
        return {tabs, {form.findChild<QLabel*>("lblList0"), form.findChild<QLabel*>("lblList1"), form.findChild<QLabel*>("lblList2")}};
    }
};

class OpeningTotals : public SessionGlsTest<Engine> {
protected:
    void SetUp() override
    {
        guiApp();
        SessionGlsTest::SetUp();
        // A skipped engine or a failed session setup returns before the class ranges are loaded.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Fills the session's ClassFirst/ClassLast, which refreshAll() and the range checks below
        // read.
        voz::LoadClassRanges();
    }
    void add(const QString& code, double amount)
    {
        // ASSERT_TRUE here ends only this helper, not the calling test. The code is put inside
        // quotes and the amount is inserted as a number.
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('%1', 'x', %2);").arg(code).arg(amount),
                                  dao::ExecOption::FailOnError));
    }
    void refreshAll(TotalsForm& f)
    {
        // Refreshes classes 1 to 8 once each, in this fixed order, through the first code of each
        // class; the debit, credit and difference labels come after all the tabs.
        for (int c : {1, 2, 3, 5, 4, 7, 6, 8})
            voz::RefreshClassTotal(f.view(), voz::session().ClassFirst[size_t(c)], false);
        voz::RefreshOpeningTotals(f.view());
    }
};

TEST_P(OpeningTotals, EmptyChartShowsZeroEverywhere)
{
    TotalsForm f;
    refreshAll(f);
    // Only the ending is checked, because the tab keeps its own class caption in front of the
    // amount.
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(f.tabs->tabText(t).endsWith("：0.00")) << t;
    EXPECT_EQ(f.label(0), "借方金額：0.00");
    EXPECT_EQ(f.label(2), "差異金額：0.00");
}

// Trace: the assets tab is 1000 - 50 = 950; debit is 1000 plus the 200 of the negative liability,
// which is 1200; credit is 750 + 100 plus the 50 of the negative asset, which is 900; the
// difference is 300. 9101 is in none of these.
TEST_P(OpeningTotals, SignsSidesAndClassNine)
{
    add("1101", 1000);
    add("1122", -50);    // an asset below zero is a credit
    add("2101", -200);   // a liability below zero is a debit
    add("3101", 750);
    add("4101", 100);
    add("9101", 999);    // income tax takes part in no total
    TotalsForm f;
    refreshAll(f);
    EXPECT_EQ(f.tabs->tabText(0), "資產：950.00");
    EXPECT_EQ(f.tabs->tabText(1), "負債：-200.00");
    EXPECT_EQ(f.tabs->tabText(3), "收入：100.00");
    EXPECT_EQ(f.label(0), "借方金額：1,200.00");
    EXPECT_EQ(f.label(1), "貸方金額：900.00");
    EXPECT_EQ(f.label(2), "差異金額：300.00");

    // Refreshing again replaces only the amount.
    voz::RefreshClassTotal(f.view(), "1101", false);
    // A second refresh must replace the earlier amount, not add a second colon and amount after
    // it.
    EXPECT_EQ(f.tabs->tabText(0), "資產：950.00");
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    // "A100" falls in no class range, so the selected tab stays where the previous refresh left
    // it.
    voz::RefreshClassTotal(f.view(), "A100", false);
    EXPECT_EQ(f.tabs->currentIndex(), 0) << "a code in no range changes no tab";
}

TEST_P(OpeningTotals, OverlappingRangesCountOnTheFirstTabButInEveryTotal)
{
    // Widens class 2 so that it starts at "1"; code 1101 is now inside the ranges of both class 1
    // and class 2.
    voz::session().ClassFirst[2] = "1";
    voz::session().ClassLast[2] = "2";
    add("1101", 100);
    TotalsForm f;
    voz::RefreshClassTotal(f.view(), "1101", false);
    // With two matching classes the first one, class 1, gets the tab and the selection.
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    EXPECT_EQ(f.tabs->tabText(0), "資產：100.00");
    voz::RefreshOpeningTotals(f.view());
    EXPECT_EQ(f.label(0), "借方金額：100.00");
    // 1101 is counted once as a debit through class 1 and once as a credit through class 2, so
    // both labels show 100.
    EXPECT_EQ(f.label(1), "貸方金額：100.00") << "class 2 holds 1101 too";
}

// The tabs and labels are read together in one pass; each must still be the
// sum over its own range, bounds and empty amounts included, and must follow
// a write made between two refreshes.
TEST_P(OpeningTotals, OnePassMatchesEachRangeAndFollowsWrites)
{
    // Every upper bound is the class's last code followed by this character, so a code that starts
    // with the last code still falls inside the range.
    const QString top = QString(voz::upperBoundChar());
    const struct { QString code; QVariant amount; } chart[] = {
        {"1", 3.25}, {"1" + top, 7}, {"1" + top + top, 1000}, {"1999", QVariant()}, {"2", -4.5},
        {"2101", 12.75}, {"3" + top, -8}, {"4101", QVariant()}, {"5", 20}, {"5" + top, -0.5},
        {"6101", 1e9}, {"7101", -2}, {"8" + top, 0.01}, {"9101", 50}, {"0", 60}};
    // A null amount is written as SQL Null, so Sum skips those rows.
    for (const auto& r : chart)
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES (%1, 'x', %2);")
                                      .arg(dao::quoted(r.code), r.amount.isNull() ? "Null" : dao::plainNumber(r.amount.toDouble())),
                                  dao::ExecOption::FailOnError))
            << r.code.toStdString();
    const voz::Session& s = voz::session();
    auto range = [&](int c) {
        return QString("(GLF010.AcCode >= %1 AND GLF010.AcCode <= %2)")
            .arg(dao::quoted(s.ClassFirst[size_t(c)]), dao::quoted(s.ClassLast[size_t(c)] + top));
    };
    auto sumWhere = [&](const QString& where) {
        auto rs = m_db->openRecordset("SELECT Sum(GLF010.AcAMT) AS T FROM GLF010 WHERE " + where + ";", dao::RecordsetType::Snapshot);
        EXPECT_TRUE(rs);
        // No row, or a record set that failed to open, counts as 0.0, the same as a Sum over no
        // rows, which returns Null.
        const QVariant v = rs && rs->recordCount() ? (rs->moveFirst(), rs->value(0)) : QVariant();
        return v.isNull() ? 0.0 : v.toDouble();
    };
    // Uses the session's own amount format, so the expected texts match the code under test, digit
    // grouping included.
    auto amount = [&](double v) { return voz::FormatNumber(v, s.AmountFormat); };
    auto check = [&](TotalsForm& f) {
        for (int c = 1; c <= 8; ++c)
            EXPECT_TRUE(f.tabs->tabText(voz::TabOfClass(c)).endsWith("：" + amount(sumWhere(range(c)))))
                << c << " " << f.tabs->tabText(voz::TabOfClass(c)).toStdString();
        const QString debit = "(" + range(1) + " OR " + range(5) + " OR " + range(6) + " OR " + range(8) + ")";
        const QString credit = "(" + range(2) + " OR " + range(3) + " OR " + range(4) + " OR " + range(7) + ")";
        // Debit is the positive amounts of classes 1, 5, 6 and 8 plus the size of the negative
        // amounts of classes 2, 3, 4 and 7; subtracting a negative sum adds its size.
        const double d = sumWhere(debit + " AND GLF010.AcAMT > 0") - sumWhere(credit + " AND GLF010.AcAMT < 0");
        const double k = sumWhere(credit + " AND GLF010.AcAMT > 0") - sumWhere(debit + " AND GLF010.AcAMT < 0");
        EXPECT_EQ(f.label(0), "借方金額：" + amount(d));
        EXPECT_EQ(f.label(1), "貸方金額：" + amount(k));
        EXPECT_EQ(f.label(2), "差異金額：" + amount(d - k));
    };
    TotalsForm f;
    refreshAll(f);
    check(f);
    // 3.25 + 7 = 10.25: "1" and "1"+top are inside; "1"+top+top at 1000 is past the bound, and
    // "1999" holds Null.
    EXPECT_EQ(f.tabs->tabText(0), "資產：10.25") << "the code of the bound itself is in, one past it is not";

    // A write between two refreshes of one round: a statement, then a record set.
    voz::RefreshClassTotal(f.view(), "1101", false);
    ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET AcAMT = 40 WHERE AcCode = '2101';", dao::ExecOption::FailOnError));
    // -4.5 for "2" plus the new 40 gives 35.50; the older 12.75 must no longer count.
    voz::RefreshClassTotal(f.view(), "2101", false);
    EXPECT_EQ(f.tabs->tabText(1), "負債：35.50");
    {
        // The second write goes through an editable record set instead of an SQL statement, and
        // that refresh must see it too.
        auto rs = m_db->openRecordset("SELECT * FROM GLF010 WHERE AcCode = '5';", dao::RecordsetType::Dynaset);
        ASSERT_TRUE(rs && rs->recordCount() == 1);
        rs->moveFirst();
        ASSERT_TRUE(rs->edit() && rs->setValue("AcAMT", 30) && rs->update());
    }
    voz::RefreshClassTotal(f.view(), "5", false);
    // 30 for "5" plus -0.5 for "5"+top gives 29.50.
    EXPECT_EQ(f.tabs->tabText(5), "成本：29.50");
    voz::RefreshOpeningTotals(f.view());
    check(f);
    // Pending events are run before a last full round, which must still match the database.
    QCoreApplication::processEvents();
    refreshAll(f);
    check(f);
}

TEST_P(OpeningTotals, WriteThroughPutsTheAccountsOwnAmountInItsLines)
{
    add("1101", 1000);
    add("1102", 500);
    add("2101", -300);
    for (const char* s : {"INSERT INTO GLF020 (VoucherNo) VALUES ('**2024');",
                          "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('**2024', '001', '1101', 1, 0);",
                          "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('**2024', '002', '2101', 0, 1);"})
        ASSERT_TRUE(m_db->execute(s, dao::ExecOption::FailOnError));
    TotalsForm f;
    voz::RefreshClassTotal(f.view(), "1101", true);
    voz::RefreshClassTotal(f.view(), "2101", true);
    // The 1101 line gets that account's own 1000, not the 1,500 of its class; the -300 of 2101 is
    // written as a debit of 300. Columns are joined with "|" and rows with ";".
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF030.AcCode, GLF030.Debit, GLF030.Credit FROM GLF030 ORDER BY GLF030.VouSEQ;"),
              "1101|1000|0;2101|300|0") << "not the class total of 1,500; a negative liability is a debit";
}

TEST_P(OpeningTotals, DatabaseErrorsReachTheCaller)
{
    // The trigger and RAISE syntax below are SQLite statements.
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "the faults are injected with the desktop engine's statements";
    add("1101", 1000);
    TotalsForm f;
    dao::DbError e;
    // The opening-voucher lines cannot be written: the class total shows, the failure is told.
    for (const char* s : {"INSERT INTO GLF020 (VoucherNo) VALUES ('**2024');",
                          "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('**2024', '001', '1101', 1, 0);",
                          "CREATE TRIGGER refuse BEFORE UPDATE ON GLF030 BEGIN SELECT RAISE(ABORT, 'cannot write'); END;"})
        ASSERT_TRUE(m_db->execute(s, dao::ExecOption::FailOnError)) << s;
    // The sum is read before the line write fails, so the tab already shows 1,000.00 while the
    // call returns false and fills e.
    EXPECT_FALSE(voz::RefreshClassTotal(f.view(), "1101", true, &e));
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(f.tabs->tabText(0), "資產：1,000.00");

    // The sums cannot be read: no 0.00 in place of the amounts.
    ASSERT_TRUE(m_db->execute("ALTER TABLE GLF010 RENAME COLUMN AcAMT TO AcAMT2;", dao::ExecOption::FailOnError));
    e.clear();
    EXPECT_FALSE(voz::RefreshClassTotal(f.view(), "1101", false, &e));
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(f.tabs->tabText(0), "資產：1,000.00") << "the caption keeps what it showed";
    e.clear();
    EXPECT_FALSE(voz::RefreshOpeningTotals(f.view(), &e));
    EXPECT_TRUE(e.isError());
    // This form never had the opening totals written, so the label still shows its bare caption
    // rather than 0.00.
    EXPECT_EQ(f.label(0), "借方金額");
}

// Each test runs once per engine and is named after it.
INSTANTIATE_TEST_SUITE_P(Engines, OpeningTotals, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

TEST(CaptionRule, ColonAddedOnceAndOnlyTheAmountReplaced)
{
    struct Row {
        const char* caption;
        const char* expected;
    };
    // Everything after the first full-width colon is replaced, so "a：b：c" becomes "a：5.00"; an
    // empty caption gets just the colon and the amount.
    const Row rows[] = {{"資產", "資產：5.00"}, {"資產：1.00", "資產：5.00"}, {"a：b：c", "a：5.00"}, {"", "：5.00"}};
    for (const Row& r : rows)
        EXPECT_EQ(voz::CaptionWithAmount(QString::fromUtf8(r.caption), "5.00"), QString::fromUtf8(r.expected)) << r.caption;
}

}  // namespace
