// The maintenance screen driven as a user drives it: keys into the fields,
// Enter and arrows, the buttons, message boxes answered; then the screen and
// the database are checked.

#include "Answers.h"
#include "ChartRows.h"
#include "Engines.h"
#include "SuiteTree.h"
#include "TextPrinting.h"
#include "Typing.h"
#include "accounts/frmVOZ010D.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"
#include "forms/BoundTextBox.h"
#include "forms/DataCombo.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace testsupport;
using platform::MsgRequest;
using platform::MsgResult;

namespace {

// Each test builds a company through SuiteTree, opens frmVOZ010D on it, drives it with keys,
// clicks and answered boxes, then reads the widgets and the database rows.
class Screen : public testing::Test {
protected:
    void SetUp() override
    {
        guiApp();
        ASSERT_TRUE(m_suite.ok());
    }
    void TearDown() override
    {
        // A test may never open a screen, or may release it itself, so the close runs only when
        // one is still held.
        if (m_screen) {
            // No real box may wait for an answer here.
            Answers none(MsgResult::No);
            // The Answers object lives until the end of this block, so any box the close raises is
            // answered while close and reset run.
            m_screen->close();
            m_screen.reset();
        }
        // The session is shared through voz::session(), so its edit mode, caller reply and
        // database handles would reach the next test without this reset.
        voz::resetSession();
    }

    // Opens the screen as the program does, answering questions with `answer`.
    void open(const QStringList& chart, const QString& command = {})
    {
        // Each entry of the chart is a statement run on the new company; tests add DELETE, CREATE
        // TRIGGER and INSERT statements beside the account rows.
        ASSERT_TRUE(m_suite.makeCompany(chart));
        // An empty command opens normally, an account code opens the screen for a calling program
        // on that one account, and "ADDNEW" starts it adding.
        m_screen = std::make_unique<voz::frmVOZ010D>(command);
        ASSERT_TRUE(m_screen->load(m_suite.program()));
        m_screen->show();
        // Focus checks and the screen's first activation both need the window to be the active
        // one.
        QApplication::setActiveWindow(m_screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        QTest::qWait(50);  // the first activation runs after the window is up
    }

    // By the tests below, field 0 holds the code, 1 the name, 2 the type, 3 the M or R column, 4
    // the classification and 5 the amount.
    QString text(int i) const { return m_screen->txtFile(i)->text(); }
    // A label, then a push button, then a line edit of that name is tried; a missing widget yields
    // a "<no name>" text, so the comparison fails instead of crashing.
    QString widgetText(const char* name) const
    {
        if (auto* l = m_screen->findChild<QLabel*>(name))
            return l->text();
        if (auto* b = m_screen->findChild<QPushButton*>(name))
            return b->text();
        if (auto* e = m_screen->findChild<QLineEdit*>(name))
            return e->text();
        return QStringLiteral("<no %1>").arg(name);
    }
    QPushButton* button(const char* name) const { return m_screen->findChild<QPushButton*>(name); }
    QString tab(int i) const { return m_screen->findChild<QTabBar*>("SSTab1")->tabText(i); }
    // Reads through the session's GLS database; rowsText joins the columns of a row with '|' and
    // the rows with ';', as the expected strings below show.
    QString rows(const QString& select) { return rowsText(*voz::session().GlsDatabase, select); }

    // Focus into a field, replace its text by typing, and leave it with a key.
    void type(int field, const QString& value, Qt::Key leave = Qt::Key_Return)
    {
        auto* box = m_screen->txtFile(field);
        box->setFocus(Qt::TabFocusReason);
        // Events are processed so the focus change is delivered before the check reads it.
        QCoreApplication::processEvents();
        // On failure the message names the widget holding the focus, any modal widget and whether
        // the screen is visible, to show what took the focus instead.
        ASSERT_TRUE(box->hasFocus()) << "field " << field << " cannot take the focus; focus on "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none")
                                     << " modal " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "none")
                                     << " visible " << m_screen->isVisible();
        // Selecting all and pressing Delete clears the old text through key events, so the field's
        // handlers see a user's edit and not a programmatic one.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        typeText(box, value);
        // Key_unknown leaves the field with its edit pending, so a test can write the row by
        // another path.
        if (leave != Qt::Key_unknown)
            QTest::keyClick(box, leave);
        // The short wait lets work posted by the leaving key run before the test reads the screen.
        QTest::qWait(20);
    }

    SuiteTree m_suite;
    std::unique_ptr<voz::frmVOZ010D> m_screen;
};

// An empty chart leaves nothing to browse: the screen starts adding with type 1, column M and
// amount 0, the status button is disabled and all three totals are zero.
TEST_F(Screen, EmptyChartOpensInAddMode)
{
    open({});
    EXPECT_EQ(voz::session().EditMode, "AddNew");
    EXPECT_EQ(text(2), "1");
    EXPECT_EQ(text(3), "M");
    EXPECT_EQ(text(5), "0");
    EXPECT_EQ(widgetText("txtStatus"), "目前狀態：新增");
    EXPECT_FALSE(button("CmdStatus")->isEnabled());
    EXPECT_EQ(button("cmdAdd")->text(), "&Y 確 定");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(widgetText(qPrintable(QString("lblList%1").arg(i))).endsWith("：0.00"));
}

// 120 accounts 1100 to 1219 plus 2101 and 1050 give 122 records; 1050 sorts first, so two moves
// from the start reach record 3 of 122.
TEST_F(Screen, BrowsesWithPositionTotalsAndQueryMode)
{
    QStringList chart;
    for (int i = 0; i < 120; ++i)
        chart << accountRow(QString("1%1").arg(100 + i), QString("科目%1").arg(i), "1111", 0);
    chart << accountRow("2101", "短期借款", "2101", -200) << accountRow("1050", "現金", "1111", 1234.5);
    open(chart);
    EXPECT_EQ(voz::session().EditMode, "Edit");
    EXPECT_EQ(widgetText("txtStatus"), "目前狀態: 查 詢");
    EXPECT_TRUE(m_screen->txtFile(0)->isReadOnly()) << "query mode locks the fields";
    m_screen->data1()->moveNext();
    m_screen->data1()->moveNext();
    EXPECT_EQ(m_screen->data1()->caption(), "3 之 122");
    m_screen->data1()->moveFirst();
    EXPECT_EQ(text(0), "1050");
    EXPECT_EQ(text(5), QString("1,234.50").rightJustified(20, ' ')) << "amounts show right-aligned in 20";
    EXPECT_EQ(tab(0), "資產：1,234.50");
    EXPECT_EQ(tab(1), "負債：-200.00");
    // A negative liability is a debit.
    EXPECT_EQ(widgetText("lblList0"), "借方金額：1,434.50");
    EXPECT_EQ(widgetText("lblList1"), "貸方金額：0.00");
    EXPECT_EQ(widgetText("lblList2"), "差異金額：1,434.50");

    // The status button switches query mode to modify mode, unlocks the fields and then offers the
    // way back to query.
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    EXPECT_EQ(widgetText("txtStatus"), "目前狀態: 修 改");
    EXPECT_FALSE(m_screen->txtFile(0)->isReadOnly());
    EXPECT_EQ(button("CmdStatus")->text(), "&I 查詢");
}

// Started for 1102, the recordset holds only that account and adding and deleting are disabled;
// closing writes "OK:code:name" as the caller's reply.
TEST_F(Screen, StartedForOneAccountRepliesToTheCaller)
{
    open(kChart, "1102");
    EXPECT_EQ(m_screen->data1()->recordset()->recordCount(), 1);
    EXPECT_EQ(text(1), "零用金");
    EXPECT_FALSE(button("cmdAdd")->isEnabled());
    EXPECT_FALSE(button("cmdDelete")->isEnabled());
    m_screen->close();
    // The reply is keyed by the test program's own base file name, upper-cased.
    const QString key = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
    EXPECT_EQ(platform::SettingsStore().get("ROZOR", "GLM023", key), "OK:1102:零用金");
}

// The start-up's wait message over an upgrade is no child of the screen: the
// first screen after an upgrade is a first screen, with its totals, and one
// started for a calling program neither adds nor deletes.
TEST_F(Screen, TheFirstScreenAfterAnUpgradeIsAFirstScreen)
{
    // Emptying xVersion makes the opening run an upgrade, which the backup files under BackUP/A.01
    // then prove; the BackUP folder must exist first.
    ASSERT_TRUE(QDir().mkpath(m_suite.root() + "/KvDbs/BackUP"));
    open(QStringList{"DELETE FROM xVersion"} + kChart, "1102");
    EXPECT_FALSE(QDir(m_suite.root() + "/KvDbs/BackUP/A.01").entryList(QDir::Files).isEmpty()) << "no upgrade ran";
    EXPECT_EQ(voz::session().ReturnForm, QString());
    // kChart holds 1100 at 1000 and 1121 at 500 as assets and 2101 at 1500 as a liability, hence
    // 1,500.00 on both sides.
    EXPECT_EQ(tab(0), "資產：1,500.00");
    EXPECT_EQ(widgetText("lblList1"), "貸方金額：1,500.00");
    EXPECT_FALSE(button("cmdAdd")->isEnabled());
    EXPECT_FALSE(button("cmdDelete")->isEnabled());
    EXPECT_EQ(text(1), "零用金");
}

// The totals scan the whole chart: the first record paints without waiting
// for them, and they show before the screen takes a key.
TEST_F(Screen, TheFirstRecordPaintsBeforeTheTotals)
{
    // Opened by hand rather than through open(), so the paint filter and the totals connection are
    // in place before the window is shown.
    ASSERT_TRUE(m_suite.makeCompany(kChart));
    m_screen = std::make_unique<voz::frmVOZ010D>(QString());
    ASSERT_TRUE(m_screen->load(m_suite.program()));
    // Only the first paint is recorded: once code is set the filter keeps it, and returning false
    // lets the paint go on.
    struct Painted : QObject {
        QString code;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && code.isEmpty())
                code = static_cast<QLineEdit*>(watched)->text();
            return false;
        }
    } painted;
    m_screen->txtFile(0)->installEventFilter(&painted);
    QString codeAtTotals;
    QString tabAtTotals;
    // At the moment the totals are shown, the code already painted is taken; an empty value means
    // the first record had not been painted yet.
    QObject::connect(m_screen.get(), &voz::frmVOZ010D::totalsShown, m_screen.get(), [&] {
        codeAtTotals = painted.code;
        tabAtTotals = tab(0);
    });
    m_screen->show();
    // QTRY_VERIFY keeps processing events until the totals slot has run.
    QTRY_VERIFY(!tabAtTotals.isEmpty());
    EXPECT_EQ(codeAtTotals, "1100") << "the first record was not painted before the totals were read";
    EXPECT_EQ(tabAtTotals, "資產：1,500.00");
}

TEST_F(Screen, AKeyBeforeTheFirstPaintFindsTheTotalsShown)
{
    ASSERT_TRUE(m_suite.makeCompany(kChart));
    m_screen = std::make_unique<voz::frmVOZ010D>(QString());
    ASSERT_TRUE(m_screen->load(m_suite.program()));
    m_screen->show();
    // The first activation, and nothing after it: no paint has come yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(voz::session().EditMode, "Edit") << "the first activation did not run";
    QString tabAtKey;
    // std::exchange empties seen before calling it, so only the first key press takes the
    // snapshot.
    struct AtKey : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && seen)
                std::exchange(seen, nullptr)();
            return false;
        }
    } atKey;
    atKey.seen = [&] { tabAtKey = tab(0); };
    m_screen->txtFile(0)->installEventFilter(&atKey);
    // Shift is a key that changes no text, so the snapshot sees the totals and nothing else.
    QTest::keyClick(m_screen->txtFile(0), Qt::Key_Shift);
    EXPECT_EQ(tabAtKey, "資產：1,500.00");
    EXPECT_EQ(widgetText("lblList1"), "貸方金額：1,500.00");
}

// A code not in the chart starts adding with that code filled in; "ADDNEW" starts adding with an
// empty code and no query button.
TEST_F(Screen, StartedForUnknownCodeOrAddNew)
{
    open(kChart, "1999");
    EXPECT_EQ(voz::session().EditMode, "AddNew");
    EXPECT_EQ(text(0), "1999");
    // Closing, releasing and resetting the session make the second start a fresh one.
    m_screen->close();
    m_screen.reset();
    voz::resetSession();
    m_screen = std::make_unique<voz::frmVOZ010D>("ADDNEW");
    ASSERT_TRUE(m_screen->load(m_suite.program()));
    m_screen->show();
    QTest::qWait(50);
    EXPECT_EQ(voz::session().EditMode, "AddNew");
    EXPECT_EQ(text(0), "");
    EXPECT_FALSE(button("CmdStatus")->isEnabled());
}

TEST_F(Screen, NewAccountTakesDefaultsFromTheOneBefore)
{
    open(kChart);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    ASSERT_EQ(voz::session().EditMode, "AddNew");
    // 1101 has 1100 as the nearest smaller code, so its name, type, classification and column are
    // copied.
    type(0, "1101");
    EXPECT_EQ(text(1), "現金");
    EXPECT_EQ(text(2), "1");
    EXPECT_EQ(text(4), "1111");
    EXPECT_EQ(text(3), "M");
    EXPECT_TRUE(m_screen->txtFile(1)->hasFocus()) << "Enter moves to the next field";

    type(0, "11011");
    EXPECT_EQ(text(3), "R") << "five characters print in the subtotal column";

    // 0001 is smaller than every code in kChart, so no account lends defaults; only the column
    // follows the length of the code.
    type(0, "0001");
    EXPECT_EQ(text(3), "M");
    EXPECT_EQ(text(1), "現金") << "no smaller code: the fields keep what they held";
}

TEST_F(Screen, AddSavesAndRefusesDuplicatesAndBlanks)
{
    // Every box is answered Ok and collected in answers.asked, so the sizes checked below count
    // the boxes shown.
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    type(0, "1100");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "科目代號重覆！！！");
    EXPECT_TRUE(m_screen->txtFile(0)->hasFocus()) << "the focus stays on the duplicate code";

    // A blank code passes on leaving the field; it is refused only when the save is pressed, and
    // adding goes on.
    type(0, "");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, "【科目代號】不可輸入空白");
    EXPECT_EQ(boxes[1].title, "欄位輸入檢查");
    EXPECT_EQ(voz::session().EditMode, "AddNew");

    type(0, "1103");
    type(1, "O'Neil 存款");
    type(2, "2");
    EXPECT_EQ(text(2), "1") << "an unknown type becomes ordinary";
    type(3, "r");
    EXPECT_EQ(text(3), "R");
    type(5, "1234.5");
    EXPECT_EQ(text(5), QString("1,234.50").rightJustified(20, ' '));
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    EXPECT_EQ(boxes.size(), 2) << boxes.last().text.toStdString();
    EXPECT_EQ(rows("SELECT GLF010.AcName, GLF010.AcRML, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1103';"),
              "O'Neil 存款|R|1234.5");
    EXPECT_EQ(voz::session().EditMode, "AddNew") << "entry goes on with the next new account";
    // The new 1234.5 joins the 1,500.00 of kChart's assets: 2,734.50.
    EXPECT_EQ(tab(0), "資產：2,734.50");
}

TEST_F(Screen, AmountChangeIsSavedAndTotalledAtOnce)
{
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    // Leaving the amount with Enter saves it: assets become 2000 plus 500, debit 2,500.00 against
    // the unchanged credit 1,500.00, a difference of 1,000.00.
    type(5, "2000");
    EXPECT_EQ(rows("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1100';"), "2000");
    EXPECT_EQ(tab(0), "資產：2,500.00");
    EXPECT_EQ(widgetText("lblList0"), "借方金額：2,500.00");
    EXPECT_EQ(widgetText("lblList2"), "差異金額：1,000.00");
    EXPECT_EQ(text(0), "1100") << "the screen stays on the account";
    // A failed QTRY_* would only return from the test: wait, then assert.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_screen->txtFile(4)->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

TEST_F(Screen, CodeChangeIsConfirmedAndCarriedEverywhere)
{
    // ICS and VAT are created before opening, so the session opens the ICS database whose customer
    // account codes the change must reach.
    ASSERT_TRUE(m_suite.makeSubsystem("ICS.MDB"));
    ASSERT_TRUE(m_suite.makeSubsystem("VAT.MDB"));
    QStringList chart = kChart;
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1100', 10, 0);"
          << "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A1', '電腦', '1100');"
          << "INSERT INTO GLF060 (CheckNo, AcCode) VALUES ('C1', '1100');";
    open(chart);
    dao::Database* ics = voz::session().IcsDatabase;
    ASSERT_TRUE(ics);
    // The customer row is added after opening, through the ICS handle the session holds.
    ASSERT_TRUE(ics->execute("INSERT INTO ICF110 (CustomerID, AcCodeAR, AcCodeNR) VALUES ('C1', '1100', '1100');", dao::ExecOption::FailOnError));

    // The answer is read through a reference, so one Answers object serves both the refused and
    // the accepted change.
    MsgResult answer = MsgResult::No;
    Answers answers([&](const MsgRequest&) { return answer; });
    QList<MsgRequest>& boxes = answers.asked;
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(0, "1109");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "是否確定要將會計科目：1100 改為 1109？");
    EXPECT_EQ(boxes[0].parsed.defaultButton, MsgResult::No);
    EXPECT_EQ(text(0), "1100") << "No gives the old code back";
    // On No, the voucher line keeps the old code as well as the field.
    EXPECT_EQ(rows("SELECT GLF030.AcCode FROM GLF030;"), "1100");

    answer = MsgResult::Yes;
    type(0, "1109");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(text(0), "1109");
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '1100';"), "0");
    EXPECT_EQ(rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1109';"), "現金");
    // On Yes, the voucher line, the asset and the cheque rows all follow the new code.
    for (const char* t : {"GLF030", "GLF050", "GLF060"})
        EXPECT_EQ(rows(QString("SELECT %1.AcCode FROM %1;").arg(t)), "1109") << t;
    EXPECT_EQ(rowsText(*ics, "SELECT ICF110.AcCodeAR, ICF110.AcCodeNR FROM ICF110;"), "1109|1109");
}

TEST_F(Screen, DeletionIsGuardedAndConfirmed)
{
    QStringList chart = kChart;
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1100', 10, 0);"
          << "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A1', '電腦', '1100');"
          << "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', '零用金');";
    MsgResult answer = MsgResult::Yes;
    // Only the delete confirmation takes the changing answer; every other box is answered Ok.
    Answers answers([&](const MsgRequest& r) { return r.text == "確定刪除嗎？" ? answer : MsgResult::Ok; });
    QList<MsgRequest>& boxes = answers.asked;
    open(chart);
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    // Two boxes: the confirmation, with No as its default, then the refusal, since 1100 is used by
    // a voucher line and an asset.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].parsed.defaultButton, MsgResult::No);
    EXPECT_EQ(boxes[1].text, "因為《傳票檔》《固定資產檔》中已包含相關記錄，所以無法刪除此記錄！");
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '1100';"), "1");

    answer = MsgResult::No;
    // After a No the screen is back on 1100, as checked below, so the next move reaches 1102.
    m_screen->data1()->moveNext();
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "5");
    EXPECT_EQ(text(0), "1100") << "No still re-reads and returns to the first account of the tab";

    // The bank row goes with its account only when its classification is exactly 1112.
    answer = MsgResult::Yes;
    m_screen->data1()->moveNext();
    ASSERT_EQ(text(0), "1102");
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '1102';"), "0");
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF06B;"), "1") << "classification 1111 is not a bank account";
}

TEST_F(Screen, DeletingTheLastAccountStartsAdding)
{
    Answers answers(MsgResult::Yes);
    // With only one account, deleting it leaves nothing to show, so the screen turns to adding.
    open({accountRow("1100", "現金", "1111", 0)});
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "0");
    EXPECT_EQ(voz::session().EditMode, "AddNew");
}

TEST_F(Screen, ApostrophesGoThroughAddChangeCascadeAndDelete)
{
    Answers answers(MsgResult::Yes);
    QList<MsgRequest>& boxes = answers.asked;
    QStringList chart = kChart;
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1102', 10, 0);";
    open(chart);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // A quote in the code and in the name, with classification 1112, tests the GLF010 insert and
    // the bank row GLF06B it brings.
    type(0, "1'01");
    type(1, "O'Brien's");
    type(4, "1112");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // The quote is doubled only in the test's SQL literal; the stored code is 1'01.
    EXPECT_EQ(rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1''01';"), "O'Brien's");
    EXPECT_EQ(rows("SELECT GLF06B.AcName FROM GLF06B WHERE GLF06B.AcCode = '1''01';"), "O'Brien's");
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);  // cancel the next new row
    ASSERT_EQ(voz::session().EditMode, "Edit");

    // Rename the used account 1102 to a code with a quote: the voucher line follows.
    while (text(0) != "1102" && m_screen->data1()->moveNext()) {
    }
    ASSERT_EQ(text(0), "1102");
    EXPECT_EQ(widgetText("txtStatus"), "目前狀態: 修 改") << "after adding, the screen stays in modify mode";
    type(0, "11'2");
    EXPECT_EQ(rows("SELECT GLF030.AcCode FROM GLF030;"), "11'2");
    EXPECT_EQ(text(0), "11'2");

    // Delete the new account with the quote in its code.
    m_screen->data1()->moveFirst();
    while (text(0) != "1'01" && m_screen->data1()->moveNext()) {
        // absolutePosition is counted from zero, so this stops on the last record and lets the
        // assertion report where the walk ended.
        if (m_screen->data1()->recordset()->absolutePosition() + 1 == m_screen->data1()->recordset()->recordCount())
            break;
    }
    ASSERT_EQ(text(0), "1'01");
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '1''01';"), "0");
    // Error boxes carry a number and a carriage return, as the 3197 box in a later test; any box
    // with both "30" and "\r" fails here.
    for (const MsgRequest& r : boxes)
        EXPECT_FALSE(r.text.contains("30") && r.text.contains("\r")) << "no error box: " << r.text.toStdString();
}

// Closing writes an opening voucher from every account with an amount: debits numbered from 001,
// credits from 501, and the inventory item and bill in ICS.
TEST_F(Screen, ClosingWritesTheOpeningVoucherAndTheClosingRule)
{
    QStringList chart = kChart;
    chart << accountRow("113101", "商品-筆電", "1131", 300);
    open(chart);
    m_screen->close();
    // The screen released its databases: look at the files.
    dao::DbError e;
    auto gls = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    auto ics = dao::Database::openFile(m_suite.companyFolder() + "/ICS.MDB", &e);
    ASSERT_TRUE(gls && ics) << e.text.toStdString();
    // The opening voucher is numbered "**" followed by the current year.
    const QString no = "**" + QString::number(QDate::currentDate().year());
    EXPECT_EQ(rowsText(*gls, "SELECT GLF020.VoucherNo, GLF020.VouKind FROM GLF020;"), no + "|3");
    EXPECT_EQ(rowsText(*gls, "SELECT GLF030.VouSEQ, GLF030.AcCode, GLF030.Debit, GLF030.Credit FROM GLF030 ORDER BY GLF030.VouSEQ;"),
              "001|1100|1000|0;002|1121|500|0;003|113101|300|0;501|2101|0|1500");
    EXPECT_EQ(rowsText(*gls, "SELECT GLF010.AcDC FROM GLF010 WHERE GLF010.AcCode = '2101';"), "C");
    // The item name is the part of the account name after its hyphen, and the item code is the
    // account code.
    EXPECT_EQ(rowsText(*ics, "SELECT ICF220.ItemCode, ICF220.ItemName FROM ICF220;"), "113101|筆電");
    EXPECT_EQ(rowsText(*ics, "SELECT ICF250.BillNo, ICF250.AMT FROM ICF250;"), no + "|300");
}

TEST_F(Screen, ArrowsMoveBetweenFieldsAndThePickerFindsAnAccount)
{
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    auto* name = m_screen->txtFile(1);
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_Down);
    // Down is handled by posted work, so the focus change is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->txtFile(2)->hasFocus(); }));
    QTest::keyClick(m_screen->txtFile(2), Qt::Key_Up);
    EXPECT_TRUE(name->hasFocus()) << "Up goes back before the key handler returns";
    QTest::keyClick(m_screen->txtFile(0), Qt::Key_Up);
    QTest::keyClick(name, Qt::Key_F8);
    EXPECT_TRUE(name->hasFocus()) << "F8 does nothing";

    // The code picker lists the current tab's accounts and positions the screen on the one chosen.
    auto* picker = m_screen->findChild<forms::DataCombo*>("dbcFile0");
    ASSERT_TRUE(picker);
    picker->setFocus(Qt::MouseFocusReason);
    QTest::qWait(50);
    EXPECT_FALSE(m_screen->txtFile(0)->isVisible()) << "the picker covers its text box while open";
    const int row = picker->findText("1121", Qt::MatchStartsWith);
    ASSERT_GE(row, 0);
    picker->hidePopup();
    // Emitting activated stands for a user's choice without driving the popup's own list.
    emit picker->activated(row);
    QTest::qWait(20);
    EXPECT_TRUE(m_screen->txtFile(0)->isVisible());
    EXPECT_EQ(text(0), "1121");
    EXPECT_EQ(text(1), "應收票據");
}

TEST_F(Screen, MnemonicsPressTheButtons)
{
    open(kChart);
    // Alt+E switches to modify, Alt+A starts adding and Alt+C cancels back to editing; each is
    // waited for, since a mnemonic press acts a moment later.
    QTest::keyClick(m_screen.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return widgetText("txtStatus") == "目前狀態: 修 改"; }));
    QTest::keyClick(m_screen.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return voz::session().EditMode == "AddNew"; }));
    QTest::keyClick(m_screen.get(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return voz::session().EditMode == "Edit"; }));
}

TEST_F(Screen, ClassTabWhileAddingWritesNothingAndTheNextSaveAddsARow)
{
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    // The name is left pending so the tab click meets a half-typed new row.
    type(1, "半途", Qt::Key_unknown);
    auto* tabs = m_screen->findChild<QTabBar*>("SSTab1");
    // Tab 1 lists the liabilities: the new row is dropped, and the screen goes to its first
    // account, 2101.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "5") << "the half-typed row is not written";
    EXPECT_EQ(voz::session().EditMode, "Edit");
    EXPECT_EQ(text(0), "2101");
    EXPECT_EQ(button("cmdAdd")->text(), "&A 增 加");

    // A save with no new row pending writes nothing over the row shown.
    voz::session().EditMode = "AddNew";
    type(0, "1199", Qt::Key_unknown);
    // A save now must not write the typed 1199 over the shown 2101; it begins a new row instead.
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode >= '1199' "
                   "ORDER BY GLF010.AcCode;"),
              "2101|短期借款|1500;5101|進貨|0");

    ASSERT_EQ(voz::session().EditMode, "AddNew") << "a new row is begun instead";
    type(0, "1199");
    type(1, "其他");
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT GLF010.AcCode, GLF010.AcName, GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode >= '1199' "
                   "ORDER BY GLF010.AcCode;"),
              "1199|其他|0;2101|短期借款|1500;5101|進貨|0");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
}

// Each typed amount is saved by Enter and read back from the database.
TEST_F(Screen, AmountsAreStoredAsNumbers)
{
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Full-width forms from an input method read as half-width ones; the bound is the grid's.
    for (const Case& c : {Case{"12a", "0"}, Case{"inf", "0"}, Case{"-nan", "0"}, Case{"1e999", "0"},
                          Case{"５００", "500"}, Case{"－１，２３４．５", "-1234.5"}, Case{"1e16", "0"},
                          Case{"1,234.5", "1234.5"}}) {
        type(5, QString::fromUtf8(c.typed));
        // The replayed Enter moves on to the classification.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_screen->txtFile(4)->hasFocus(); })) << c.typed;
        EXPECT_EQ(rows("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1100';"), c.stored) << c.typed;
        EXPECT_EQ(text(0), "1100");
    }
    // The last amount stored is 1234.5 for 1100, beside 500 for 1121: 1,734.50.
    EXPECT_EQ(tab(0), "資產：1,734.50");
}

TEST_F(Screen, ARefusedWriteIsShownOnceAndTheScreenGoesOn)
{
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    QStringList chart = kChart;
    // The engine refuses one name, as a full disk or a server rule would.
    chart << "CREATE TRIGGER refuse BEFORE UPDATE ON GLF010 WHEN NEW.AcName = 'boom' "
             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
    open(chart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(1, "boom");
    // The move writes the pending name; the refusal is shown once and the field goes back to the
    // stored name.
    m_screen->data1()->moveNext();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("disk is full")) << boxes[0].text.toStdString();
    EXPECT_EQ(text(1), "現金") << "the row as stored";
    m_screen->data1()->moveNext();
    auto* tabs = m_screen->findChild<QTabBar*>("SSTab1");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(text(0), "2101");
    // Further moves and a tab click write nothing more, so no second box appears.
    EXPECT_EQ(boxes.size(), 1) << boxes.last().text.toStdString();

    // A row another workstation changed meanwhile: told in Chinese, then shown as it is now.
    type(1, "我的借款", Qt::Key_unknown);
    // The row changes behind the screen while its name edit is pending, so the next write meets a
    // row that is no longer as it was read.
    ASSERT_TRUE(voz::session().GlsDatabase->execute("UPDATE GLF010 SET AcName = '別人的' WHERE AcCode = '2101';"));
    m_screen->data1()->movePrevious();
    ASSERT_EQ(boxes.size(), 2);
    // The box starts with the number 3197 and a carriage return and tells, in Chinese, that
    // another workstation changed the row.
    EXPECT_TRUE(boxes[1].text.startsWith("3197\r")) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains("其他工作站")) << boxes[1].text.toStdString();
    EXPECT_EQ(text(1), "別人的");
    // The edit was dropped when the changed row was shown, so the close has nothing to save and
    // raises no box.
    m_screen->close();
    EXPECT_FALSE(m_screen->isVisible());
    EXPECT_EQ(boxes.size(), 2);
}

TEST_F(Screen, ACodeChangedOnAnotherStationIsToldAndShownUnderItsNewCode)
{
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    ASSERT_EQ(text(0), "1100");
    // The other workstation, with a connection of its own, renames the account shown here.
    dao::DbError e;
    // A connection of its own, apart from the session's, stands for the other workstation.
    auto other = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(other) << e.text.toStdString();
    const auto rename = [&](const char* from, const char* to) {
        ASSERT_TRUE(other->execute(QStringLiteral("UPDATE GLF010 SET AcCode = '%1' WHERE AcCode = '%2';").arg(to, from),
                                   dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
    };

    // The rename comes while the screen shows 1100 with a name edit pending.
    rename("1100", "1105");
    type(1, "我的現金", Qt::Key_unknown);
    m_screen->data1()->moveNext();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("其他工作站由 1100 改為 1105")) << boxes[0].text.toStdString();
    EXPECT_EQ(text(0), "1105");
    EXPECT_EQ(text(1), "現金") << "the account as stored";
    // The pending name was not written: the account stands under 1105 with its stored name.
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 WHERE AcCode >= '1100' AND AcCode < '1110' ORDER BY AcCode;"),
              "1102|零用金;1105|現金");

    // Renamed again while an edit waits for the close: the screen stays on the new code.
    type(1, "我的現金", Qt::Key_unknown);
    // Renamed again while the edit waits: the close meets the rename, tells it and stays open on
    // 1106.
    rename("1105", "1106");
    m_screen->close();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.contains("改為 1106")) << boxes[1].text.toStdString();
    EXPECT_TRUE(m_screen->isVisible());
    EXPECT_EQ(text(0), "1106");
    EXPECT_EQ(text(1), "現金");

    // An account deleted there is still told as deleted.
    type(1, "我的現金", Qt::Key_unknown);
    // The account is deleted while an edit waits; the move must report a deletion, numbered 3167.
    ASSERT_TRUE(other->execute("DELETE FROM GLF010 WHERE AcCode = '1106';", dao::ExecOption::FailOnError, &e));
    m_screen->data1()->moveNext();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].text.startsWith("3167\r")) << boxes[2].text.toStdString();
    EXPECT_TRUE(boxes[2].text.contains("刪除")) << boxes[2].text.toStdString();
}

TEST_F(Screen, AFailedSaveOnCloseKeepsTheWindowOpen)
{
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(1, "我的現金", Qt::Key_unknown);
    // The name stored under 1100 changes while the screen's edit is pending, so the save made by
    // the close fails.
    ASSERT_TRUE(voz::session().GlsDatabase->execute("UPDATE GLF010 SET AcName = '別人的' WHERE AcCode = '1100';"));
    m_screen->close();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("其他工作站")) << boxes[0].text.toStdString();
    EXPECT_TRUE(m_screen->isVisible()) << "the user decides again";
    EXPECT_EQ(text(1), "別人的");
    // A close that completes writes the opening voucher to GLF020, as another test shows; an empty
    // GLF020 shows the exit work did not run.
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF020;"), "0") << "no exit processing ran";

    // Typed again over the row as now stored, the save succeeds: the window closes with no new box
    // and the name is in the file.
    type(1, "我的現金", Qt::Key_unknown);
    m_screen->close();
    EXPECT_FALSE(m_screen->isVisible());
    EXPECT_EQ(boxes.size(), 1);
    dao::DbError e;
    auto gls = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(gls);
    EXPECT_EQ(rowsText(*gls, "SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1100';"), "我的現金");
}

TEST_F(Screen, EnterWalksTheFieldsInTheOrderTheyAreLaidOut)
{
    open(kChart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    m_screen->txtFile(0)->setFocus(Qt::TabFocusReason);
    QStringList walk;
    // Six Enter presses walk from the code field; each must move the focus, and a failure reports
    // the walk so far.
    for (int i = 0; i < 6; ++i) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        walk << at->objectName();
        QTest::keyClick(at, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != at; }))
            << "Enter stays on " << at->objectName().toStdString() << " after " << walk.join(' ').toStdString();
    }
    walk << QApplication::focusWidget()->objectName();
    // Amount (5) comes before classification (4), and the last Enter reaches the status button.
    EXPECT_EQ(walk.join(' '), "txtFile0 txtFile1 txtFile2 txtFile3 txtFile5 txtFile4 CmdStatus");
    int lastY = -1;
    // The fields' positions must rise in walking order, so Enter never jumps backwards on screen.
    for (int i : {0, 1, 2, 3, 5, 4}) {
        const int y = m_screen->txtFile(i)->mapTo(m_screen.get(), QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << "txtFile" << i << " is laid out in walking order";
        lastY = y;
    }
}

TEST_F(Screen, ALongNameIsReadFromItsBeginningWhenShownAndWhenEntered)
{
    const QString longName = QStringLiteral("透過其他綜合損益按公允價值衡量之權益工具投資未實現評價損益—採用權益法認列之關聯企業及合資損益之份額");
    open({accountRow("8121", "其他綜合損益", "", 0), accountRow("8122", longName, "", 0)});
    auto* name = m_screen->txtFile(1);
    auto* picker = m_screen->findChild<forms::DataCombo*>("dbcFile0");
    ASSERT_TRUE(picker);
    // Chosen from the code picker, as a user looks an account up.
    m_screen->findChild<QTabBar*>("SSTab1")->setCurrentIndex(7);
    picker->setFocus(Qt::MouseFocusReason);
    QTest::qWait(50);
    const int row = picker->findText("8122", Qt::MatchStartsWith);
    ASSERT_GE(row, 0);
    picker->hidePopup();
    emit picker->activated(row);
    QTest::qWait(20);
    ASSERT_EQ(text(0), "8122");
    ASSERT_EQ(text(1), longName);
    // The name must be wider than the field, or a cursor at 0 would prove nothing.
    ASSERT_GT(name->fontMetrics().horizontalAdvance(longName), name->width()) << "the name must not fit for this test";
    EXPECT_EQ(name->cursorPosition(), 0) << "shown from its beginning";

    // Entered in modify mode: all of it selected, still read from its beginning.
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    m_screen->txtFile(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_screen->txtFile(0), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
    QTest::qWait(20);
    // All of the name is selected on entry, yet the cursor stays at 0 so it reads from its
    // beginning.
    EXPECT_EQ(name->selectedText(), longName);
    EXPECT_EQ(name->cursorPosition(), 0);
}

TEST_F(Screen, ModifyByMnemonicSelectsTheCode)
{
    open(kChart, "1102");
    auto* code = m_screen->txtFile(0);
    // Started for one account, the code field has the focus; deselecting and moving to the end
    // make a plain typing append to the old code.
    ASSERT_TRUE(code->hasFocus());
    code->deselect();
    code->end(false);
    QTest::keyClick(m_screen.get(), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widgetText("txtStatus") == "目前狀態: 修 改"; }));
    // Alt+E must select the code, so typing replaces it and the field reads exactly 1110.
    QTest::keyClicks(code, "1110");
    EXPECT_EQ(text(0), "1110");
}

TEST_F(Screen, CallerModeFollowsACodeChangeAndRepliesOnlyForASavedAccount)
{
    Answers answers(MsgResult::Yes);
    const QString key = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
    open(kChart, "1102");
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(0, "1109");
    EXPECT_EQ(text(0), "1109");
    EXPECT_EQ(text(1), "零用金");
    // Only the changed account is in the recordset, under its new code, so the reply carries 1109.
    EXPECT_EQ(m_screen->data1()->caption(), "1 之 1");
    m_screen->close();
    EXPECT_EQ(platform::SettingsStore().get("ROZOR", "GLM023", key), "OK:1109:零用金");

    // The first part left an "OK" reply behind, so these checks pass only if each close replaced
    // it for an account never saved.
    for (const char* command : {"ADDNEW", "1999"}) {
        m_screen.reset();
        voz::resetSession();
        m_screen = std::make_unique<voz::frmVOZ010D>(command);
        ASSERT_TRUE(m_screen->load(m_suite.program()));
        m_screen->show();
        QTest::qWait(50);
        type(1, "沒存", Qt::Key_unknown);
        m_screen->close();
        EXPECT_FALSE(platform::SettingsStore().get("ROZOR", "GLM023", key).startsWith("OK")) << command;
    }
}

TEST_F(Screen, OneMessagePerFailedSave)
{
    Answers answers(MsgResult::Yes);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    // Another workstation takes the code between its check and the save.
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    type(0, "1103");
    // The code passed its check when typed; this insert takes it before the save.
    ASSERT_TRUE(voz::session().GlsDatabase->execute("INSERT INTO GLF010 (AcCode, AcName) VALUES ('1103', '別人的');"));
    QTest::mouseClick(button("cmdAdd"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1) << boxes.last().text.toStdString();
    EXPECT_EQ(boxes[0].text, "【科目代號】不可重覆輸入");
    // Pressing delete while adding drops the new row, bringing the screen back to editing.
    QTest::mouseClick(button("cmdDelete"), Qt::LeftButton);  // cancel the new row
    ASSERT_EQ(voz::session().EditMode, "Edit");

    // A code changed onto an existing one.
    boxes.clear();
    m_screen->data1()->moveFirst();
    ASSERT_EQ(text(0), "1100");
    // Confirmed by Yes, the change onto 1102 is refused once, the field gets 1100 back and both
    // rows stay as they were.
    type(0, "1102");
    ASSERT_EQ(boxes.size(), 2) << boxes.last().text.toStdString();
    EXPECT_EQ(boxes[0].text, "是否確定要將會計科目：1100 改為 1102？");
    EXPECT_EQ(boxes[1].text, "科目代號重覆！！！");
    EXPECT_EQ(text(0), "1100");
    EXPECT_EQ(rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode IN ('1100', '1102') ORDER BY GLF010.AcCode;"),
              "現金;零用金");
}

TEST_F(Screen, AFailedTotalEndsTheProgramWithItsMessage)
{
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    QStringList chart = kChart;
    // The opening voucher's line is written when an amount changes, as the last test shows, so the
    // trigger makes the amount change fail.
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('**2024', #2024/01/01#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('**2024', '001', '1100', 1000, 0);"
          // The opening-voucher lines can no longer be written.
          << "CREATE TRIGGER refuse BEFORE UPDATE ON GLF030 BEGIN SELECT RAISE(ABORT, 'GLF030 cannot be written'); END;";
    open(chart);
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(5, "2000");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("GLF030 cannot be written")) << boxes[0].text.toStdString();
    // The failure has no handler: after its one box the program ends and the screen is no longer
    // visible.
    EXPECT_FALSE(m_screen->isVisible()) << "an error no handler traps ends the program";
    // Released here, so TearDown finds no screen to close.
    m_screen.reset();
}


// A code typed over the shown account's and never left by Tab or Enter: every
// way the row gets written asks the question and carries the code, or keeps
// the old one, everywhere.
struct WritePath {
    const char* name;
    // A non-empty command opens the screen for that one account, as a calling program does.
    const char* command;  // the screen started for one account, as a caller does
    // Each path writes the pending row its own way: mnemonic, navigator button, control key, tab
    // click or closing.
    std::function<void(voz::frmVOZ010D&)> write;
};

// Lets the test framework print a row by its name in failure messages.
void PrintTo(const WritePath& row, std::ostream* os) { *os << row.name; }

// Keys are sent to the screen itself, where the shortcuts are matched.
void press(voz::frmVOZ010D& screen, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&screen, key, modifiers);
}

const WritePath kWritePaths[] = {
    {"AltA", "", [](voz::frmVOZ010D& s) { press(s, Qt::Key_A, Qt::AltModifier); }},
    {"NavigatorNext", "", [](voz::frmVOZ010D& s) { QTest::mouseClick(s.data1()->findChild<QToolButton*>("next"), Qt::LeftButton); }},
    {"NavigatorFirst", "", [](voz::frmVOZ010D& s) { QTest::mouseClick(s.data1()->findChild<QToolButton*>("first"), Qt::LeftButton); }},
    {"CtrlG", "", [](voz::frmVOZ010D& s) { press(s, Qt::Key_G, Qt::ControlModifier); }},
    {"CtrlP", "", [](voz::frmVOZ010D& s) { press(s, Qt::Key_P, Qt::ControlModifier); }},
    {"TabClick", "",
     [](voz::frmVOZ010D& s) {
         auto* tabs = s.findChild<QTabBar*>("SSTab1");
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
     }},
    {"WindowClose", "", [](voz::frmVOZ010D& s) { s.close(); }},
    {"CallerAltX", "1102", [](voz::frmVOZ010D& s) { press(s, Qt::Key_X, Qt::AltModifier); }},
};

// Every path is crossed with the answer to the code question: true answers Yes, false No.
class ScreenWritePath : public Screen, public testing::WithParamInterface<std::tuple<WritePath, bool>> {};

TEST_P(ScreenWritePath, ACodeTypedOverIsAskedAndCarriedWhicheverWayTheRowIsWritten)
{
    const auto& [path, yes] = GetParam();
    QStringList chart = kChart;
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1102', 10, 0);"
          << "INSERT INTO GLF060 (CheckNo, AcCode) VALUES ('C1', '1102');";
    // Only the code question takes the case's answer; any other box is answered Yes.
    Answers answers([&](const MsgRequest& r) { return r.text.contains("是否確定") && !yes ? MsgResult::No : MsgResult::Yes; });
    open(chart, path.command);
    m_screen->data1()->moveFirst();
    // A normal start shows 1100 first, so one move reaches 1102; a caller start on 1102 shows it
    // already.
    if (QString(path.command).isEmpty())
        m_screen->data1()->moveNext();
    ASSERT_EQ(text(0), "1102");
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(1, "零用金二", Qt::Key_unknown);
    type(0, "1109", Qt::Key_unknown);
    // Both edits are left pending in their fields; the question must come from the write path, not
    // from leaving a field.
    ASSERT_TRUE(answers.asked.isEmpty()) << "asked before the row is written";
    path.write(*m_screen);
    QTest::qWait(400);  // a button pressed by its mnemonic clicks a moment later

    QStringList questions;
    for (const MsgRequest& r : answers.asked)
        questions << r.text;
    // Exactly one question, whichever path wrote the row.
    EXPECT_EQ(questions.join('|'), "是否確定要將會計科目：1102 改為 1109？") << path.name;
    // Read through a connection of its own: the closing paths have closed the screen's.
    const QString code = yes ? "1109" : "1102";
    dao::DbError e;
    auto gls = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(gls) << e.text.toStdString();
    // The name edit is written either way; the account, its voucher line and its cheque carry the
    // new code only on Yes.
    EXPECT_EQ(rowsText(*gls, "SELECT AcCode, AcName FROM GLF010 WHERE AcCode IN ('1102', '1109');"), code + "|零用金二")
        << path.name;
    EXPECT_EQ(rowsText(*gls, "SELECT AcCode FROM GLF030 WHERE VoucherNo = 'V1';"), code) << path.name;
    EXPECT_EQ(rowsText(*gls, "SELECT AcCode FROM GLF060;"), code) << path.name;
}

INSTANTIATE_TEST_SUITE_P(Paths, ScreenWritePath, testing::Combine(testing::ValuesIn(kWritePaths), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<WritePath, bool>>& info) {
                             // Names such as "AltAYes" and "CallerAltXNo" join the path's name
                             // with the answer.
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Yes" : "No");
                         });

TEST_F(Screen, ARecordSetNeverMovesAnAccountToAnotherCodeOnItsOwn)
{
    open(kChart);
    auto rs = voz::session().GlsDatabase->openRecordset("SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode = '1102';",
                                                        dao::RecordsetType::Dynaset);
    ASSERT_TRUE(rs && rs->edit());
    ASSERT_TRUE(rs->setValue("AcCode", "1109"));
    // A recordset update that changes AcCode is refused with FieldNotUpdatable, so a code changes
    // only through the screen's own carrying of it.
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::FieldNotUpdatable);
    // The refused edit must be cancelled before the recordset can be edited again.
    rs->cancelUpdate();
    EXPECT_EQ(rows("SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName = '零用金';"), "1102");
    // The other fields of the row are written as before.
    ASSERT_TRUE(rs->edit());
    ASSERT_TRUE(rs->setValue("AcName", "零用金二"));
    EXPECT_TRUE(rs->update());
}

TEST_F(Screen, AnAltLetterThatNoButtonTakesIsNeverTyped)
{
    Answers answers(MsgResult::Yes);
    open(kChart);
    m_screen->data1()->moveFirst();
    // Modify mode: the status button reads 查詢 now, so a second Alt+E matches nothing.
    press(*m_screen, Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widgetText("txtStatus") == "目前狀態: 修 改"; }));
    m_screen->txtFile(1)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // Sent to the field itself, as a key no shortcut took arrives there.
    for (Qt::Key k : {Qt::Key_E, Qt::Key_Q, Qt::Key_C, Qt::Key_1})
        QTest::keyClick(m_screen->txtFile(1), k, Qt::AltModifier);
    EXPECT_EQ(text(0), "1100");
    EXPECT_EQ(text(1), "現金");
    // Adding writes the shown row first, so an Alt letter typed into the name would reach the
    // file; it holds the stored name and the count stays 5.
    press(*m_screen, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return voz::session().EditMode == "AddNew"; }));
    EXPECT_EQ(rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1100';"), "現金");
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "5");
}

TEST_F(Screen, AnAmountWrittenByAMoveUpdatesItsVoucherLineAndTheTotals)
{
    QStringList chart = kChart;
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('**2024', #2024/01/01#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('**2024', '001', '1100', 1000, 0);";
    open(chart);
    m_screen->data1()->moveFirst();
    QTest::mouseClick(button("CmdStatus"), Qt::LeftButton);
    type(5, "2000", Qt::Key_unknown);
    // Not Enter but a move writes the amount: the line of the '**2024' opening voucher follows at
    // 2000 debit, and assets become 2000 plus 500.
    QTest::mouseClick(m_screen->data1()->findChild<QToolButton*>("next"), Qt::LeftButton);
    EXPECT_EQ(rows("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1100';"), "2000");
    EXPECT_EQ(rows("SELECT GLF030.Debit, GLF030.Credit FROM GLF030 WHERE GLF030.AcCode = '1100';"), "2000|0");
    EXPECT_EQ(tab(0), "資產：2,500.00");
    EXPECT_EQ(widgetText("lblList0"), "借方金額：2,500.00");
}

}  // namespace
