// The frame both account screens build alike: the toolbar with its keys and the
// status box, the class tabs and the totals labels, as each screen names them.

#include "GuiApp.h"
#include "accounts/frmVOZ010D.h"
#include "grid/frmVOZ010G.h"

#include "accounts/ClassTotals.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QLineEdit>
#include <QTabBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// One expected toolbar action: its object name, the UTF-8 caption it must show, and its shortcut.
// An empty shortcut means the action must have none, and its tooltip must then equal the caption.
struct Key {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
};

// One screen's expected frame. `make` builds a fresh screen on every call, so each test gets a
// widget of its own and the sizing test can build a second one under its own settings.
struct ScreenCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::vector<Key> keys;  // in toolbar order, separators left out
    // Must equal the number of separator actions found in Toolbar1.
    int separators;
    // Focus policy expected on the SSTab1 tab bar. The two screens differ here.
    Qt::FocusPolicy tabFocus;
    const char* labelEnd;  // what the totals labels show after their caption before any total
};

// Named in the test list by the case, not by its bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// Maintenance builds frmVOZ010D with an empty QString and expects one separator. Grid builds
// frmVOZ010G and expects none. In both, KeyF1 has no shortcut, so its tooltip is compared with its
// caption instead.
const ScreenCase kScreens[] = {
    {"Maintenance",
     [] { return std::make_unique<voz::frmVOZ010D>(QString()); },
     {{"Grid", "「表單」輸入", QKeySequence(Qt::CTRL | Qt::Key_G)},
      {"Select", "「篩選」條件", QKeySequence(Qt::CTRL | Qt::Key_L)},
      {"Print", "列印", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"KeyF1", "操作說明(F1)", QKeySequence()}},
     1, Qt::NoFocus, ""},
    {"Grid",
     [] { return std::make_unique<voz::frmVOZ010G>(); },
     {{"KeyX", "刪除範圍(Ctrl+R)", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {"ReData", "重新整理(F5)", QKeySequence(Qt::Key_F5)},
      {"KeyF1", "操作說明(F1)", QKeySequence()}},
     0, Qt::TabFocus, "：0.00"},
};

// SetUp builds the parameter's screen, and m_screen owns it until the test ends.
class ScreenFrame : public ::testing::TestWithParam<ScreenCase> {
protected:
    void SetUp() override
    {
        // This must run before make(), because Qt cannot build widgets without an application
        // object.
        testsupport::guiApp();
        m_screen = GetParam().make();
    }
    std::unique_ptr<QWidget> m_screen;
};

// Walks Toolbar1's actions in order, counting separators and keeping only the actions that have an
// object name. Those are then matched position by position against the case's keys.
TEST_P(ScreenFrame, ToolbarKeysWithTheirShortcutsToldOnce)
{
    const ScreenCase& c = GetParam();
    auto* bar = m_screen->findChild<QToolBar*>("Toolbar1");
    ASSERT_NE(bar, nullptr);
    std::vector<QAction*> keys;
    int separators = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            ++separators;
        else if (!a->objectName().isEmpty())
            keys.push_back(a);
    }
    EXPECT_EQ(separators, c.separators);
    // This is an ASSERT because the loop below indexes both vectors by the same position.
    ASSERT_EQ(keys.size(), c.keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key& k = c.keys[i];
        QAction* a = keys[i];
        EXPECT_EQ(a->objectName(), k.name);
        EXPECT_EQ(a->text(), QString::fromUtf8(k.caption)) << k.name;
        EXPECT_EQ(a->shortcut(), k.shortcut) << k.name;
        if (k.shortcut.isEmpty()) {
            EXPECT_EQ(a->toolTip(), QString::fromUtf8(k.caption)) << k.name;
        } else {
            // Pressed anywhere on the screen, and named once: in the caption or in the tip.
            EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut) << k.name;
            // QString::count counts occurrences of the shortcut as the running platform renders
            // it. For Grid's KeyX, the caption already carries the shortcut text, so a tip that
            // repeated it after the caption would count two and fail.
            EXPECT_EQ(a->toolTip().count(k.shortcut.toString(QKeySequence::NativeText)), 1)
                << k.name << ": " << a->toolTip().toStdString();
        }
    }
}

// Checks three things. The status box must sit inside Toolbar1, be read-only and never take focus.
// The eight class tabs must appear in a fixed order. The three totals labels must each show their
// caption followed by the case's labelEnd.
TEST_P(ScreenFrame, StatusBoxTabsAndTotalsLabels)
{
    const ScreenCase& c = GetParam();
    auto* status = m_screen->findChild<QLineEdit*>("txtStatus");
    ASSERT_NE(status, nullptr);
    // If the toolbar is missing, findChild yields null and the comparison fails rather than
    // crashing.
    EXPECT_EQ(status->parentWidget(), m_screen->findChild<QToolBar*>("Toolbar1"));
    EXPECT_TRUE(status->isReadOnly());
    EXPECT_EQ(status->focusPolicy(), Qt::NoFocus);

    auto* tabs = m_screen->findChild<QTabBar*>("SSTab1");
    ASSERT_NE(tabs, nullptr);
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({"資產", "負債", "業主權益", "收入", "非營業收入", "成本", "營業費用", "非營業損失"}));
    EXPECT_EQ(tabs->focusPolicy(), c.tabFocus);

    const char* const totals[] = {"借方金額", "貸方金額", "差異金額"};
    for (int i = 0; i < 3; ++i) {
        // Builds the names lblList0, lblList1 and lblList2 in turn. Each must pair with the
        // caption at the same index.
        auto* label = m_screen->findChild<QLabel*>(QStringLiteral("lblList%1").arg(i));
        ASSERT_NE(label, nullptr) << i;
        EXPECT_EQ(label->text(), QString::fromUtf8(totals[i]) + QString::fromUtf8(c.labelEnd));
    }
}

TEST_P(ScreenFrame, EightTabsWithEightFigureTotalsAreReadWithoutScrolling)
{
    // A window place kept by another test must not size this one.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Only construction sees the empty folder, because the variable is put back as soon as make()
    // returns. The folder itself is removed when `config` goes out of scope.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    std::unique_ptr<QWidget> screen = GetParam().make();
    qputenv("XDG_CONFIG_HOME", oldConfig);
    auto* tabs = screen->findChild<QTabBar*>("SSTab1");
    ASSERT_NE(tabs, nullptr);
    // A negative eight-digit amount with separators and two decimals, written into every tab
    // caption through voz::CaptionWithAmount.
    const QString amount = QStringLiteral("-12,345,678.90");
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabText(i, voz::CaptionWithAmount(tabs->tabText(i), amount));
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));

    // Pending events are processed first so that a resize is laid out before anything is measured.
    // QTabBar shows its scroll-arrow tool buttons only when its tabs overflow, so any visible
    // arrow fails. Each tab must also lie wholly inside the bar and be wider than the amount's own
    // pixel advance.
    auto allReadable = [&](const char* when) {
        QCoreApplication::processEvents();
        for (QToolButton* arrow : tabs->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << when << ": the tabs scroll";
        const int needed = tabs->fontMetrics().horizontalAdvance(amount);
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = tabs->tabRect(i);
            EXPECT_GE(r.left(), 0) << when << " tab " << i;
            EXPECT_LE(r.right(), tabs->width() - 1) << when << " tab " << i << " is cut off";
            EXPECT_GT(r.width(), needed) << when << " tab " << i << " is too narrow for its total";
        }
    };
    EXPECT_LE(screen->width(), 1366) << "the designed size fits a 1366-pixel screen";
    allReadable("designed size");
    // The width changes while the height stays the same. The tabs must still fit at 1240 pixels
    // and when shrunk to 600.
    for (int width : {1240, 600}) {
        screen->resize(width, screen->height());
        allReadable(width == 600 ? "shrunk" : "1240 pixels");
    }
}

// Test names end in the case name, for example
// BothScreens/ScreenFrame.StatusBoxTabsAndTotalsLabels/Grid.
INSTANTIATE_TEST_SUITE_P(BothScreens, ScreenFrame, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
