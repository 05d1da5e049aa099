// The account grid driven from the maintenance screen as a user drives it:
// keys into cells, Enter and arrows, Insert, the mode button, the tabs; then
// the grid and the database are checked.

#include "Answers.h"
#include "ChartRows.h"
#include "Engines.h"
#include "SuiteTree.h"
#include "Typing.h"
#include "accounts/frmVOZ010D.h"
#include "chart/ChartTotals.h"
#include "common/NumberFormats.h"
#include "common/PickerLists.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "dialogs/frmVOZ010X.h"
#include "forms/BoundTextBox.h"
#include "forms/DataControl.h"
#include "grid/GridCommand.h"
#include "grid/GridDelegate.h"
#include "grid/GridModel.h"
#include "grid/frmVOZ010G.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace testsupport;
using platform::MsgRequest;
using platform::MsgResult;
using voz::GridModel;

namespace {

// The class and chart totals as the screens are given them.
struct Figures {
    // Indexed by class number 1 to 8. Index 0 is never written and stays 0 on both sides of a
    // comparison.
    std::array<double, 9> classes{};
    double debit = 0, credit = 0, difference = 0;
    // Defaulted equality compares the doubles exactly, so kept and rescanned totals must agree to
    // the last bit.
    bool operator==(const Figures&) const = default;
};

// Reads each class total by the first account code the session holds for that class, then the
// opening debit, credit and difference. A failed read is recorded as a test failure, but the
// figures read so far are still returned.
Figures totals()
{
    Figures f;
    int c = 0;
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(voz::ReadClassTotal(voz::session().ClassFirst[size_t(k)], &c, &f.classes[size_t(k)], nullptr));
    voz::OpeningFigures o;
    EXPECT_TRUE(voz::ReadOpeningFigures(&o, nullptr));
    f.debit = o.debit;
    f.credit = o.credit;
    f.difference = o.difference;
    return f;
}

// Seventeen significant digits print a double so that two values differing only in the last bit
// print differently. A failed exact comparison then shows where the totals drifted.
std::string describe(const Figures& f)
{
    QStringList parts;
    for (int k = 1; k <= 8; ++k)
        parts << QString::number(f.classes[size_t(k)], 'g', 17);
    parts << QString::number(f.debit, 'g', 17) << QString::number(f.credit, 'g', 17) << QString::number(f.difference, 'g', 17);
    return parts.join(' ').toStdString();
}

// Yes to the code change's question, OK to everything else.
MsgResult yesToQuestions(const MsgRequest& r)
{
    // Any box that offers Yes, such as the Yes/No code-change question, is answered Yes; a box
    // without Yes is answered Ok.
    return r.parsed.buttons.contains(MsgResult::Yes) ? MsgResult::Yes : MsgResult::Ok;
}

// Each test gets a fresh SuiteTree. TearDown closes the grid before the screen that holds it, then
// clears the toolbar command and the session so the next test starts clean.
class Grid : public testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication must exist before any widget is made.
        guiApp();
        ASSERT_TRUE(m_suite.ok());
    }
    void TearDown() override
    {
        // m_grid is a QPointer, so it is null when the grid is already gone and close() is
        // skipped.
        if (m_grid)
            m_grid->close();
        if (m_screen) {
            m_screen->close();
            m_screen.reset();
        }
        voz::frmVOZ010D::setToolbarCommand({});
        voz::resetSession();
    }

    // The maintenance screen, then its "Grid".
    void open(const QStringList& chart)
    {
        openScreen(chart);
        openGrid();
    }
    void openScreen(const QStringList& chart)
    {
        ASSERT_TRUE(m_suite.makeCompany(chart));
        // The grid command is installed before the screen is built, so openGrid finds the "Grid"
        // action enabled.
        grid::InstallGridCommand();
        m_screen = std::make_unique<voz::frmVOZ010D>(QString());
        ASSERT_TRUE(m_screen->load(m_suite.program()));
        m_screen->show();
        // The offscreen platform has no window manager, so activation is set by hand and then
        // waited on. The 50 ms let the pending show and focus events run.
        QApplication::setActiveWindow(m_screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        QTest::qWait(50);
    }
    void openGrid()
    {
        auto* button = m_screen->findChild<QAction*>("Grid");
        ASSERT_TRUE(button && button->isEnabled());
        // By its key, as a user without a mouse opens it.
        QWidget* focus = QApplication::focusWidget();
        // Ctrl+G goes to whatever holds the focus, or to the screen itself when nothing does.
        QTest::keyClick(focus ? focus : m_screen.get(), Qt::Key_G, Qt::ControlModifier);
        // The grid is a child of the screen, found once it exists. The QPointer turns null once
        // the grid is destroyed.
        m_grid = m_screen->findChild<voz::frmVOZ010G*>();
        ASSERT_TRUE(m_grid);
        QApplication::setActiveWindow(m_grid);
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.data()));
        QTest::qWait(50);
    }

    GridModel* model() const { return m_grid->model(); }
    voz::GridView* view() const { return m_grid->grid(); }
    // Reads the live database through the session's connection. As the expectations show, columns
    // are joined by "|" and rows by ";", for example "1102|零用金".
    QString rows(const QString& select) { return rowsText(*voz::session().GlsDatabase, select); }
    // Stored codes of the rows the model holds, comma joined. For a large class these are only the
    // rows read so far.
    QString codes() const
    {
        QStringList c;
        for (int r = 0; r < model()->rowCount(); ++r)
            c << model()->storedText(r, GridModel::Code);
        return c.join(',');
    }
    // Uses the display role, so an amount comes back formatted, e.g. 1000 as "1,000.00", unlike
    // storedText.
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    QString currentCode() const { return model()->storedText(view()->currentIndex().row(), GridModel::Code); }
    QString label(const char* name) const { return m_grid->findChild<QLabel*>(name)->text(); }
    QString tab(int i) const { return m_grid->findChild<QTabBar*>("SSTab1")->tabText(i); }
    void modify() { QTest::mouseClick(m_grid->findChild<QPushButton*>("CmdStatus"), Qt::LeftButton); }

    // Fails the test if the code is not among the loaded rows. The 10 ms wait lets an editor that
    // opens on the new cell, such as the name editor, take the focus.
    void go(const QString& code, int column)
    {
        const int row = model()->rowOfCode(code);
        ASSERT_GE(row, 0) << qPrintable(code);
        view()->setCurrentIndex(model()->index(row, column));
        view()->setFocus();
        QTest::qWait(10);
    }
    // Types into the current cell as a user does and leaves with a key.
    void type(const QString& text, Qt::Key leave = Qt::Key_Return)
    {
        // If an editor already has the focus, its text is cleared. Otherwise F2 opens one on the
        // current cell, and the line edit of a combo box takes the keys when the editor is a list.
        QWidget* target = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(target)) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Delete);
        } else {
            QTest::keyClick(view(), Qt::Key_F2);
            target = QApplication::focusWidget();
            if (auto* line = qobject_cast<QLineEdit*>(target)) {
                line->selectAll();
                QTest::keyClick(line, Qt::Key_Delete);
            } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
                combo->lineEdit()->selectAll();
                QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
                target = combo->lineEdit();
            }
        }
        // A fatal failure here returns only from type(); the calling test goes on.
        ASSERT_TRUE(target && target != view()) << "no editor took the keys";
        typeText(target, text);
        // The leave key goes to whatever holds the focus after typing, which need not be the
        // widget typed into.
        QTest::keyClick(QApplication::focusWidget(), leave);
        QTest::qWait(30);
    }

    SuiteTree m_suite;
    std::unique_ptr<voz::frmVOZ010D> m_screen;
    // QPointer, because closing the grid can destroy it under the fixture.
    QPointer<voz::frmVOZ010G> m_grid;
};

TEST_F(Grid, OpensFromTheScreenOnTheFirstClassInQueryMode)
{
    open(kChart);
    EXPECT_FALSE(m_screen->isVisible()) << "the screen hides behind the grid";
    QStringList captions;
    for (int c = 0; c < model()->columnCount(); ++c)
        captions << model()->headerData(c, Qt::Horizontal).toString();
    // The captions are compared as the model gives them, padding spaces included.
    EXPECT_EQ(captions.join('|'), "科目代號|科目名稱|期初餘額|型        式|位        置|分類代碼");
    EXPECT_EQ(m_grid->findChild<QTabBar*>("SSTab1")->count(), 8);
    EXPECT_EQ(codes(), "1100,1102,1121");
    // A stored 1000 shows with a thousands separator and two decimals.
    EXPECT_EQ(cell(0, GridModel::Amount), "1,000.00");
    EXPECT_EQ(model()->data(model()->index(1, GridModel::Name), Qt::ToolTipRole).toString(), "零用金")
        << "a name elided in its column is read whole from its tooltip";
    // Only the name column gives a tooltip; an amount cell returns an invalid QVariant.
    EXPECT_FALSE(model()->data(model()->index(1, GridModel::Amount), Qt::ToolTipRole).isValid());
    // Class 1 totals 1,500.00: 1100 holds 1000, 1121 holds 500 and 1102 holds 0.
    EXPECT_EQ(tab(0), "資產：1,500.00");
    EXPECT_EQ(label("lblList2"), "差異金額：0.00");
    EXPECT_EQ(m_grid->findChild<QLineEdit*>("txtStatus")->text(), "目前狀態: 查 詢");
    // The keys of the tabs and the filter are told where they are.
    EXPECT_TRUE(m_grid->findChild<QTabBar*>("SSTab1")->tabToolTip(3).contains("Ctrl+PgDn"));
    EXPECT_TRUE(m_grid->findChild<QPushButton*>("CmdValue")->toolTip().contains("Alt+V"));

    // Query mode: keys change nothing, Insert adds nothing.
    go("1102", GridModel::Name);
    // In query mode these keys reach the view with no editor open, and the name stays as stored.
    QTest::keyClicks(view(), "xyz");
    QTest::keyClick(view(), Qt::Key_Return);
    go("1102", GridModel::Code);
    QTest::keyClick(view(), Qt::Key_Insert);
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 WHERE AcCode LIKE '1102*';"), "1102|零用金");

    // Tabs and the non-zero filter, both ways.
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(5);
    EXPECT_EQ(codes(), "5101");
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(0);
    auto* nonZero = m_grid->findChild<QPushButton*>("CmdValue");
    // The non-zero filter hides 1102, the one class-1 account whose amount is 0. A second click
    // shows it again.
    QTest::mouseClick(nonZero, Qt::LeftButton);
    EXPECT_EQ(codes(), "1100,1121");
    QTest::mouseClick(nonZero, Qt::LeftButton);
    EXPECT_EQ(codes(), "1100,1102,1121");
}

TEST_F(Grid, EnterCleansTheCellAndWalksOn)
{
    open(kChart);
    // One click on CmdStatus turns the grid from query to modify mode; a second click turns it
    // back.
    modify();
    EXPECT_EQ(m_grid->findChild<QLineEdit*>("txtStatus")->text(), "目前狀態: 修 改");
    // Each case pairs what is typed with what is stored. A position of x is stored as M and l as
    // L. A type of 2 is stored as 1, while 5 is kept. A classification of blanks is stored empty.
    struct Case {
        int column;
        const char* typed;
        const char* stored;
    } cases[] = {{GridModel::Position, "x", "M"}, {GridModel::Position, "l", "L"}, {GridModel::Position, "r", "R"},
                 {GridModel::Type, "2", "1"},     {GridModel::Type, "5", "5"},     {GridModel::Sort, "   ", ""}, {GridModel::Sort, "1121", "1121"}};
    for (const Case& c : cases) {
        go("1102", c.column);
        type(QString::fromUtf8(c.typed));
        // fieldOf gives the database field that the column edits, so the query reads exactly that
        // field.
        const QString field = GridModel::fieldOf(c.column);
        EXPECT_EQ(rows(QString("SELECT %1 FROM GLF010 WHERE AcCode = '1102';").arg(field)),
                  QString::fromUtf8(c.stored))
            << field.toStdString() << " typed " << c.typed;
    }
    // Enter in the last column goes to the first cell of the next row.
    go("1100", GridModel::Sort);
    // Sort is the last column, so Enter wraps to the code cell of the next row, 1102.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Code);
    EXPECT_EQ(currentCode(), "1102");
    // Enter elsewhere goes one cell right.
    go("1100", GridModel::Type);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Position);
}

TEST_F(Grid, AnAmountRetotalsAtOnceWithTheCursorKept)
{
    open(kChart);
    modify();
    go("1102", GridModel::Amount);
    // 1102 goes from 0 to 500. Class 1 becomes 1000+500+500 = 2,000, the debit 2,000 and the
    // difference 500 against the 1,500 credit.
    type("500");
    QTest::qWait(50);
    EXPECT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '1102';"), "500");
    EXPECT_EQ(tab(0), "資產：2,000.00");
    EXPECT_EQ(label("lblList0"), "借方金額：2,000.00");
    EXPECT_EQ(label("lblList2"), "差異金額：500.00");
    EXPECT_EQ(currentCode(), "1102");
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Amount);

    // Full-width forms from an input method read as half-width ones, as on the screen;
    // a bad amount, or one past the screen's bound, becomes 0 without a message.
    Answers messages(MsgResult::Ok);
    struct Case {
        const char* typed;
        const char* stored;
    };
    // The full-width minus, digits, comma and point read as -1234.5. abc, 1e400 (too large for a
    // double), nan and 1e16 all store 0. The last case stores 0, which brings class 1 back to
    // 1,500.
    for (const Case& c : {Case{"－１，２３４．５", "-1234.5"}, Case{"５００", "500"}, Case{"abc", "0"},
                          Case{"1e400", "0"}, Case{"nan", "0"}, Case{"５００", "500"}, Case{"1e16", "0"}}) {
        go("1102", GridModel::Amount);
        type(QString::fromUtf8(c.typed));
        QTest::qWait(50);
        EXPECT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '1102';"), c.stored) << c.typed;
    }
    EXPECT_EQ(messages.asked.size(), 0);
    EXPECT_EQ(tab(0), "資產：1,500.00");
}

TEST_F(Grid, AChangedCodeCarriesItsReferencesAndAnExistingCodeIsRefused)
{
    QStringList chart = kChart;
    // One voucher with a line on 1102 and a line on 1100, so the test can see whether a code
    // change carries its lines.
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1102', 10, 0);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '002', '1100', 0, 10);";
    open(chart);
    MsgResult answer = MsgResult::No;
    // `answer` is captured by reference. Setting it to Yes later changes the reply to the question
    // without a new Answers. Boxes without Yes get Ok.
    Answers answers([&](const MsgRequest& r) { return r.parsed.buttons.contains(MsgResult::Yes) ? answer : MsgResult::Ok; });
    QList<MsgRequest>& boxes = answers.asked;
    modify();
    go("1102", GridModel::Code);
    // 1100 already exists: one box, and neither the account nor its voucher line moves.
    type("1100");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "科目代號重覆！！！");
    EXPECT_EQ(rows("SELECT VouSEQ, AcCode FROM GLF030 ORDER BY VouSEQ;"), "001|1102;002|1100") << "nothing moved";
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 WHERE AcCode LIKE '110*' ORDER BY AcCode;"), "1100|現金;1102|零用金");

    // Asked first; No keeps the old code.
    go("1102", GridModel::Code);
    // The second box is the question, with No as its default. Answering No leaves 1102 and its
    // line where they were.
    type("1109");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, "是否確定要將會計科目：1102 改為 1109？");
    EXPECT_EQ(boxes[1].parsed.defaultButton, MsgResult::No);
    EXPECT_EQ(rows("SELECT VouSEQ, AcCode FROM GLF030 ORDER BY VouSEQ;"), "001|1102;002|1100") << "nothing moved";
    EXPECT_EQ(cell(model()->rowOfCode("1102"), GridModel::Code), "1102");

    answer = MsgResult::Yes;
    go("1102", GridModel::Code);
    type("1109");
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(rows("SELECT VouSEQ, AcCode FROM GLF030 ORDER BY VouSEQ;"), "001|1109;002|1100");
    EXPECT_EQ(rows("SELECT AcName FROM GLF010 WHERE AcCode = '1109';"), "零用金");
    // The wait lets the grid show the new code before its rows are read.
    QTest::qWait(30);
    EXPECT_EQ(codes(), "1100,1109,1121");
}

TEST_F(Grid, InsertAddsARowBelowThatCloseRemovesWhenUnnamed)
{
    // A ten-character code brings the chart to six accounts. The two rows inserted below make
    // eight, the count checked after the refused insert.
    open(kChart + QStringList{accountRow("1234567890", "十位代號", "12", 0)});
    Answers answers(MsgResult::Ok);
    QList<MsgRequest>& boxes = answers.asked;
    modify();
    go("1100", GridModel::Code);
    // Insert below 1100 adds "1100!" with an empty name, type 1, position R, side D and
    // classification 1111, and puts the cursor on its code.
    QTest::keyClick(view(), Qt::Key_Insert);
    EXPECT_EQ(rows("SELECT AcCode, AcName, AcType, AcRML, AcDC, AcSort FROM GLF010 WHERE AcCode = '1100!';"),
              "1100!||1|R|D|1111");
    EXPECT_EQ(currentCode(), "1100!");
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Code);
    // A second row below 1102, named this time.
    go("1102", GridModel::Code);
    QTest::keyClick(view(), Qt::Key_Insert);
    go("1102!", GridModel::Name);
    // A quote in the name is stored as typed.
    type("O'Brien 戶");
    EXPECT_EQ(rows("SELECT AcName FROM GLF010 WHERE AcCode = '1102!';"), "O'Brien 戶");

    // A code of ten characters has no room for the mark: the user is told.
    go("1234567890", GridModel::Code);
    // The code plus its "!" mark would be eleven characters: one box naming the code, and the
    // count stays at eight.
    QTest::keyClick(view(), Qt::Key_Insert);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("1234567890"));
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "8");

    // Closing removes the unnamed "1100!" and keeps the named "1102!"; the screen is shown again.
    m_grid->close();
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcCode FROM GLF010 WHERE AcCode LIKE '*!';"), "1102!");
    EXPECT_TRUE(m_screen->isVisible()) << "the screen comes back";
    EXPECT_TRUE(voz::session().ReturnForm.isEmpty() || voz::session().ReturnForm == "VOZ010G");
}

TEST_F(Grid, TheNameEditorTakesItsKeys)
{
    open(kChart);
    modify();
    go("1102", GridModel::Name);
    QTest::qWait(20);
    // In modify mode, moving onto a name cell gives the focus to the Text1 line edit, which holds
    // the cell's name.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "the name editor lies over the name cell";
    EXPECT_EQ(editor->objectName(), "Text1");
    EXPECT_EQ(editor->text(), "零用金");
    // Insert puts the caret at the start, so typing goes in front.
    QTest::keyClick(editor, Qt::Key_Insert);
    typeText(editor, "小");
    // Down writes "小零用金" and moves to the next row, 1121, in the same column.
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::qWait(20);
    EXPECT_EQ(rows("SELECT AcName FROM GLF010 WHERE AcCode = '1102';"), "小零用金");
    EXPECT_EQ(currentCode(), "1121") << "Down goes to the next row";
    // Right at the end of the text writes and moves right.
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    // end(false) moves the caret to the end without selecting, so Right at the end leaves the
    // cell.
    editor->end(false);
    typeText(editor, "乙");
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::qWait(20);
    EXPECT_EQ(rows("SELECT AcName FROM GLF010 WHERE AcCode = '1121';"), "應收票據乙");
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Amount);

    // The mode button writes an open name editor before it locks the grid.
    go("1100", GridModel::Name);
    QTest::qWait(20);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->end(false);
    typeText(editor, "丙");
    // The editor still holds unwritten text when the mode button is clicked. The name is written
    // first, then the grid returns to query mode and Text1 is gone.
    modify();
    QTest::qWait(20);
    EXPECT_EQ(rows("SELECT AcName FROM GLF010 WHERE AcCode = '1100';"), "現金丙");
    EXPECT_EQ(m_grid->findChild<QLineEdit*>("txtStatus")->text(), "目前狀態: 查 詢");
    EXPECT_FALSE(m_grid->findChild<QLineEdit*>("Text1"));
}

TEST_F(Grid, TheListsWriteTheItemCode)
{
    open(kChart);
    modify();
    go("1102", GridModel::Position);
    // Alt+Down opens the position list cboFile4, and index 2 stores L. activated is emitted by
    // hand because setCurrentIndex alone does not emit it.
    QTest::keyClick(view(), Qt::Key_Down, Qt::AltModifier);
    QTest::qWait(30);
    auto* list = m_grid->findChild<QComboBox*>("cboFile4");
    ASSERT_TRUE(list && list->isVisible());
    list->setCurrentIndex(2);
    emit list->activated(2);
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcRML FROM GLF010 WHERE AcCode = '1102';"), "L");

    go("1102", GridModel::Type);
    // F4 opens a list too, here the type list, where index 3 stores 5.
    QTest::keyClick(view(), Qt::Key_F4);
    QTest::qWait(30);
    list = m_grid->findChild<QComboBox*>("cboFile3");
    ASSERT_TRUE(list);
    list->setCurrentIndex(3);
    emit list->activated(3);
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcType FROM GLF010 WHERE AcCode = '1102';"), "5");

    // The classification picker writes the item's code.
    go("1102", GridModel::Sort);
    QTest::keyClick(view(), Qt::Key_F4);
    QTest::qWait(30);
    list = m_grid->findChild<QComboBox*>("dbcFile5");
    ASSERT_TRUE(list);
    // The item is found by its leading code, and the stored value is that code.
    const int item = list->findText("1121", Qt::MatchStartsWith);
    ASSERT_GE(item, 0);
    list->setCurrentIndex(item);
    emit list->activated(item);
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcSort FROM GLF010 WHERE AcCode = '1102';"), "1121");

    // In query mode the lists do not open.
    modify();
    go("1102", GridModel::Position);
    QTest::keyClick(view(), Qt::Key_F4);
    QTest::qWait(30);
    EXPECT_FALSE(m_grid->findChild<QComboBox*>("cboFile4"));
}

TEST_F(Grid, ColumnWidthsComeBackForTheUser)
{
    open(kChart);
    // The width set on the name column survives a close and reopen of the grid.
    view()->horizontalHeader()->resizeSection(GridModel::Name, 333);
    m_grid->close();
    QTest::qWait(30);
    openGrid();
    EXPECT_EQ(view()->columnWidth(GridModel::Name), 333);
}

// An edit typed on the maintenance screen is written before the grid opens, to
// its own row, so coming back cannot write it over what the grid changed.
TEST_F(Grid, AnEditOnTheScreenIsWrittenToItsRowBeforeTheGridOpens)
{
    openScreen(kChart);
    // Edit mode on the screen; txtFile1 holds the name of the current account, 1100.
    QTest::mouseClick(m_screen->findChild<QPushButton*>("CmdStatus"), Qt::LeftButton);
    auto* name = m_screen->findChild<QLineEdit*>("txtFile1");
    ASSERT_TRUE(name);
    ASSERT_EQ(name->text(), "現金");
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    typeText(name, "庫存現金");
    // Ctrl+G is sent from the name field while the new name is still only typed.
    QTest::keyClick(name, Qt::Key_G, Qt::ControlModifier);
    m_grid = m_screen->findChild<voz::frmVOZ010G*>();
    ASSERT_TRUE(m_grid) << "Ctrl+G opened no grid";
    QTest::qWait(50);
    // The new name is already in the table before the grid is used, and every other row is
    // unchanged.
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 ORDER BY AcCode;"),
              "1100|庫存現金;1102|零用金;1121|應收票據;2101|短期借款;5101|進貨");
    QApplication::setActiveWindow(m_grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.data()));
    QTest::qWait(50);
    modify();
    go("1100", GridModel::Amount);
    type("777");
    m_grid->close();
    QTest::qWait(50);
    // Data1 re-reads after the grid closes. The database then holds both the screen's name and the
    // grid's amount for 1100.
    m_screen->findChild<forms::DataControl*>("Data1")->refresh();
    EXPECT_EQ(rows("SELECT AcName, AcAMT FROM GLF010 WHERE AcCode = '1100';"), "庫存現金|777");
}

TEST_F(Grid, TheRangeDialogDeletesAndTheGridRefreshes)
{
    // Set before the grid opens, so any confirmation during the deletion is answered Yes.
    Answers answers(MsgResult::Yes);
    open(kChart);
    // The timer fires inside the modal range dialog's loop. The range is 11 to 11 with "零用" in the
    // third field, and only 1102 goes, so the count falls from 5 to 4.
    QTimer::singleShot(100, [] {
        auto* d = qobject_cast<dialogs::frmVOZ010X*>(QApplication::activeModalWidget());
        if (!d)
            return;
        d->txtList(0)->setText("11");
        d->txtList(1)->setText("11");
        d->txtList(2)->setText("零用");
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    });
    // By keys alone: the grid has the focus, Ctrl+R opens the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_EQ(codes(), "1100,1121");
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010;"), "4");
}

TEST_F(Grid, TheTotalsShowTheStoredFiguresAfterARangeDeleteAndAfterF5)
{
    open(kChart);
    Answers answers(yesToQuestions);
    QTimer::singleShot(100, [] {
        auto* d = qobject_cast<dialogs::frmVOZ010X*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // The range 1 to 1 removes every class-1 account, and the grid shows no rows.
        d->txtList(0)->setText("1");
        d->txtList(1)->setText("1");
        QTest::mouseClick(d->cmdOK(), Qt::LeftButton);
    });
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(50);
    ASSERT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE AcCode < '2';"), "0") << "the range went";
    EXPECT_EQ(codes(), "");
    EXPECT_EQ(tab(0), "資產：0.00");
    EXPECT_EQ(label("lblList0"), "借方金額：0.00");
    // Debit 1,500 and credit 1,500 before; taking away class 1's 1,500 of debit leaves debit 0, so
    // the difference is 0 − 1,500 = −1,500.
    EXPECT_EQ(label("lblList2"), "差異金額：-1,500.00");
    EXPECT_EQ(m_grid->findChild<QTabBar*>("SSTab1")->currentIndex(), 0) << "the grid stays on its class";

    // Changed by another station: F5 shows it, the cursor kept on its account.
    dao::DbError e;
    // A second connection to the company file writes as another workstation would.
    auto other = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(other && other->execute("UPDATE GLF010 SET AcAMT = 2000 WHERE AcCode = '2101';", dao::ExecOption::FailOnError, &e)
                && other->execute("UPDATE GLF010 SET AcAMT = 300 WHERE AcCode = '5101';", dao::ExecOption::FailOnError, &e))
        << e.text.toStdString();
    // The dialog's going took the activation (offscreen has no window manager to give it back).
    QApplication::setActiveWindow(m_grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.data()));
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(1);
    go("2101", GridModel::Name);
    // F5 re-reads. Tab 1 stays, and the cursor stays on 2101's name cell. The totals become credit
    // 2,000 and debit 300.
    QTest::keyClick(view(), Qt::Key_F5);
    QTest::qWait(30);
    EXPECT_EQ(cell(0, GridModel::Amount), "2,000.00");
    EXPECT_EQ(tab(1), "負債：2,000.00");
    EXPECT_EQ(tab(5), "成本：300.00");
    EXPECT_EQ(label("lblList0"), "借方金額：300.00");
    EXPECT_EQ(label("lblList1"), "貸方金額：2,000.00");
    EXPECT_EQ(m_grid->findChild<QTabBar*>("SSTab1")->currentIndex(), 1);
    EXPECT_EQ(currentCode(), "2101");
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Name);
}

TEST_F(Grid, AListOpensWithOneClickOnItsButton)
{
    open(kChart);
    const auto clickButton = [&](const QString& code, int column) {
        const QRect cellRect = view()->visualRect(model()->index(model()->rowOfCode(code), column));
        // Clicks the centre of the drop button that GridDelegate places inside the cell.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, voz::GridDelegate::dropButtonRect(cellRect).center());
        QTest::qWait(50);
    };
    // Query mode: no button, no list.
    clickButton("1102", GridModel::Position);
    EXPECT_FALSE(m_grid->findChild<QComboBox*>("cboFile4"));

    modify();
    go("1100", GridModel::Code);
    // The cursor starts on 1100, so the click on 1102's button also moves the current row there.
    clickButton("1102", GridModel::Position);
    auto* list = m_grid->findChild<QComboBox*>("cboFile4");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->view()->isVisible()) << "one click opened the list";
    EXPECT_EQ(currentCode(), "1102");
    // Chosen by keys in the open list.
    QTest::keyClick(list->view(), Qt::Key_End);
    QTest::keyClick(list->view(), Qt::Key_Return);
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcRML FROM GLF010 WHERE AcCode = '1102';"), "L");

    // A click elsewhere in a cell is a click, not the list.
    const QRect typeCell = view()->visualRect(model()->index(model()->rowOfCode("1121"), GridModel::Type));
    // Four pixels in from the cell's corner, away from its button, so no list opens.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, typeCell.topLeft() + QPoint(4, 4));
    QTest::qWait(30);
    EXPECT_FALSE(m_grid->findChild<QComboBox*>("cboFile3"));

    // The classification list is as wide as its items, the column much narrower.
    go("1102", GridModel::Sort);
    QTest::keyClick(view(), Qt::Key_F4);
    QTest::qWait(50);
    auto* sorts = m_grid->findChild<QComboBox*>("dbcFile5");
    ASSERT_TRUE(sorts && sorts->view()->isVisible());
    int widest = 0;
    // Measures each item with the popup's own font. The widest must exceed the column, and the
    // popup's viewport must be at least that wide.
    for (int i = 0; i < sorts->count(); ++i)
        widest = std::max(widest, sorts->view()->fontMetrics().horizontalAdvance(sorts->itemText(i)));
    EXPECT_GT(widest, view()->columnWidth(GridModel::Sort));
    EXPECT_GE(sorts->view()->viewport()->width(), widest);
    // Escape closes the list without choosing.
    QTest::keyClick(sorts->view(), Qt::Key_Escape);
}

TEST_F(Grid, AnotherStationsChangeIsToldOnceAndShownWithTheCursorKept)
{
    Answers answers(yesToQuestions);
    QList<MsgRequest>& boxes = answers.asked;
    open(kChart);
    modify();
    // The other workstation, with a connection of its own.
    dao::DbError e;
    // A separate connection stands for the other workstation.
    auto other = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(other) << e.text.toStdString();
    const auto run = [&](const QString& sql) {
        ASSERT_TRUE(other->execute(sql, dao::ExecOption::FailOnError, &e)) << e.text.toStdString();
    };

    // Renamed there: told so, and the grid goes on under the new code.
    run("UPDATE GLF010 SET AcCode = '1105' WHERE AcCode = '1102';");
    go("1102", GridModel::Name);
    type("我的零用金");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("其他工作站由 1102 改為 1105")) << boxes[0].text.toStdString();
    EXPECT_EQ(codes(), "1100,1105,1121");
    EXPECT_EQ(currentCode(), "1105");
    EXPECT_EQ(view()->currentIndex().column(), GridModel::Name);
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 WHERE AcCode LIKE '110*' ORDER BY AcCode;"), "1100|現金;1105|零用金");

    // Changed there: one message, the other station's values shown, nothing of this edit written.
    run("UPDATE GLF010 SET AcName = '別人的' WHERE AcCode = '1121';");
    go("1121", GridModel::Amount);
    type("999");
    ASSERT_EQ(boxes.size(), 2);
    // The box begins with 3197 and a carriage return, and speaks of the other workstation. The
    // database keeps the other workstation's name and the amount 500, and the grid shows them.
    EXPECT_TRUE(boxes[1].text.startsWith("3197\r")) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.contains("其他工作站")) << boxes[1].text.toStdString();
    EXPECT_EQ(rows("SELECT AcName, AcAMT FROM GLF010 WHERE AcCode = '1121';"), "別人的|500");
    EXPECT_EQ(cell(model()->rowOfCode("1121"), GridModel::Name), "別人的");
    EXPECT_EQ(currentCode(), "1121");
    EXPECT_EQ(tab(0), "資產：1,500.00");
    // Taken again, the edit is saved.
    go("1121", GridModel::Amount);
    type("999");
    // Typed again, the amount is saved without a further box.
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '1121';"), "999");

    // A code typed over one renamed there meanwhile: nothing moves, the grid follows the rename.
    run("UPDATE GLF010 SET AcCode = '1106' WHERE AcCode = '1105';");
    go("1105", GridModel::Code);
    type("1109");
    // Two boxes: the question, then the rename notice. removeAt drops the question, leaving three
    // boxes, so the deletion's single box brings the count back to four.
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[2].text, "是否確定要將會計科目：1105 改為 1109？");
    boxes.removeAt(2);
    EXPECT_TRUE(boxes[2].text.contains("由 1105 改為 1106")) << boxes[2].text.toStdString();
    EXPECT_EQ(codes(), "1100,1106,1121");
    EXPECT_EQ(currentCode(), "1106");

    // Deleted there: still told as deleted.
    run("DELETE FROM GLF010 WHERE AcCode = '1106';");
    // The cascade's wait message took the activation with it (offscreen has no window manager to give it back).
    QApplication::setActiveWindow(m_grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_grid.data()));
    go("1106", GridModel::Name);
    type("我的零用金");
    ASSERT_EQ(boxes.size(), 4);
    // The box for an account deleted elsewhere begins with 3167 and a carriage return, and the row
    // leaves the grid.
    EXPECT_TRUE(boxes[3].text.startsWith("3167\r")) << boxes[3].text.toStdString();
    EXPECT_TRUE(boxes[3].text.contains("刪除")) << boxes[3].text.toStdString();
    EXPECT_EQ(codes(), "1100,1121");
}

TEST_F(Grid, AnErrorOfTheKeyHandlerGoesToTheErrorReporterAndTheKeyStops)
{
    QStringList chart = kChart;
    // Each trigger makes the database refuse one write. refuseName refuses the name 壞. refuseLine
    // refuses any update of GLF030, so moving 1102's voucher line fails when the code changes.
    chart << "INSERT INTO GLF020 (VoucherNo, VouDate) VALUES ('V1', #2024/01/10#);"
          << "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('V1', '001', '1102', 10, 0);"
          << "CREATE TRIGGER refuseName BEFORE UPDATE OF AcName ON GLF010 WHEN NEW.AcName = '壞' "
             "BEGIN SELECT RAISE(ABORT, 'name refused'); END;"
          << "CREATE TRIGGER refuseLine BEFORE UPDATE ON GLF030 BEGIN SELECT RAISE(ABORT, 'line refused'); END;";
    open(chart);
    Answers answers(yesToQuestions);
    QList<MsgRequest>& boxes = answers.asked;
    modify();
    struct Case {
        int column;
        const char* typed;
        const char* error;
    } cases[] = {{GridModel::Name, "壞", "name refused"}, {GridModel::Code, "1109", "line refused"}};
    for (const Case& c : cases) {
        boxes.clear();
        go("1102", c.column);
        type(QString::fromUtf8(c.typed));
        // The code case asks its question first; that box is dropped so only the error report is
        // counted.
        boxes.removeIf([](const MsgRequest& r) { return r.text.startsWith("是否確定要將會計科目："); });
        ASSERT_EQ(boxes.size(), 1) << c.typed;
        const QString& text = boxes[0].text;
        // The report names the form, the key handler's event and the database's own message.
        EXPECT_TRUE(text.contains("畫面代號：frmVOZ010G")) << text.toStdString();
        EXPECT_TRUE(text.contains("事件名稱：DBGrid1_KeyDown")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.error)) << text.toStdString();
        // The key stopped at the error, so the cursor stays on the same row and column.
        EXPECT_EQ(currentCode(), "1102") << "the key went no further";
        EXPECT_EQ(view()->currentIndex().column(), c.column) << c.typed;
    }
    // Neither refused write left a change in either table.
    EXPECT_EQ(rows("SELECT AcCode, AcName FROM GLF010 WHERE AcCode LIKE '110*' ORDER BY AcCode;"), "1100|現金;1102|零用金");
    EXPECT_EQ(rows("SELECT AcCode FROM GLF030;"), "1102");
}

// Keys as a user types them, one at a time to whatever has the focus, with no
// help from the test: from a start cell, the rows stored and where the cursor
// ends. "{Name}" is a key, "{Ctrl+Name}" and "{Alt+Name}" with their modifier;
// everything else is typed. Questions are answered Yes.
TEST_F(Grid, KeyPaths)
{
    // Fifty-five characters; the name field keeps the first fifty.
    const QString longName = QString("abcdefghij").repeated(5) + "klmno";
    struct Case {
        const char* name;
        const char* startCode;
        int startColumn;
        QString keys;
        const char* select;
        const char* stored;
        const char* endCode;
        int endColumn;
        // When set, the non-zero filter is clicked on before the cursor is placed.
        bool nonZero = false;
    };
    // In the first case, 1100 is typed over as 1101 and Down moves on. 1102 is then typed over as
    // 1103, and the last Down ends on 1121's code.
    const Case cases[] = {
        // A changed code lets the cursor go where the key sends it, not stay to be renamed again.
        {"code then Down renames one account each", "1100", GridModel::Code, "1101{Down}1103{Down}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1101|現金;1103|零用金;1121|應收票據",
         "1121", GridModel::Code},
        {"inserted row: code, Enter, then its name", "1100", GridModel::Code, "{Insert}1101{Enter}小額{Enter}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode < '1102' ORDER BY AcCode;", "1100|現金;1101|小額", "1101",
         GridModel::Amount},
        // Amounts typed down or up the column land on one account each.
        {"amounts down the column", "1100", GridModel::Amount, "24001{Down}50001{Down}12351{Down}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1100|24001;1102|50001;1121|12351",
         "1121", GridModel::Amount},
        {"amounts up the column", "1121", GridModel::Amount, "7{Up}8{Up}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1100|1000;1102|8;1121|7", "1100",
         GridModel::Amount},
        {"Enter on an amount stays on it", "1102", GridModel::Amount, "500{Enter}",
         "SELECT AcAMT FROM GLF010 WHERE AcCode = '1102';", "500", "1102", GridModel::Amount},
        // List cells replace their value when typed into, and arrows leave them.
        {"type replaced, Down to the next row", "1100", GridModel::Type, "5{Down}3{Enter}",
         "SELECT AcCode, AcType FROM GLF010 WHERE AcCode < '1121' ORDER BY AcCode;", "1100|5;1102|3", "1102",
         GridModel::Position},
        {"position replaced, x is M, l is L", "1100", GridModel::Position, "r{Enter}{Left}x{Down}l{Enter}",
         "SELECT AcCode, AcRML FROM GLF010 WHERE AcCode < '1121' ORDER BY AcCode;", "1100|M;1102|L", "1102",
         GridModel::Sort},
        {"classification replaced", "1100", GridModel::Sort, "41{Enter}", "SELECT AcSort FROM GLF010 WHERE AcCode = '1100';",
         "41", "1102", GridModel::Code},
        // The editors hold what the fields hold.
        {"code cut at 10 characters", "1102", GridModel::Code, "12345678901{Enter}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcName = '零用金';", "1234567890|零用金", "1234567890",
         GridModel::Name},
        {"name cut at 50 characters", "1100", GridModel::Name, longName + "{Enter}",
         "SELECT AcName FROM GLF010 WHERE AcCode = '1100';", "abcdefghij" "abcdefghij" "abcdefghij" "abcdefghij" "abcdefghij",
         "1100", GridModel::Amount},
        // A name entered wholly selected is passed by Right and Left.
        {"Right, Right from the code to the amount", "1100", GridModel::Code, "{Right}{Right}500{Enter}",
         "SELECT AcName, AcAMT FROM GLF010 WHERE AcCode = '1100';", "現金|500", "1100", GridModel::Amount},
        {"Left, Left from the amount to the code", "1100", GridModel::Amount, "{Left}{Left}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode = '1100';", "1100|現金", "1100", GridModel::Code},
        // With the non-zero filter an amount set to 0 leaves; its neighbour takes the cursor.
        {"amount to 0 under the filter", "1100", GridModel::Amount, "0{Enter}300{Enter}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode IN ('1100', '1121') ORDER BY AcCode;", "1100|0;1121|300", "1121",
         GridModel::Amount, true},
        {"amount to 0 under the filter, then Up", "1121", GridModel::Amount, "0{Enter}{Up}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode = '1121';", "1121|0", "1100", GridModel::Amount, true},
        // The class tabs and the filter by keys; a name being typed is written first.
        {"tabs by keys write the open name", "1100", GridModel::Name, "乙{Ctrl+PgDown}",
         "SELECT AcName FROM GLF010 WHERE AcCode = '1100';", "乙", "2101", GridModel::Code},
        {"tabs round the ends", "1100", GridModel::Code, "{Ctrl+PgUp}{Ctrl+PgUp}{Ctrl+PgUp}", "SELECT Count(*) FROM GLF010;",
         "5", "5101", GridModel::Code},
        {"filter by its key", "1100", GridModel::Code, "{Ctrl+PgDown}{Ctrl+PgUp}{Alt+V}{Down}", "SELECT Count(*) FROM GLF010;",
         "5", "1121", GridModel::Code},
    };
    // Key names as written in the cases. Enter sends Key_Return, and V is only used with Alt.
    const QMap<QString, Qt::Key> named = {{"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},
                                          {"Right", Qt::Key_Right},   {"Enter", Qt::Key_Return},  {"Insert", Qt::Key_Insert},
                                          {"PgDown", Qt::Key_PageDown}, {"PgUp", Qt::Key_PageUp}, {"V", Qt::Key_V}};
    Answers answers(yesToQuestions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers.asked.clear();
        // The company file is removed, so open() makes the company again from kChart for each
        // case.
        QFile::remove(m_suite.companyFolder() + "/GLS.MDB");
        open(kChart);
        modify();
        if (c.nonZero)
            QTest::mouseClick(m_grid->findChild<QPushButton*>("CmdValue"), Qt::LeftButton);
        go(c.startCode, c.startColumn);
        QTest::qWait(30);
        // Gives the grid the activation back when nothing holds the focus. It falls back to the
        // view so a key is never sent to null.
        const auto target = [&] {
            // The cascade's wait message takes the activation with it; offscreen
            // has no window manager to give it back (the desktop tests see that it comes back).
            if (!QApplication::focusWidget()) {
                QApplication::setActiveWindow(m_grid);
                EXPECT_TRUE(QTest::qWaitForWindowActive(m_grid.data()));
            }
            QWidget* w = QApplication::focusWidget();
            EXPECT_TRUE(w) << "no widget has the focus";
            return w ? w : view();
        };
        // "{Ctrl+PgDown}" gives Control and "PgDown". For "{Down}", indexOf('+') is -1, so mid(0)
        // keeps "Down" whole.
        for (qsizetype i = 0; i < c.keys.size();) {
            if (c.keys[i] == '{') {
                const qsizetype end = c.keys.indexOf('}', i);
                QString key = c.keys.mid(i + 1, end - i - 1);
                i = end + 1;
                Qt::KeyboardModifiers mods;
                if (key.startsWith("Ctrl+"))
                    mods = Qt::ControlModifier;
                else if (key.startsWith("Alt+"))
                    mods = Qt::AltModifier;
                key = key.mid(key.indexOf('+') + 1);
                ASSERT_TRUE(named.contains(key)) << key.toStdString();
                QTest::keyClick(target(), named[key], mods);
                // A button's mnemonic clicks it 100 ms later.
                if (mods == Qt::AltModifier)
                    QTest::qWait(200);
            } else if (c.keys[i].unicode() < 128) {
                QTest::keyClick(target(), c.keys[i].toLatin1());
                ++i;
            } else {
                typeText(target(), c.keys.mid(i, 1));
                ++i;
            }
            QTest::qWait(20);
        }
        QTest::qWait(50);
        EXPECT_EQ(rows(c.select), QString::fromUtf8(c.stored));
        EXPECT_EQ(currentCode(), c.endCode);
        EXPECT_EQ(view()->currentIndex().column(), c.endColumn);
        // Only the code-change question may appear; any other box fails the case.
        for (const MsgRequest& r : answers.asked)
            EXPECT_TRUE(r.text.startsWith("是否確定要將會計科目：")) << "unexpected message: " << r.text.toStdString();
        answers.asked.clear();
        // Closed and reset by hand, so the next case's open() starts from a new screen and
        // session.
        m_grid->close();
        m_screen->close();
        m_screen.reset();
        voz::resetSession();
    }
}

TEST(GridModelTest, PassesTheModelChecks)
{
    guiApp();
    SuiteTree suite;
    ASSERT_TRUE(suite.ok());
    ASSERT_TRUE(suite.makeCompany(kChart));
    voz::frmVOZ010D screen{QString()};
    ASSERT_TRUE(screen.load(suite.program()));
    {
        // The grid is built on the screen without being shown. The tester, in fatal mode, stops
        // the test on any inconsistent model change. Tab 1 holds only 2101, at row 0, and an
        // unknown code gives -1.
        voz::frmVOZ010G grid(&screen);
        ASSERT_TRUE(grid.load());
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        grid.findChild<QTabBar*>("SSTab1")->setCurrentIndex(1);
        EXPECT_EQ(grid.model()->rowCount(), 1);
        EXPECT_EQ(grid.model()->rowOfCode("2101"), 0);
        EXPECT_EQ(grid.model()->rowOfCode("9999"), -1);
    }
    voz::resetSession();
}

}  // namespace

namespace {

// Each write on the screen and in the grid leaves the totals as a read of the
// whole chart gives them, to the last bit: amounts of tenths that sum
// differently in another order would show any drift. Writes whose difference
// is known are followed without reading the chart; the others, and what
// another station wrote, are read whole.
TEST_F(Grid, KeptTotalsEqualARescanAfterEveryWrite)
{
    QStringList chart = kChart;
    // Tenths such as 0.1, -0.7, 0.3 and 0.2 have no exact binary form. Sums taken in another order
    // can differ in the last bit, which the exact comparison catches.
    chart << accountRow("1103", "零頭", "1111", 0.1) << accountRow("2102", "應付", "2101", -0.7)
          << accountRow("6101", "薪資", "61", 0.3) << accountRow("9101", "所得稅", "91", 0.2);
    openScreen(chart);
    Answers answers(yesToQuestions);
    QTest::mouseClick(m_screen->findChild<QPushButton*>("CmdStatus"), Qt::LeftButton);
    // Casts the screen's field to a QLineEdit, as typeField treats each field.
    const auto field = [&](int i) { return static_cast<QLineEdit*>(m_screen->txtFile(i)); };
    const auto typeField = [&](int i, const QString& text) {
        QLineEdit* box = field(i);
        // The keys the last field's leave sent on go first.
        QTest::qWait(30);
        // processEvents lets the focus change take effect before it is checked.
        box->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus()) << "field " << i;
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        typeText(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::qWait(20);
    };
    // Moves the screen's record to the account with that code, and fails if it is not found.
    const auto onScreen = [&](const QString& code) { ASSERT_TRUE(voz::SeekRecord(m_screen->data1(), "AcCode", code)); };
    // Formats with the session's amount format, the same text the labels show.
    const auto amount = [](double v) { return voz::FormatNumber(v, voz::session().AmountFormat); };

    struct Step {
        const char* what;
        std::function<void()> write;
        bool followed;   // by its difference, without reading the chart
    };
    // Only followed steps must leave ChartTotalReads unchanged. Deleting an account and moving a
    // code to another class are read whole.
    const Step screenSteps[] = {
        {"screen: amount changed", [&] { typeField(5, "1000.1"); }, true},
        {"screen: amount emptied", [&] { onScreen("1103"); typeField(5, ""); }, true},
        {"screen: account added",
         [&] {
             QTest::mouseClick(m_screen->findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
             typeField(0, "1104");
             typeField(1, "新科目");
             typeField(5, "0.7");
             QTest::mouseClick(m_screen->findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
             QTest::qWait(20);
             QTest::mouseClick(m_screen->findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
             QTest::qWait(20);
             ASSERT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '1104';"), "0.7");
         },
         true},
        {"screen: account deleted",
         [&] {
             onScreen("1102");
             QTest::mouseClick(m_screen->findChild<QPushButton*>("cmdDelete"), Qt::LeftButton);
             QTest::qWait(20);
             ASSERT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE AcCode = '1102';"), "0");
         },
         false},
        {"screen: code moved to another class",
         [&] {
             onScreen("6101");
             typeField(0, "5102");
             ASSERT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '5102';"), "0.3");
         },
         false},
    };
    // Takes the read count, writes, then takes the kept totals. For a followed step it checks that
    // no whole read happened and that the difference label matches. It then forgets the kept
    // totals so the next call reads the whole chart, and compares the two exactly.
    const auto check = [&](const Step& step, QWidget* form) {
        const quint64 reads = voz::ChartTotalReads();
        step.write();
        // A fatal failure inside the write returns only from that lambda, so the check stops here
        // instead of comparing.
        if (HasFatalFailure())
            return;
        const Figures kept = totals();
        if (step.followed)
            EXPECT_EQ(voz::ChartTotalReads(), reads) << step.what << ": the chart was read whole";
        if (form && step.followed)
            EXPECT_EQ(form->findChild<QLabel*>("lblList2")->text(), "差異金額：" + amount(kept.difference)) << step.what;
        voz::ForgetKeptTotals();
        const Figures read = totals();
        EXPECT_EQ(kept, read) << step.what << "\n kept " << describe(kept) << "\n read " << describe(read);
    };
    // Later steps rely on earlier ones, for example 1104 added on the screen and then used in the
    // grid, so the loop stops at the first fatal failure.
    for (const Step& step : screenSteps) {
        check(step, m_screen.get());
        if (HasFatalFailure())
            return;
    }

    // The cascade's wait message took the activation with it (offscreen has no window manager to give it back).
    QApplication::setActiveWindow(m_screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    openGrid();
    modify();
    dao::DbError e;
    auto other = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
    ASSERT_TRUE(other) << e.text.toStdString();
    const Step gridSteps[] = {
        {"grid: amount changed", [&] { go("1121", GridModel::Amount); type("500.2"); QTest::qWait(30); }, true},
        {"grid: amount emptied", [&] { go("1104", GridModel::Amount); type(""); QTest::qWait(30); }, true},
        {"grid: name changed", [&] { go("1100", GridModel::Name); type("庫存現金"); }, true},
        {"grid: account inserted below", [&] { go("1100", GridModel::Code); QTest::keyClick(view(), Qt::Key_Insert); }, true},
        {"grid: amount after another station's",
         [&] {
             // The other station's write is not followed, which makes this step a whole read. The
             // credit label then shows its 0.4.
             ASSERT_TRUE(other->execute("UPDATE GLF010 SET AcAMT = 0.4 WHERE AcCode = '2101';", dao::ExecOption::FailOnError, &e));
             go("1100", GridModel::Amount);
             type("0.1");
             QTest::qWait(30);
             EXPECT_EQ(label("lblList1"), "貸方金額：" + amount(0.4)) << "what the other station wrote is in";
         },
         false},
    };
    for (const Step& step : gridSteps) {
        check(step, m_grid);
        if (HasFatalFailure())
            return;
    }
}

// A class larger than the grid's first read opens with its first rows; the
// rest come as the view scrolls to them, or as the grid looks for an account
// among them, with the cursor kept.
TEST_F(Grid, ALargeClassOpensWithItsFirstRowsAndReadsOnAsItScrolls)
{
    openScreen(kChart);
    {
        dao::DbError e;
        auto db = dao::Database::openFile(m_suite.companyFolder() + "/GLS.MDB", &e);
        ASSERT_TRUE(db && db->beginTrans(&e)) << e.text.toStdString();
        // 700 accounts, from 1130000 to 1130699, with classification 1121 and amounts 0 to 699,
        // committed in one transaction. Class 1 then holds 703 rows.
        for (int i = 0; i < 700; ++i)
            ASSERT_TRUE(db->execute(accountRow(QString("113%1").arg(i, 4, 10, QChar('0')), "帳", "1121", i), dao::ExecOption::FailOnError, &e));
        ASSERT_TRUE(db->commitTrans(&e)) << e.text.toStdString();
    }
    openGrid();
    const int all = 703;
    ASSERT_GT(model()->rowCount(), 0);
    // Opening read only part of the class, and the first row is 1100.
    EXPECT_LT(model()->rowCount(), all) << "the whole class was read to open it";
    EXPECT_EQ(model()->storedText(0, GridModel::Code), "1100");
    {
        // The tester fetches more itself, and checks the rows added.
        QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Looking for an account further on reads on to it.
        EXPECT_EQ(model()->storedText(model()->rowReaching("1130600"), GridModel::Code), "1130600");
        EXPECT_EQ(model()->rowReaching("1139999"), -1);
        EXPECT_EQ(model()->rowCount(), all);
        // The tab changes while the tester is still attached, so the reset of the rows is checked
        // too.
        m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(1);
        QTest::qWait(10);
    }

    // A fresh class read starts small again; scrolling down reads the rest, the cursor where it was.
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(0);
    ASSERT_LT(model()->rowCount(), all);
    modify();
    go("1130010", GridModel::Amount);
    // At most 20 scrolls, each stopping once canFetchMore reports nothing left.
    for (int i = 0; i < 20 && model()->canFetchMore({}); ++i) {
        view()->scrollToBottom();
        QTest::qWait(10);
    }
    EXPECT_EQ(model()->rowCount(), all);
    EXPECT_EQ(codes().split(',').last(), "1130699");
    EXPECT_EQ(currentCode(), "1130010");

    // An amount far down: written, totalled, the cursor kept, no rows lost.
    go("1130650", GridModel::Amount);
    type("1");
    QTest::qWait(30);
    EXPECT_EQ(rows("SELECT AcAMT FROM GLF010 WHERE AcCode = '1130650';"), "1");
    EXPECT_EQ(currentCode(), "1130650");
    EXPECT_EQ(model()->rowCount(), all);

    // Ctrl+End on a fresh read lands on the class's last account, not the last one read.
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(1);
    m_grid->findChild<QTabBar*>("SSTab1")->setCurrentIndex(0);
    ASSERT_LT(model()->rowCount(), all);
    // From a fresh, partial read, Ctrl+End reads the whole class and lands on its last account.
    QTest::keyClick(view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(currentCode(), "1130699");
    EXPECT_EQ(model()->rowCount(), all);
}

}  // namespace
