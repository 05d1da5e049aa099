/*
 * Tests KeySender's two delivery paths. post() queues a keystroke that reaches the focused widget
 * only when the event loop runs, and pending() counts the queued keys. sendNow() first delivers
 * anything still queued, then its own key, before returning. A shown, active window with three
 * edits, a 3x3 table and a combo box receives the keys.
 */
#include "GuiApp.h"
#include "core/KeySender.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using platform::Keystroke;
using platform::KeySender;

// A window with three edits, a table and a list, shown and active.
class KeySenderTest : public ::testing::Test, private testsupport::AppFirst {
protected:
    // Waits until the window is active, because delivered keys go to the focus widget, and focus
    // only works in an active window.
    void SetUp() override
    {
        testsupport::guiApp();
        auto* layout = new QVBoxLayout(&window);
        for (QLineEdit*& e : edits) {
            e = new QLineEdit(&window);
            layout->addWidget(e);
        }
        table = new QTableWidget(3, 3, &window);
        layout->addWidget(table);
        combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("1101"), QStringLiteral("1102")});
        layout->addWidget(combo);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { QCoreApplication::processEvents(); }

    void focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_TRUE(w->hasFocus());
    }

    QWidget window;
    QLineEdit* edits[3] = {};
    QTableWidget* table = nullptr;
    QComboBox* combo = nullptr;
};

TEST_F(KeySenderTest, PostedTabActsAfterTheHandlerReturns)
{
    focus(edits[0]);
    KeySender::post(Keystroke::tab());
    EXPECT_TRUE(edits[0]->hasFocus()) << "a posted key must not act inside the call";
    EXPECT_EQ(KeySender::pending(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edits[1]->hasFocus());
    EXPECT_EQ(KeySender::pending(), 0);
}

// The second Tab is delivered after the first has moved focus, so the two steps end on the third
// edit.
TEST_F(KeySenderTest, EachPostedKeyGoesToTheFocusOfItsTime)
{
    focus(edits[0]);
    KeySender::post(Keystroke::tab());
    KeySender::post(Keystroke::tab());
    QCoreApplication::processEvents();
    EXPECT_TRUE(edits[2]->hasFocus());
}

struct CellCase {
    const char* name;
    QList<Keystroke> keys;
    int row;
    int column;
};
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class KeyOrder : public KeySenderTest, public ::testing::WithParamInterface<CellCase> {};

// Starting at (0,2): Down then Home gives (1,2) and then (1,0), and Down, Down, Up gives (1,2),
// (2,2) and then (1,2). Each end cell differs from what other orders would give.
TEST_P(KeyOrder, GridKeysActInTheOrderSent)
{
    focus(table);
    table->setCurrentCell(0, 2);
    for (const Keystroke& k : GetParam().keys)
        KeySender::post(k);
    // Posting alone must not move the current cell; the keys act only when events are processed.
    ASSERT_EQ(table->currentRow(), 0);
    ASSERT_EQ(table->currentColumn(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->currentRow(), GetParam().row);
    EXPECT_EQ(table->currentColumn(), GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyOrder,
    ::testing::Values(CellCase{"downThenHome", {Keystroke::down(), Keystroke::home()}, 1, 0},
                      CellCase{"leftThenHomeThenRight", {Keystroke::left(), Keystroke::home(), Keystroke::right()}, 0, 1},
                      CellCase{"homeThenRightThenRight", {Keystroke::home(), Keystroke::right(), Keystroke::right()}, 0, 2},
                      CellCase{"downDownUp", {Keystroke::down(), Keystroke::down(), Keystroke::up()}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeySenderTest, SentShiftTabMovesBackBeforeReturning)
{
    focus(edits[1]);
    KeySender::sendNow(Keystroke::backTab());
    EXPECT_TRUE(edits[0]->hasFocus());
}

TEST_F(KeySenderTest, SendingNowDeliversTheQueuedKeysFirst)
{
    focus(table);
    table->setCurrentCell(0, 2);
    KeySender::post(Keystroke::left());
    // sendNow delivers the queued Left first, so nothing is left pending when it returns.
    KeySender::sendNow(Keystroke::home());
    // Left then Home ends in column 0; the other order would end in column 1.
    EXPECT_EQ(table->currentColumn(), 0);
    EXPECT_EQ(KeySender::pending(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->currentColumn(), 0);
}

// The list opens only after events are processed, not within post() itself.
TEST_F(KeySenderTest, AltDownOpensTheList)
{
    focus(combo);
    KeySender::post(Keystroke::altDown());
    EXPECT_FALSE(combo->view()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
}

TEST_F(KeySenderTest, KeyIsDeliveredAsPressAndRelease)
{
    // Records key events without consuming them, so the table still reacts to them.
    struct Recorder : QObject {
        QList<QEvent::Type> types;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                types << e->type();
            return false;
        }
    } recorder;
    focus(table);
    table->installEventFilter(&recorder);
    KeySender::post(Keystroke::down());
    QCoreApplication::processEvents();
    table->removeEventFilter(&recorder);
    EXPECT_EQ(recorder.types, (QList<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}));
}

}  // namespace
