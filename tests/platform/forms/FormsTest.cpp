// The data-bound controls over a real database, on the offscreen platform.

#include "Engines.h"
#include "SuiteTree.h"
#include "dao/KeyChange.h"
#include "dao/RowStore.h"
#include "forms/BoundTextBox.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"
#include "forms/RecordsetTableModel.h"

#include <QAbstractItemModelTester>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// AppFirst is the first base listed, so the language constructs it before testing::Test and before
// every member below, the widgets among them.
class Forms : private AppFirst, public testing::Test {
protected:
    void SetUp() override
    {
        guiApp();
        // Each test gets its own SQLite file inside m_dir; since m_dir is declared before m_db,
        // the database is destroyed first and the directory is removed last.
        m_db = makeDatabase(Engine::SQLite, "GLS", m_dir);
        ASSERT_TRUE(m_db);
        // Three rows, 1101 to 1103, with amounts 10, 20 and 30; the tests rely on these codes and
        // amounts as the first, second and last rows.
        for (const char* s : {"INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1101', '現金', 10);",
                              "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1102', '零用金', 20);",
                              "INSERT INTO GLF010 (AcCode, AcName, AcAMT) VALUES ('1103', '銀行存款', 30);"})
            ASSERT_TRUE(m_db->execute(s, dao::ExecOption::FailOnError));
        m_data.setDatabase(m_db.get());
        // The ORDER BY fixes the row order, so a refresh lands on 1101 and moveNext goes to 1102.
        m_data.setRecordSource("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;");
        m_code.setDataField("AcCode");
        m_name.setDataField("AcName");
        m_amount.setDataField("AcAMT");
        // The data field is set before bind, so each box shows its named column of the current row
        // from the first refresh on.
        for (auto* f : {&m_code, &m_name, &m_amount})
            m_data.bind(f);
    }
    QTemporaryDir m_dir;
    std::unique_ptr<dao::Database> m_db;
    forms::DataControl m_data;
    forms::BoundTextBox m_code, m_name, m_amount;
};

TEST_F(Forms, FieldsFollowTheRowAndEditsAreWrittenBeforeItChanges)
{
    ASSERT_TRUE(m_data.refresh());
    EXPECT_EQ(m_code.text(), "1101");
    EXPECT_EQ(m_amount.text(), "10");
    // Filling the boxes from a loaded row does not count as a change; only the setText on the next
    // line marks the name as changed.
    EXPECT_FALSE(m_name.dataChanged()) << "loading a row is not an edit";
    m_name.setText("庫存現金");
    EXPECT_TRUE(m_name.dataChanged());
    QList<forms::ValidateAction> actions;
    // This handler only records the action and leaves the cancel flag alone, so the move goes
    // ahead.
    QObject::connect(&m_data, &forms::DataControl::validate, [&](forms::ValidateAction a, bool*) { actions << a; });
    // moveNext raises validate once, with MoveNext, and writes the pending name to row 1101 before
    // it leaves that row, as the query below shows.
    ASSERT_TRUE(m_data.moveNext());
    EXPECT_EQ(actions, QList<forms::ValidateAction>{forms::ValidateAction::MoveNext});
    EXPECT_EQ(m_code.text(), "1102");
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1101';"), "庫存現金");

    // A refresh writes a pending edit first, then reads afresh.
    m_amount.setText("1,234.5");
    // The refresh writes 1102's amount and then reads afresh from the first row, so the boxes show
    // 1101 again; the typed "1,234.5" is stored as 1234.5, without the group separator.
    ASSERT_TRUE(m_data.refresh());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1102';"), "1234.5");
    EXPECT_EQ(m_code.text(), "1101");

    // A validation that cancels keeps the row.
    QObject::connect(&m_data, &forms::DataControl::validate, [](forms::ValidateAction, bool* cancel) { *cancel = true; });
    // Both handlers run, and the second sets cancel, so moveLast returns false and the boxes stay
    // on 1101.
    EXPECT_FALSE(m_data.moveLast());
    EXPECT_EQ(m_code.text(), "1101");
}

TEST_F(Forms, AddNewWritesTheRowAndFailuresCarryTheirNumber)
{
    ASSERT_TRUE(m_data.refresh());
    QList<int> errors;
    // Error numbers are collected and suppressed, which lets the test see whether the control
    // reports an update through this signal at all.
    QObject::connect(&m_data, &forms::DataControl::error, [&](int n, const QString&, bool* suppress) {
        errors << n;
        *suppress = true;
    });
    ASSERT_TRUE(m_data.addNew());
    EXPECT_TRUE(m_data.adding());
    // 1101 already exists, so writing the new row breaks the key.
    m_code.setText("1101");
    m_name.setText("重複");
    // An update the test calls itself fails with DuplicateKey in lastError and does not raise the
    // error signal, as the next lines check.
    EXPECT_FALSE(m_data.update());
    EXPECT_EQ(m_data.lastError().number, dao::err::DuplicateKey);
    EXPECT_TRUE(errors.isEmpty()) << "an update the program asks for is reported by the program, not twice";
    EXPECT_TRUE(m_data.adding()) << "the new row stays for correction";
    // The same pending new row, now with a free code, is written with the name typed earlier.
    m_code.setText("1104");
    ASSERT_TRUE(m_data.update());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1104';"), "重複");
}

TEST_F(Forms, NumberColumnsTakeNumbersOnly)
{
    ASSERT_TRUE(m_data.refresh());
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Text that is not a finite number, including "1e999", which overflows, is stored as 0; the
    // group comma is dropped and the minus sign kept.
    const Case cases[] = {{"12a", "0"}, {"inf", "0"}, {"nan", "0"}, {"1e999", "0"}, {"-1,234.5", "-1234.5"}, {"7", "7"}};
    for (const Case& c : cases) {
        m_amount.setText(c.typed);
        // Each refresh writes the typed amount to 1101 and comes back to 1101, so the next case
        // edits the same row again.
        ASSERT_TRUE(m_data.refresh()) << c.typed;
        EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1101';"), c.stored) << c.typed;
    }
}

TEST_F(Forms, ARefusedWriteIsToldOnceThenDroppedForTheStoredRow)
{
    ASSERT_TRUE(m_data.refresh());
    QList<int> errors;
    QString shown;
    QObject::connect(&m_data, &forms::DataControl::error, [&](int n, const QString& text, bool* suppress) {
        errors << n;
        shown = text;
        *suppress = true;
    });
    m_name.setText("我的");
    // Another workstation changes the row after it was read.
    ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET AcName = '別人的' WHERE AcCode = '1101';", dao::ExecOption::FailOnError));
    // The move is refused, the error signal fires once with WriteConflict and text naming other
    // workstations, and the control then shows the row as stored, with no pending edit.
    EXPECT_FALSE(m_data.moveNext());
    EXPECT_EQ(errors, QList<int>{dao::err::WriteConflict});
    EXPECT_TRUE(shown.contains("其他工作站")) << shown.toStdString();
    EXPECT_EQ(m_code.text(), "1101");
    EXPECT_EQ(m_name.text(), "別人的") << "the row as the database holds it";
    EXPECT_FALSE(m_name.dataChanged());
    // Nothing is sent again: moves, refresh and adding go on.
    EXPECT_TRUE(m_data.moveNext());
    EXPECT_EQ(m_code.text(), "1102");
    EXPECT_TRUE(m_data.refresh());
    EXPECT_EQ(errors.size(), 1);

    // An update the program asks for keeps the edit for the program to decide.
    m_name.setText("我的");
    ASSERT_TRUE(m_db->execute("UPDATE GLF010 SET AcName = '又改了' WHERE AcCode = '1101';", dao::ExecOption::FailOnError));
    // When the test calls update() itself, the conflict is only in lastError, the error count
    // stays 1, and the edit stays pending until reloadCurrent replaces it with the stored value.
    EXPECT_FALSE(m_data.update());
    EXPECT_EQ(m_data.lastError().number, dao::err::WriteConflict);
    EXPECT_EQ(errors.size(), 1);
    m_data.reloadCurrent();
    EXPECT_EQ(m_name.text(), "又改了");
    EXPECT_TRUE(m_data.refresh());
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(Forms, ALongNameIsShownFromItsBeginningUnlessTheUserIsTyping)
{
    const QString longName = QStringLiteral("透過其他綜合損益按公允價值衡量之權益工具投資未實現評價損益—採用權益法認列之關聯企業");
    // Every row gets the same long name, so whichever row a case lands on shows it.
    ASSERT_TRUE(m_db->execute(QStringLiteral("UPDATE GLF010 SET AcName = '%1';").arg(longName), dao::ExecOption::FailOnError));
    // A screen too narrow for the name, with a field to be in besides it.
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* name = new forms::BoundTextBox(&screen);
    auto* other = new QLineEdit(&screen);
    name->setDataField("AcName");
    // 120 pixels is too narrow for the name, so only part of it can be in view.
    name->setFixedWidth(120);
    layout->addWidget(name);
    layout->addWidget(other);
    // A second box on the same AcName field; the control keeps it in step with the current row
    // alongside the fixture's boxes.
    m_data.bind(name);
    screen.show();
    QApplication::setActiveWindow(&screen);
    // The window must be active for setFocus and the key clicks below to reach the box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));

    struct Case {
        const char* name;
        bool inTheField;
        std::function<void()> act;
        int caret;  // where the caret ends: 0 shows the beginning
    };
    const Case cases[] = {
        {"rowShown", false, [&] { ASSERT_TRUE(m_data.refresh()); }, 0},
        {"nextRowWhileInTheField", true, [&] { ASSERT_TRUE(m_data.moveNext()); }, 0},
        {"textPutInByTheProgram", false, [&] { name->setText(longName + "甲"); }, 0},
        {"typedByTheUser", true, [&] { QTest::keyClick(name, Qt::Key_End); QTest::keyClick(name, Qt::Key_A); },
         int(longName.size()) + 2},
    };
    for (const Case& c : cases) {
        (c.inTheField ? static_cast<QWidget*>(name) : other)->setFocus();
        // Lets the focus change take effect before hasFocus is checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(name->hasFocus(), c.inTheField) << c.name;
        c.act();
        EXPECT_TRUE(name->text().startsWith(longName)) << c.name;
        EXPECT_EQ(name->cursorPosition(), c.caret) << c.name;
        if (c.caret == 0) {
            // A caret rectangle in the left quarter means the start of the text is scrolled into
            // view, not only that the caret is at 0.
            EXPECT_LT(name->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), name->width() / 4)
                << c.name << ": the beginning is in view";
        }
    }
    name->setFocus();
    // Drops the pending edits the cases made, the typed text among them.
    m_data.cancelUpdate();
}

TEST_F(Forms, DataComboShowsTheListColumnAndClearsOnUnknownText)
{
    forms::DataControl list;
    list.setDatabase(m_db.get());
    // The display column pads the code with spaces to 11 characters and then adds the name: "1102"
    // plus seven spaces, then 零用金.
    list.setRecordSource("SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, GLF010.AcCode FROM GLF010 "
                         "ORDER BY GLF010.AcCode;");
    forms::DataCombo combo;
    combo.setRowSource(&list);
    ASSERT_TRUE(list.refresh());
    // One item per row of the list source, in code order, so index 1 is 1102.
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), "1102       零用金");
    combo.setText("1102       零用金");
    EXPECT_EQ(combo.text(), "1102       零用金");
    // Text that matches no item leaves the combo empty.
    combo.setText("9999");
    EXPECT_EQ(combo.text(), "");
}

TEST_F(Forms, TableModelIsAConsistentModelAndWritesThrough)
{
    ASSERT_TRUE(m_data.refresh());
    forms::RecordsetTableModel model(&m_data, {"AcCode", "AcName", "AcAMT"}, {"科目代號", "科目名稱", "期初餘額"});
    // The tester checks the model's consistency on every change for the rest of the test and stops
    // it at the first failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "科目名稱");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "銀行存款");
    // The model starts read-only; setEditable(true) opens it to writes.
    EXPECT_FALSE(model.setData(model.index(0, 2), 5.0)) << "read-only until made editable";
    model.setEditable(true);
    ASSERT_TRUE(model.setData(model.index(0, 2), 5.0));
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1101';"), "5");
    // An editor's text goes into a number column as a number.
    ASSERT_TRUE(model.setData(model.index(1, 2), "12a"));
    // Like typed text, infinity is stored as 0, and setData still reports success.
    ASSERT_TRUE(model.setData(model.index(2, 2), qInf()));
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode IN ('1102', '1103') ORDER BY GLF010.AcCode;"),
              "0;0");
    QList<int> failures;
    QObject::connect(&model, &forms::RecordsetTableModel::writeFailed, [&](int n, const QString&) { failures << n; });
    // A key moves only under the permit of the code that carries it; then the engine's refusal comes through.
    EXPECT_FALSE(model.setData(model.index(1, 0), "1101"));
    {
        // The permit names the table, the old key and the new key, and lasts only for this block;
        // with it the write reaches the engine, which refuses the duplicate 1101.
        const dao::KeyChangePermit permit("GLF010", "1102", "1101");
        EXPECT_FALSE(model.setData(model.index(1, 0), "1101"));
    }
    EXPECT_EQ(failures, (QList<int>{dao::err::FieldNotUpdatable, dao::err::DuplicateKey}));
    // A row added behind the model; after the refresh the model counts it.
    ASSERT_TRUE(m_db->execute("INSERT INTO GLF010 (AcCode) VALUES ('1105');", dao::ExecOption::FailOnError));
    ASSERT_TRUE(m_data.refresh());
    EXPECT_EQ(model.rowCount(), 4);
}

// A set in its key's order lists its keys as far as it is used: the
// navigator and the table model count, move and read by row without the rest.
TEST_F(Forms, TheNavigatorAndTheTableWorkOnASetListedInPart)
{
    // Codes are padded to two digits, so i = 4 gives 1104 and i = 10 gives 1110, ten rows in all.
    for (int i = 4; i <= 10; ++i)
        ASSERT_TRUE(m_db->execute(QString("INSERT INTO GLF010 (AcCode, AcName) VALUES ('11%1', 'n%2');").arg(i, 2, 10, QChar('0')).arg(i),
                                  dao::ExecOption::FailOnError));
    // Keys are listed two at a time for the rest of this test; the rollback restores the old chunk
    // size on exit.
    const QScopedValueRollback chunk(dao::RowStore::keyChunk, 2);
    ASSERT_TRUE(m_data.refresh());
    dao::Recordset* rs = m_data.recordset();
    EXPECT_TRUE(m_data.hasRows());
    EXPECT_EQ(rs->recordCount(), 10);
    // After the refresh only one chunk of keys is listed, yet the count is already all ten rows.
    EXPECT_EQ(rs->keysListed(), 2);
    forms::RecordsetTableModel model(&m_data, {"AcCode", "AcName"}, {"科目代號", "科目名稱"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.data(model.index(5, 0)).toString(), "1106");
    // Reading row 5 (1106) lists keys up to the sixth row, three chunks of two.
    EXPECT_EQ(rs->keysListed(), 6) << "read by row as far as that row";
    ASSERT_TRUE(m_data.moveLast());
    EXPECT_EQ(m_code.text(), "1110");
    ASSERT_TRUE(m_data.movePrevious());
    EXPECT_EQ(m_code.text(), "1109");
    // The position counts from 0: 1109 is the ninth row, so it is at 8.
    EXPECT_EQ(rs->absolutePosition(), 8);
    ASSERT_TRUE(m_data.moveFirst());
    ASSERT_TRUE(m_data.deleteCurrent());
    ASSERT_TRUE(m_data.refresh());
    EXPECT_EQ(model.rowCount(), 9);
    // With 1101 deleted, the first row after the refresh is 1102.
    EXPECT_EQ(m_code.text(), "1102");
}

}  // namespace
