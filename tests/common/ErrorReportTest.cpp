/*
 * Tests voz::ReportError, which shows one message box for an error. The handling text is looked up
 * by error number in an ErrorMsg table stored under the session's DatabasePath, in the folder
 * KvDbs/CORVANE spelt in upper case. The table comes from the SQLite template with rows 9001 to
 * 9004 added. Each report answers Ok to every box and returns the boxes asked. The cases cover
 * template rows, EXIT markers that suppress the box, NULL columns, numbers with no row, a missing
 * table and a negative number.
 */
#include "Answers.h"
#include "Engines.h"
#include "common/ErrorReport.h"
#include "common/Session.h"
#include "core/MessageService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using platform::MsgRequest;
using platform::MsgResult;

// Expected as the handling text whenever neither a table row nor the table itself supplies one.
const QString kStandard = QStringLiteral("請將錯誤代號及錯誤內容告知澄峰資訊");

// A database folder whose template folder is spelt in upper case, holding the
// suite's error table with a few extra rows.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        voz::resetSession();
        // The upper-case folder name is where the table must be found.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("KvDbs/CORVANE")));
        {
            // The inner braces end db's life before the rename below moves its file.
            auto db = testsupport::makeDatabase(testsupport::Engine::SQLite, QStringLiteral("ErrorMsg"), dir);
            ASSERT_TRUE(db);
            // Rows are number, handling text and system mark; the case names below show EXIT in
            // either column suppressing the box, and a NULL in either column.
            for (const char* row : {"('9001','不顯示','EXIT')", "('9002','EXIT','')", "('9003',NULL,'')",
                                    "('9004','重新輸入',NULL)"}) {
                dao::DbError err;
                ASSERT_TRUE(db->execute(QStringLiteral("INSERT INTO ErrorMsg VALUES ") + QString::fromUtf8(row)
                                            + QLatin1Char(';'),
                                        dao::ExecOption::FailOnError, &err))
                    << err.text.toStdString();
            }
        }
        // Moves the built table from the temporary root into KvDbs/CORVANE, where the lookup is
        // expected to find it.
        ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("ErrorMsg.MDB")),
                                  dir.filePath(QStringLiteral("KvDbs/CORVANE/ErrorMsg.MDB"))));
        voz::Session& s = voz::session();
        s.DatabasePath = dir.filePath(QStringLiteral("KvDbs"));
        // ProgramTitle becomes the box title and the first line of its text.
        s.ProgramTitle = QStringLiteral("會計科目檔");
    }
    void TearDown() override { voz::resetSession(); }

    // Reports one error and gives the boxes shown.
    QList<MsgRequest> report(int number, const QString& description = QStringLiteral("錯誤說明"))
    {
        // Answers replies Ok to every box and records each request in asked; boxes refers into it,
        // so it lives only while answer does.
        testsupport::Answers answer(MsgResult::Ok);
        QList<MsgRequest>& boxes = answer.asked;
        // place is passed by reference and comes back with the screen-code caption put in front,
        // as the check below expects.
        QString place = QStringLiteral("VOZ010G");
        const bool shown = voz::ReportError(place, QStringLiteral("DBGrid1_KeyDown"), number, description);
        // ReportError's result must be true exactly when a box was asked.
        EXPECT_EQ(shown, !boxes.isEmpty());
        EXPECT_EQ(place, QStringLiteral("畫面代號：VOZ010G"));
        return boxes;
    }

    QTemporaryDir dir;
};

struct HandlingCase {
    const char* name;
    int number;
    bool shown;
    QString handling;
};
void PrintTo(const HandlingCase& c, std::ostream* os) { *os << c.name; }

class ErrorHandling : public ErrorReport, public ::testing::WithParamInterface<HandlingCase> {};

TEST_P(ErrorHandling, HandlingTextComesFromTheErrorTable)
{
    const HandlingCase& c = GetParam();
    const QList<MsgRequest> boxes = report(c.number);
    // An EXIT marker must show no box at all; otherwise exactly one box is shown.
    ASSERT_EQ(boxes.size(), c.shown ? 1 : 0);
    if (c.shown)
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\r處理方式：") + c.handling)) << boxes[0].text.toStdString();
}

// Numbers 3022 and 3021 come from the template's own rows, 9001 to 9004 from the rows added in
// SetUp, and 9999 has no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorHandling,
    ::testing::Values(HandlingCase{"templateRow", 3022, true, QStringLiteral("此代號已經存在，資料重複，請改用其他代號後再存檔。")},
                      HandlingCase{"systemMarkExitShowsNothing", 9001, false, {}},
                      HandlingCase{"processorExitShowsNothing", 9002, false, {}},
                      HandlingCase{"templateExit", 3021, false, {}},
                      HandlingCase{"nullProcessorShowsNothingAfterTheCaption", 9003, true, QString()},
                      HandlingCase{"nullSystemMarkReadsAsEmpty", 9004, true, QStringLiteral("重新輸入")},
                      HandlingCase{"noRowGivesTheStandardText", 9999, true, kStandard}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorReport, SixLinesTitledWithTheProgramAndAnExclamation)
{
    const QList<MsgRequest> boxes = report(3197, QStringLiteral("Write conflict."));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("會計科目檔"));
    // Style 48 is checked as a raw number.
    EXPECT_EQ(boxes[0].style, 48);
    // The six lines are joined with carriage returns; the handling line for 3197 comes from the
    // template table.
    EXPECT_EQ(boxes[0].text, QStringLiteral("專案名稱：會計科目檔\r畫面代號：VOZ010G\r事件名稱：DBGrid1_KeyDown\r"
                                            "錯誤代號：3197\r錯誤內容：Write conflict.\r"
                                            "處理方式：這筆資料已被其他使用者修改，請重新讀取後再處理。"));
}

TEST_F(ErrorReport, WithoutTheErrorTableTheStandardTextIsShown)
{
    QTemporaryDir empty;
    // With DatabasePath pointing at an empty folder there is no table at all; TearDown resets the
    // session before empty is removed.
    voz::session().DatabasePath = empty.path();
    const QList<MsgRequest> boxes = report(3022);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral("\r處理方式：") + kStandard));
}

TEST_F(ErrorReport, NegativeNumberIsLookedUpAsText)
{
    // The number is text in the table; a negative one is just another key.
    const QList<MsgRequest> boxes = report(-2147217900);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("錯誤代號：-2147217900\r")));
    EXPECT_TRUE(boxes[0].text.endsWith(kStandard));
}

}  // namespace
