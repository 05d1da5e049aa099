// The class totals on the tabs and the chart's debit, credit and difference.

#include "Engines.h"
#include "SuiteTree.h"
#include "accounts/ChartRules.h"
#include "common/Session.h"
#include "opening/OpeningTotals.h"

#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A screen with what the totals write to: a tab strip and three labels.
struct TotalsForm {
    QWidget form;
    QTabBar* tabs = new QTabBar(&form);
    TotalsForm()
    {
        tabs->setObjectName("SSTab1");
        for (const char* t : {"資產", "負債", "業主權益", "收入", "非營業收入", "成本", "營業費用", "非營業損失"})
            tabs->addTab(QString::fromUtf8(t));
        const char* captions[3] = {"借方金額", "貸方金額", "差異金額"};
        for (int i = 0; i < 3; ++i) {
            auto* l = new QLabel(QString::fromUtf8(captions[i]), &form);
            l->setObjectName(QString("lblList%1").arg(i));
        }
    }
    QString label(int i) { return form.findChild<QLabel*>(QString("lblList%1").arg(i))->text(); }
};

class OpeningTotals : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        guiApp();
        if (!engineAvailable(GetParam()))
            GTEST_SKIP() << "server not configured (VOZ_PG_* unset)";
        voz::resetSession();
        m_db = makeDatabase(GetParam(), "GLS", m_dir);
        ASSERT_TRUE(m_db);
        voz::session().GlsDatabase = m_db.get();
        voz::LoadClassRanges();
    }
    void TearDown() override
    {
        voz::session().GlsDatabase = nullptr;
        voz::resetSession();
    }
    static void TearDownTestSuite() { dropServerDatabases(); }
    void add(const QString& code, double amount)
    {
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('%1', 'x', %2);").arg(code).arg(amount),
                                  dao::ExecOption::FailOnError));
    }
    void refreshAll(TotalsForm& f)
    {
        for (int c : {1, 2, 3, 5, 4, 7, 6, 8})
            voz::RefreshClassTotal(&f.form, voz::session().ClassFirst[size_t(c)], false);
        voz::RefreshOpeningTotals(&f.form);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<dao::Database> m_db;
};

TEST_P(OpeningTotals, EmptyChartShowsZeroEverywhere)
{
    TotalsForm f;
    refreshAll(f);
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(f.tabs->tabText(t).endsWith("：0.00")) << t;
    EXPECT_EQ(f.label(0), "借方金額：0.00");
    EXPECT_EQ(f.label(2), "差異金額：0.00");
}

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
    voz::RefreshClassTotal(&f.form, "1101", false);
    EXPECT_EQ(f.tabs->tabText(0), "資產：950.00");
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    voz::RefreshClassTotal(&f.form, "A100", false);
    EXPECT_EQ(f.tabs->currentIndex(), 0) << "a code in no range changes no tab";
}

TEST_P(OpeningTotals, OverlappingRangesCountOnTheFirstTabButInEveryTotal)
{
    voz::session().ClassFirst[2] = "1";
    voz::session().ClassLast[2] = "2";
    add("1101", 100);
    TotalsForm f;
    voz::RefreshClassTotal(&f.form, "1101", false);
    EXPECT_EQ(f.tabs->currentIndex(), 0);
    EXPECT_EQ(f.tabs->tabText(0), "資產：100.00");
    voz::RefreshOpeningTotals(&f.form);
    EXPECT_EQ(f.label(0), "借方金額：100.00");
    EXPECT_EQ(f.label(1), "貸方金額：100.00") << "class 2 holds 1101 too";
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
    voz::RefreshClassTotal(&f.form, "1101", true);
    voz::RefreshClassTotal(&f.form, "2101", true);
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF030.AcCode, GLF030.Debit, GLF030.Credit FROM GLF030 ORDER BY GLF030.VouSEQ;"),
              "1101|1000|0;2101|300|0") << "not the class total of 1,500; a negative liability is a debit";
}

TEST_P(OpeningTotals, DatabaseErrorsReachTheCaller)
{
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
    EXPECT_FALSE(voz::RefreshClassTotal(&f.form, "1101", true, &e));
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(f.tabs->tabText(0), "資產：1,000.00");

    // The sums cannot be read: no 0.00 in place of the amounts.
    ASSERT_TRUE(m_db->execute("ALTER TABLE GLF010 RENAME COLUMN AcAMT TO AcAMT2;", dao::ExecOption::FailOnError));
    e.clear();
    EXPECT_FALSE(voz::RefreshClassTotal(&f.form, "1101", false, &e));
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(f.tabs->tabText(0), "資產：1,000.00") << "the caption keeps what it showed";
    e.clear();
    EXPECT_FALSE(voz::RefreshOpeningTotals(&f.form, &e));
    EXPECT_TRUE(e.isError());
    EXPECT_EQ(f.label(0), "借方金額");
}

INSTANTIATE_TEST_SUITE_P(Engines, OpeningTotals, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

TEST(CaptionRule, ColonAddedOnceAndOnlyTheAmountReplaced)
{
    struct Row {
        const char* caption;
        const char* expected;
    };
    const Row rows[] = {{"資產", "資產：5.00"}, {"資產：1.00", "資產：5.00"}, {"a：b：c", "a：5.00"}, {"", "：5.00"}};
    for (const Row& r : rows)
        EXPECT_EQ(voz::CaptionWithAmount(QString::fromUtf8(r.caption), "5.00"), QString::fromUtf8(r.expected)) << r.caption;
}

}  // namespace
