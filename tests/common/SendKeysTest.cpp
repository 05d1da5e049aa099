/*
 * Drives voz::xSendKeys against a real window holding three line edits, a 4×4 table and a combo
 * box, and checks when each key takes effect. A Tab sent from inside a returnPressed handler,
 * table keys and Alt+Down are queued: nothing changes until events are processed, and then they
 * act in the order sent. Shift+Tab moves focus before the call returns. Some key strings are
 * dropped whole: nothing is left pending and the application sees no key press.
 */
#include "GuiApp.h"
#include "common/SendKeys.h"
#include "core/KeySender.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Counts every key press the application delivers.
struct KeyCounter : QObject {
    int presses = 0;
    // Returns false, so every event still reaches its target. Only KeyPress events are counted,
    // not releases.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// AppFirst is a base class, so it is constructed before the window member.
class SendKeys : public ::testing::Test, private testsupport::AppFirst {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        for (QLineEdit*& e : edits) {
            e = new QLineEdit(&window);
            layout->addWidget(e);
        }
        grid = new QTableWidget(4, 4, &window);
        layout->addWidget(grid);
        list = new QComboBox(&window);
        list->addItems({QStringLiteral("1101 現金"), QStringLiteral("1102 銀行存款")});
        layout->addWidget(list);
        window.show();
        QApplication::setActiveWindow(&window);
        // Waiting until the window is active lets focus and key events land on these widgets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Closes a combo popup left open, as the Alt+Down test leaves it, and lets that settle before
    // the window is destroyed.
    void TearDown() override
    {
        if (list->view()->isVisible())
            list->hidePopup();
        QCoreApplication::processEvents();
    }
    // The ASSERT returns only from this helper, so the test goes on after a failure.
    void focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_TRUE(w->hasFocus());
    }

    QWidget window;
    QLineEdit* edits[3] = {};
    QTableWidget* grid = nullptr;
    QComboBox* list = nullptr;
};

struct TabCase {
    const char* name;
    const char* keys;
};
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class TabKeys : public SendKeys, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabKeys, TabMovesOnOnlyAfterTheHandlerReturns)
{
    focus(edits[0]);
    bool stayedDuringHandler = false;
    // Using edits[0] as the context object disconnects the lambda when that edit is destroyed. The
    // check inside records whether focus had already moved while the handler was still running.
    QObject::connect(edits[0], &QLineEdit::returnPressed, edits[0], [&] {
        voz::xSendKeys(QString::fromLatin1(GetParam().keys));
        stayedDuringHandler = edits[0]->hasFocus();
    });
    QTest::keyClick(edits[0], Qt::Key_Return);
    EXPECT_TRUE(stayedDuringHandler);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edits[1]->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Cases, TabKeys, ::testing::Values(TabCase{"upper", "{TAB}"}, TabCase{"lower", "{tab}"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendKeys, ShiftTabMovesBackBeforeTheCallReturns)
{
    focus(edits[2]);
    voz::xSendKeys(QStringLiteral("+{TAB}"));
    EXPECT_TRUE(edits[1]->hasFocus());
    voz::xSendKeys(QStringLiteral("+{tab}"));
    EXPECT_TRUE(edits[0]->hasFocus());
}

// Keys wait in a queue, so just after sending the cell is still (1,3). Processed in order, DOWN
// gives (2,3) and HOME gives (2,0). Then RIGHT, RIGHT, UP and LEFT move through (2,1), (2,2) and
// (1,2) to (1,1).
TEST_F(SendKeys, GridKeysActInTheOrderSent)
{
    focus(grid);
    grid->setCurrentCell(1, 3);
    voz::xSendKeys(QStringLiteral("{DOWN}"));
    voz::xSendKeys(QStringLiteral("{HOME}"));
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 0);
    voz::xSendKeys(QStringLiteral("{RIGHT}"));
    voz::xSendKeys(QStringLiteral("{right}"));
    voz::xSendKeys(QStringLiteral("{UP}"));
    voz::xSendKeys(QStringLiteral("{LEFT}"));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
}

TEST_F(SendKeys, AltDownOpensThePickersList)
{
    focus(list);
    voz::xSendKeys(QStringLiteral("%{DOWN}"));
    EXPECT_FALSE(list->view()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->view()->isVisible());
}

class SwallowedKeys : public SendKeys, public ::testing::WithParamInterface<TabCase> {};

TEST_P(SwallowedKeys, SendNothingAtAll)
{
    focus(grid);
    grid->setCurrentCell(1, 1);
    KeyCounter counter;
    // Installed on the application, the filter sees key presses sent to every object, not only to
    // the grid.
    qApp->installEventFilter(&counter);
    voz::xSendKeys(QString::fromLatin1(GetParam().keys));
    // Nothing may be left queued by the call itself, checked before any events are processed.
    EXPECT_EQ(platform::KeySender::pending(), 0);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.presses, 0);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(grid->currentColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwallowedKeys,
                         ::testing::Values(TabCase{"numLock", "{NUMLOCK}"}, TabCase{"numLockLower", "{numlock}"},
                                           TabCase{"break", "{BREAK}"}, TabCase{"twoCarets", "^ ^ "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
