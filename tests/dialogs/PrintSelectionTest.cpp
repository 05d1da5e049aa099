// The print selection dialog driven as a user drives it; the remembered rows
// are then read from GLSPAR.

#include "ChartCompany.h"
#include "Engines.h"
#include "Typing.h"
#include "dialogs/frmVOZ010S.h"
#include "forms/DataControl.h"
#include "forms/DataCombo.h"
#include "reports/PrintRanges.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

// Lets the event loop run until `done` holds or a second has passed.
template <typename Pred>
bool waitFor(Pred done)
{
    // Polls at most 100 times, letting events run for 10 ms between checks, so the wait lasts
    // about a second at most and ends as soon as the predicate holds.
    for (int i = 0; i < 100 && !done(); ++i)
        QTest::qWait(10);
    // The predicate is asked once more after the loop, so a condition that came true during the
    // last wait still counts.
    return done();
}

class PrintSelection : public testing::Test {
protected:
    void SetUp() override
    {
        // Two accounts of sort A and a GLF610 row naming sort A; the picker test reads that row
        // back as "A 流動".
        ASSERT_TRUE(m_company.open({accountRow("1101", "現金", "A", 0), accountRow("1199", "雜項", "A", 0),
                                    "INSERT INTO GLF610 (AcSort, SortName) VALUES ('A', '流動');"}));
    }
    // The dialog is destroyed here, before the fixture's members, the company among them, are
    // destroyed.
    void TearDown() override { m_dialog.reset(); }

    voz::Session& s() { return voz::session(); }
    // Each call replaces the previous dialog with a new one, so a second opening shows only what
    // the first one stored in GLSPAR. Waiting for activation lets focus and key events reach it.
    dialogs::frmVOZ010S* open()
    {
        m_dialog = std::make_unique<dialogs::frmVOZ010S>();
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
        return m_dialog.get();
    }
    // Box order, as the stored rows below show: 0 and 1 are the code range, 2 is the name, 3 and 4
    // are the classification range.
    QStringList boxes() const
    {
        QStringList out;
        for (int i = 0; i < 5; ++i)
            out << m_dialog->txtList(i)->text();
        return out;
    }
    // Selecting everything first makes the typed text replace what the box held instead of being
    // inserted into it.
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        typeText(box, text);
    }
    // Each row comes back as Label|xBegin|xEnd|Note, and the rows are joined by ';' in label
    // order, e.g. "科目代號|1101|1199|" with an empty note.
    QString rows()
    {
        return rowsText(*s().GlsDatabase,
                        "SELECT Label, xBegin, xEnd, Note FROM GLSPAR WHERE xForm = 'frmVOZ010S' ORDER BY Label");
    }

    ChartCompany m_company;
    std::unique_ptr<dialogs::frmVOZ010S> m_dialog;
};

TEST_F(PrintSelection, FirstOpeningIsEmptyOkRemembersCancelKeeps)
{
    open();
    EXPECT_EQ(boxes(), QStringList({"", "", "", "", ""}));
    type(m_dialog->txtList(0), "1101");
    type(m_dialog->txtList(1), "1199");
    type(m_dialog->txtList(3), "A");
    type(m_dialog->txtList(4), "A");
    // Paper index 1 is stored as "A2" in the xBegin of the 紙張 row.
    m_dialog->cboPaperS()->setCurrentIndex(1);
    QTest::mouseClick(m_dialog->cmdOK(), Qt::LeftButton);
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(s().ReturnForm, "VOZ010S");
    // The name row is stored even though its box was left blank.
    EXPECT_EQ(rows(), "分類代碼|A|A|;科目代號|1101|1199|;科目名稱|||;紙張|A2||");

    open();
    // The new dialog is filled from the rows the first OK stored, the paper index included.
    EXPECT_EQ(boxes(), QStringList({"1101", "1199", "", "A", "A"}));
    EXPECT_EQ(m_dialog->cboPaperS()->currentIndex(), 1);
    type(m_dialog->txtList(2), "現'金");
    // Cancel stores nothing, so the name typed with its quote does not reach GLSPAR.
    QTest::mouseClick(m_dialog->cmdCancel(), Qt::LeftButton);
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(rows(), "分類代碼|A|A|;科目代號|1101|1199|;科目名稱|||;紙張|A2||");

    // A quote and blanks around a value are stored as typed, trimmed.
    open();
    type(m_dialog->txtList(2), " 現'金 ");
    QTest::mouseClick(m_dialog->cmdOK(), Qt::LeftButton);
    // Reads the stored rows into printRanges(): the name comes back trimmed with its quote intact,
    // and the code range is still the one kept from the first opening.
    reports::LoadPrintRanges();
    EXPECT_EQ(reports::printRanges().NameContains, "現'金");
    EXPECT_EQ(reports::printRanges().CodeFrom, "1101");
}

TEST_F(PrintSelection, EnterWalksToOkAndUpStopsAtTheFirstBox)
{
    open();
    QLineEdit* first = m_dialog->txtList(0);
    first->setFocus();
    ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));
    QTest::keyClick(first, Qt::Key_Up);
    // No change is expected here, so a fixed pause gives a stray focus move time to happen before
    // the check.
    QTest::qWait(50);
    EXPECT_TRUE(first->hasFocus());
    // Return and Down alternate: Return from box 0, Down from 1, Return from 2, Down from 3. Each
    // key must move focus to the next box.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Down : Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return m_dialog->txtList(i + 1)->hasFocus(); })) << i;
    }
    QTest::keyClick(m_dialog->txtList(4), Qt::Key_Up);
    EXPECT_TRUE(waitFor([&] { return m_dialog->txtList(3)->hasFocus(); }));
    // Focus goes back to the last box before Enter, because Up has just left it.
    m_dialog->txtList(4)->setFocus();
    ASSERT_TRUE(waitFor([&] { return m_dialog->txtList(4)->hasFocus(); }));
    QTest::keyClick(m_dialog->txtList(4), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return m_dialog->cmdOK()->hasFocus(); }));
    // Enter in a box never closed the dialog on the way; Enter on OK does.
    EXPECT_TRUE(m_dialog->isVisible());
    QTest::keyClick(m_dialog->cmdOK(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return !m_dialog->isVisible(); }));
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
}

TEST_F(PrintSelection, ThePaperIsChosenByKeys)
{
    open();
    QComboBox* paper = m_dialog->cboPaperS();
    // Tab from the last box reaches the paper, then OK.
    m_dialog->txtList(4)->setFocus();
    ASSERT_TRUE(waitFor([&] { return m_dialog->txtList(4)->hasFocus(); }));
    QTest::keyClick(m_dialog->txtList(4), Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return paper->hasFocus(); })) << "Tab skipped the paper";
    // With the list closed, Down steps the current index from 0 to 1.
    QTest::keyClick(paper, Qt::Key_Down);
    EXPECT_EQ(paper->currentIndex(), 1);
    QTest::keyClick(paper, Qt::Key_Tab);
    EXPECT_TRUE(waitFor([&] { return m_dialog->cmdOK()->hasFocus(); }));
    QTest::keyClick(m_dialog->cmdOK(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return paper->hasFocus(); })) << "Shift+Tab from OK skipped the paper";

    // Its key reaches it from any box; its caption shows the key.
    m_dialog->txtList(0)->setFocus();
    ASSERT_TRUE(waitFor([&] { return m_dialog->txtList(0)->hasFocus(); }));
    // Alt+P reaches the paper through the caption's buddy. The box that has focus must not receive
    // the letter.
    QTest::keyClick(m_dialog->txtList(0), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return paper->hasFocus(); })) << "Alt+P did not reach the paper";
    const auto* caption = m_dialog->findChild<QLabel*>("lblPaper");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->buddy(), paper);
    EXPECT_TRUE(caption->text().startsWith("&P")) << caption->text().toStdString();
    EXPECT_EQ(m_dialog->txtList(0)->text(), "") << "the key typed into the box";

    // The paper already stands at index 1, so this Down moves it to index 2, which is stored as
    // "B1".
    QTest::keyClick(paper, Qt::Key_Down);
    QTest::keyClick(paper, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return m_dialog->cmdOK()->hasFocus(); }));
    QTest::keyClick(m_dialog->cmdOK(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !m_dialog->isVisible(); }));
    EXPECT_TRUE(rows().contains("紙張|B1||")) << rows().toStdString();
}

TEST_F(PrintSelection, ATypedCodeShowsItsPickerRow)
{
    open();
    type(m_dialog->txtList(0), "1101");
    // simplified() collapses the padding between code and name in the picker text. 1102 is not in
    // the chart, so its picker stays blank.
    EXPECT_EQ(m_dialog->dbcFile(0)->text().simplified(), "1101 現金");
    type(m_dialog->txtList(0), "1102");
    EXPECT_EQ(m_dialog->dbcFile(0)->text(), "");
    type(m_dialog->txtList(3), "A");
    EXPECT_EQ(m_dialog->dbcFile(3)->text().simplified(), "A 流動");
}

}  // namespace
