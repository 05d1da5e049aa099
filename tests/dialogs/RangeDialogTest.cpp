// What both range dialogs do alike, run on each: the help caption a box hands
// on, the walk of Enter, Down and Up through the boxes to OK, and the code they
// leave for the screen below when they close.

#include "ChartCompany.h"
#include "ChartRows.h"
#include "dialogs/frmVOZ010S.h"
#include "dialogs/frmVOZ010X.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace testsupport;

namespace {

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<dialogs::RangeDialog>()> make;
    QStringList helpFields;  // per box: the caption of its row, or of the range it closes
    const char* returnForm;
};

// Named in the test list by the case, not by its bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

const DialogCase kDialogs[] = {
    {"PrintSelection", [] { return std::make_unique<dialogs::frmVOZ010S>(); },
     {"科目代號", "科目代號", "科目名稱", "分類代碼", "分類代碼"}, "VOZ010S"},
    {"RangeDelete", [] { return std::make_unique<dialogs::frmVOZ010X>(); }, {"科目代號", "科目代號", "科目名稱"},
     "VOZ010X"},
};

class RangeDialogs : public ::testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_company.open({accountRow("1101", "現金", "A", 0)}, false));
        m_dialog = GetParam().make();
        m_dialog->show();
        QApplication::setActiveWindow(m_dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }
    void TearDown() override { m_dialog.reset(); }

    QLineEdit* box(int i) const { return m_dialog->txtList(i); }
    void focus(int i)
    {
        box(i)->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box(i)->hasFocus(); })) << i;
    }

    ChartCompany m_company;
    std::unique_ptr<dialogs::RangeDialog> m_dialog;
};

TEST_P(RangeDialogs, EachBoxHandsOnTheCaptionOfItsRange)
{
    const QStringList& expected = GetParam().helpFields;
    // From the last box back, so that every box is entered anew.
    for (int i = int(expected.size()) - 1; i >= 0; --i) {
        voz::session().HelpField.clear();
        focus(i);
        EXPECT_EQ(voz::session().HelpField, expected[i]) << "box " << i;
    }
}

TEST_P(RangeDialogs, EnterAndDownWalkOnToOkUpWalksBack)
{
    const int last = int(GetParam().helpFields.size()) - 1;
    focus(0);
    QTest::keyClick(box(0), Qt::Key_Up);
    QTest::qWait(50);
    EXPECT_TRUE(box(0)->hasFocus()) << "Up in the first box stays";
    for (int i = 0; i < last; ++i) {
        QTest::keyClick(box(i), i % 2 ? Qt::Key_Down : Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box(i + 1)->hasFocus(); })) << i;
    }
    QTest::keyClick(box(last), Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box(last - 1)->hasFocus(); }));
    focus(last);
    QTest::keyClick(box(last), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog->cmdOK()->hasFocus(); }));
    EXPECT_TRUE(m_dialog->isVisible()) << "Enter in a box never closes the dialog";
}

TEST_P(RangeDialogs, CancelTellsTheScreenBelowWhichDialogClosed)
{
    voz::session().ReturnForm.clear();
    QTest::mouseClick(m_dialog->cmdCancel(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_dialog->isVisible(); }));
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(voz::session().ReturnForm, GetParam().returnForm);
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, RangeDialogs, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
