// Deleting a range of accounts. On each engine: codes compared as text with
// every code that begins with the upper code included, the name fragment taken
// as text, used accounts counted beforehand and kept without an error, and the
// bank rows of the deleted accounts gone with them. On the dialog: the count
// asked about first with No as the default, and what went told afterwards.

#include "ChartCompany.h"
#include "EngineTest.h"
#include "Answers.h"
#include "chart/AccountRange.h"
#include "dialogs/frmVOZ010X.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace testsupport;
using platform::MsgRequest;
using platform::MsgResult;

namespace {

// 5101 has a voucher line and 2999 a fixed asset: the database keeps both.
// 1101, 5101 and 51011 have bank rows.
const QStringList kRangeChart = {
    accountRow("1", "總", "", 0),         accountRow("1101", "現金", "1112", 0), accountRow("1102", "零用金", "", 0),
    accountRow("2", "負債", "", 0),       accountRow("2999", "其他", "", 0),     accountRow("3", "權益", "", 0),
    accountRow("4", "收入", "", 0),       accountRow("5101", "進貨", "1112", 0), accountRow("51011", "O'Brien", "1112", 0),
    accountRow("5102", "退出", "", 0),
    "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1101', '現金');",
    "INSERT INTO GLF06B (AcCode, AcName) VALUES ('5101', '進貨');",
    "INSERT INTO GLF06B (AcCode, AcName) VALUES ('51011', 'O''Brien');",
    "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);",
    "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '5101', 1, 0);",
    "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A1', '電腦', '2999');",
};

// Each test runs once for every engine given at instantiation. The suite teardown drops the
// databases made on the database server.
class RangeDelete : public PerEngineTest<Engine> {
protected:
    static void TearDownTestSuite() { dropServerDatabases(); }
};

TEST_P(RangeDelete, CountsThenDeletesTheRangeAndKeepsUsedAccounts)
{
    struct Case {
        const char* from;
        const char* to;
        const char* name;
        // In a case, deleted is expected to be accounts minus used, and kept to be used.
        int accounts, used;  // counted beforehand
        const char* left;    // accounts, then bank rows
        const char* banks;
    } cases[] = {
        {"5101", "5101", "", 2, 1, "1|1101|1102|2|2999|3|4|5101|5102", "1101|5101"},
        {"1", "1", "現", 1, 0, "1|1102|2|2999|3|4|5101|51011|5102", "5101|51011"},
        {"", "", "現", 1, 0, "1|1102|2|2999|3|4|5101|51011|5102", "5101|51011"},
        {"2", "3", "", 3, 1, "1|1101|1102|2999|4|5101|51011|5102", "1101|5101|51011"},
        {"", "", "", 0, 0, "1|1101|1102|2|2999|3|4|5101|51011|5102", "1101|5101|51011"},
        {"", "", "O'B", 1, 0, "1|1101|1102|2|2999|3|4|5101|5102", "1101|5101"},
        {"", "", "%", 0, 0, "1|1101|1102|2|2999|3|4|5101|51011|5102", "1101|5101|51011"},
        {"", "1", "", 3, 0, "2|2999|3|4|5101|51011|5102", "5101|51011"},
        {"51", "", "", 3, 1, "1|1101|1102|2|2999|3|4|5101", "1101|5101"},
        {"6", "9", "", 0, 0, "1|1101|1102|2|2999|3|4|5101|51011|5102", "1101|5101|51011"},
    };
    for (const Case& c : cases) {
        const QString label = QString("%1-%2 %3").arg(c.from, c.to, QString::fromUtf8(c.name));
        // Each case gets a new database in its own temporary folder, so a deletion in one case
        // never changes the chart of the next.
        QTemporaryDir dir;
        auto gls = makeDatabase(engine(), "GLS", dir);
        ASSERT_TRUE(gls);
        for (const QString& s : kRangeChart)
            ASSERT_TRUE(gls->execute(s, dao::ExecOption::FailOnError)) << s.toStdString();
        const voz::AccountRange range{QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.name)};
        dao::DbError error;
        voz::RangeCount count;
        // The count is taken first and the deletion then uses the same range, as the dialog does.
        ASSERT_TRUE(voz::CountAccountRange(*gls, range, &count, &error))
            << label.toStdString() << error.text.toStdString();
        EXPECT_EQ(count.accounts, c.accounts) << label.toStdString();
        EXPECT_EQ(count.used, c.used) << label.toStdString();

        voz::RangeDeletion done;
        EXPECT_TRUE(voz::DeleteAccountRange(*gls, range, &done, &error))
            << label.toStdString() << error.text.toStdString();
        EXPECT_EQ(done.deleted, c.accounts - c.used) << label.toStdString();
        EXPECT_EQ(done.kept, c.used) << label.toStdString();
        const auto codes = [&](const char* table) {
            // rowsText joins rows with ';'; replacing it with '|' matches the form of the expected
            // strings.
            return rowsText(*gls, QString("SELECT AcCode FROM %1 ORDER BY AcCode;").arg(table)).replace(';', '|');
        };
        EXPECT_EQ(codes("GLF010"), QString::fromUtf8(c.left)) << label.toStdString();
        EXPECT_EQ(codes("GLF06B"), QString::fromUtf8(c.banks)) << label.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RangeDelete, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

// The dialog as the grid shows it, its boxes filled and OK pressed.
class RangeDeleteDialog : public testing::Test {
protected:
    // The chart is shared by every call to ok() within one test, so a later case sees what earlier
    // cases deleted.
    void SetUp() override { ASSERT_TRUE(m_company.open(kRangeChart, false)); }

    // Returns whether the dialog is still open after OK.
    bool ok(const char* from, const char* to, const char* name)
    {
        // The dialog is local and is destroyed on return, so its visibility is read while it still
        // exists.
        dialogs::frmVOZ010X dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.txtList(0)->setText(QString::fromUtf8(from));
        dialog.txtList(1)->setText(QString::fromUtf8(to));
        dialog.txtList(2)->setText(QString::fromUtf8(name));
        dialog.cmdOK()->click();
        return dialog.isVisible();
    }
    QString codes()
    {
        return rowsText(*voz::session().GlsDatabase, "SELECT AcCode FROM GLF010 ORDER BY AcCode;").replace(';', '|');
    }

    ChartCompany m_company;
};

TEST_F(RangeDeleteDialog, AsksWithTheCountFirstAndNoDeletesNothing)
{
    // Answers replies No to each message box and records every request in asked.
    Answers answers(MsgResult::No);
    EXPECT_TRUE(ok("5", "5", "")) << "the range stays to be mended";
    ASSERT_EQ(answers.asked.size(), 1);
    const MsgRequest& asked = answers.asked[0];
    // "5" to "5" takes 5101, 51011 and 5102, which is 3 accounts, and 5101 is used, so the
    // question counts 3 with 1 kept.
    EXPECT_EQ(asked.text, "將刪除 3 個科目（其中 1 個已有交易資料，將保留），是否確定？");
    EXPECT_EQ(asked.parsed.buttons, QList<MsgResult>({MsgResult::Yes, MsgResult::No}));
    // No is the default, so Enter on the question deletes nothing.
    EXPECT_EQ(asked.parsed.defaultButton, MsgResult::No);
    EXPECT_EQ(codes(), "1|1101|1102|2|2999|3|4|5101|51011|5102");
}

TEST_F(RangeDeleteDialog, YesDeletesAndTellsWhatWentAndWhatStayed)
{
    struct Case {
        const char* from;
        const char* to;
        const char* name;
        const char* question;
        const char* told;
        const char* left;
    } cases[] = {
        {"5", "5", "", "將刪除 3 個科目（其中 1 個已有交易資料，將保留），是否確定？",
         "已刪除 2 個科目，保留 1 個已有交易資料的科目。", "1|1101|1102|2|2999|3|4|5101"},
        {"", "", "現", "將刪除 1 個科目（其中 0 個已有交易資料，將保留），是否確定？", "已刪除 1 個科目。",
         "1|1102|2|2999|3|4|5101"},
    };
    for (const Case& c : cases) {
        Answers answers(MsgResult::Yes);
        EXPECT_FALSE(ok(c.from, c.to, c.name)) << c.question;
        ASSERT_EQ(answers.asked.size(), 2) << c.question;
        EXPECT_EQ(answers.asked[0].text, QString::fromUtf8(c.question));
        EXPECT_EQ(answers.asked[1].text, QString::fromUtf8(c.told));
        EXPECT_EQ(codes(), QString::fromUtf8(c.left));
        EXPECT_EQ(voz::session().ReturnForm, "VOZ010X");
    }
}

TEST_F(RangeDeleteDialog, ARangeThatHoldsNothingIsToldAndAsksNothing)
{
    Answers answers(MsgResult::Yes);
    // An empty range is reported once without a question, and the dialog stays open.
    EXPECT_TRUE(ok("6", "9", ""));
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0].text, "沒有符合範圍的科目，未刪除任何科目。");
    // All three blank: nothing to ask, the dialog closes.
    EXPECT_FALSE(ok("", "", " "));
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(codes(), "1|1101|1102|2|2999|3|4|5101|51011|5102");
}

}  // namespace
