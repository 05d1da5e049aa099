// The program's windows side by side: what each is titled, the help F1 opens
// on each, and where each comes back after it was closed.

#include "ChartCompany.h"
#include "HelpPages.h"
#include "accounts/ScreenWindows.h"
#include "accounts/frmVOZ010D.h"
#include "common/HelpWindow.h"
#include "core/SettingsStore.h"
#include "core/WindowFinder.h"
#include "dialogs/PrintCommands.h"
#include "dialogs/frmVOZ010S.h"
#include "dialogs/frmVOZ010X.h"
#include "grid/GridCommand.h"
#include "grid/GridModel.h"
#include "grid/frmVOZ010G.h"
#include "reports/GLSCRXReport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace testsupport;

namespace {

// Exercises every window of the account program through a fixture that opens the maintenance
// screen of a one-company chart, then reaches the grid, the range-delete and print-selection
// dialogs and the report viewer the way a user does, by triggering the screen's actions or showing
// dialogs. Three parameterised suites share that fixture. Titles checks each window's caption and
// that the window finder lists it under the program title. Help presses F1 on chosen fields and
// checks the page and section the single help window shows. Places moves, closes and reopens each
// window and checks where it comes back, including from a stored place far off the screen.
enum class Kind { Maintenance, Grid, RangeDelete, PrintSelection, Viewer };

// Gives each Kind the name used by PrintTo and by the generated test names, so the names must stay
// distinct and valid as gtest identifiers; "?" is reached only for a value outside the
// enumerators.
const char* nameOf(Kind k)
{
    switch (k) {
    case Kind::Maintenance: return "Maintenance";
    case Kind::Grid: return "Grid";
    case Kind::RangeDelete: return "RangeDelete";
    case Kind::PrintSelection: return "PrintSelection";
    case Kind::Viewer: return "Viewer";
    }
    return "?";
}

// The maintenance screen of a small company, from which every other window is opened as a user opens it.
class Windows : public testing::Test {
protected:
    // A failing ASSERT here aborts SetUp and gtest skips the test body. The print and grid
    // commands are installed before the screen is built, and the empty command is what
    // voz010Window passes when started without an argument.
    void SetUp() override
    {
        ASSERT_TRUE(m_company.open(parameterRow("公司基本資料", "公司名稱", "大同商行") + kChart));
        dialogs::InstallPrintCommands();
        grid::InstallGridCommand();
        m_screen = std::make_unique<voz::frmVOZ010D>(QString());
        ASSERT_TRUE(m_screen->load(voz::ProgramLocation{m_company.programFolder(), "voz010"}));
        m_screen->show();
        QApplication::setActiveWindow(m_screen.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        QTest::qWait(50);  // the first activation
    }
    // Help goes first because it may be parented to a dialog, then the dialog, grid and screen;
    // clearing the toolbar command keeps it from carrying over into the next test.
    void TearDown() override
    {
        if (voz::HelpWindow* help = voz::HelpWindow::current())
            delete help;
        // m_dialog and m_grid are QPointers, so a window already destroyed reads as null and
        // deleting or checking it does nothing.
        delete m_dialog;
        if (m_grid)
            m_grid->close();
        if (m_screen)
            m_screen->close();
        // Destroys whichever screen is current, which Places may have replaced with a fresh
        // instance.
        m_screen.reset();
        voz::frmVOZ010D::setToolbarCommand({});
    }

    // Opens a window as the user does, shown and active.
    QWidget* open(Kind kind)
    {
        // A case that finds no window leaves w null, and the tail then returns null so the
        // caller's ASSERT_TRUE fails instead of using a missing window.
        QWidget* w = nullptr;
        switch (kind) {
        case Kind::Maintenance:
            w = m_screen.get();
            break;
        case Kind::Grid:
            // A visible grid is reused; otherwise the Grid action opens one, and only a visible
            // child is taken because a grid closed earlier may still be among the screen's
            // children.
            if (!m_grid || !m_grid->isVisible()) {
                m_screen->findChild<QAction*>("Grid")->trigger();
                QTest::qWait(20);  // a grid closed before is gone
                for (voz::frmVOZ010G* g : m_screen->findChildren<voz::frmVOZ010G*>())
                    if (g->isVisible())
                        m_grid = g;
            }
            w = m_grid;
            break;
        // Recurses to open or reuse the grid first, so the dialog is parented to the grid.
        case Kind::RangeDelete:
            // Shown without its own event loop, so the test goes on while it is up.
            m_dialog = new dialogs::frmVOZ010X(open(Kind::Grid));
            m_dialog->show();
            w = m_dialog;
            break;
        case Kind::PrintSelection:
            // Parented to the maintenance screen, not the grid.
            m_dialog = new dialogs::frmVOZ010S(m_screen.get());
            m_dialog->show();
            w = m_dialog;
            break;
        case Kind::Viewer:
            // findChild returns the first report found among the screen's children, or null if
            // Print brought up none.
            m_screen->findChild<QAction*>("Print")->trigger();
            w = m_screen->findChild<reports::GLSCRXReport*>();
            break;
        }
        if (!w)
            return nullptr;
        // Activation is forced and awaited so focus and key clicks land in this window; a null
        // return also covers a window that never became active.
        QApplication::setActiveWindow(w);
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        QTest::qWait(20);
        return w;
    }

    ChartCompany m_company;
    std::unique_ptr<voz::frmVOZ010D> m_screen;
    // Held as QPointers so a window deleted elsewhere reads as null rather than dangling.
    QPointer<voz::frmVOZ010G> m_grid;
    QPointer<QDialog> m_dialog;
};

// ---------------------------------------------------------------- titles

struct TitleCase {
    Kind kind;
    const char* title;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << nameOf(c.kind); }

class Titles : public Windows, public testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, EachWindowSaysWhatItIsAndTheProgramIsFoundByAnyOfThem)
{
    // Besides the caption, the program title must be the same whichever window is up, and the
    // finder's own-window list must include this very window.
    QWidget* w = open(GetParam().kind);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(GetParam().title));
    // What the suite's other programs look for closes this program, whichever of its windows is up.
    EXPECT_EQ(voz::ScreenWindowTitle("VOZ010"), QStringLiteral("會計科目檔【A.01 大同商行】"));
    EXPECT_TRUE(platform::WindowFinder::ownWindows(voz::ScreenWindowTitle("VOZ010")).contains(w));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindow, Titles,
    testing::Values(TitleCase{Kind::Maintenance, "會計科目檔【A.01 大同商行】"},
                    TitleCase{Kind::Grid, "會計科目檔－表單輸入【A.01 大同商行】"},
                    TitleCase{Kind::RangeDelete, "會計科目檔－刪除範圍【A.01 大同商行】"},
                    TitleCase{Kind::PrintSelection, "會計科目檔－篩選條件【A.01 大同商行】"},
                    TitleCase{Kind::Viewer, "會計科目檔－列印預覽【A.01 大同商行】"}),
    [](const auto& info) { return std::string(nameOf(info.param.kind)); });

// While the grid is up the maintenance screen is hidden, so the finder can only reach the program
// through the grid; the test accepts the grid being either deleted or hidden afterwards.
TEST_F(Windows, WithTheGridUpTheProgramStillClosesAtItsTitle)
{
    ASSERT_TRUE(open(Kind::Grid));
    ASSERT_FALSE(m_screen->isVisible()) << "the grid stands in for the maintenance screen";
    platform::WindowFinder finder;
    EXPECT_TRUE(finder.closeAll(voz::ScreenWindowTitle("VOZ010"), 10, 20));
    EXPECT_TRUE(m_grid.isNull() || !m_grid->isVisible());
    EXPECT_FALSE(m_screen->isVisible()) << "the grid closed, then the screen it had stood in for";
}

// ---------------------------------------------------------------- help

struct HelpCase {
    const char* name;
    Kind kind;
    // Puts the user on a field and presses F1 (or the help button) there.
    std::function<void(QWidget* window)> askHelp;
    const char* page;
    const char* anchor;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

// TabFocusReason gives focus as tabbing would, and processing events delivers the focus change
// before F1 is sent, so help is chosen for this field.
void pressF1In(QWidget* field)
{
    field->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClick(field, Qt::Key_F1);
}

// The cast is unchecked, so the window must be a grid. Model row 1 in the given column becomes
// current before F1 goes to the view, so the column decides the help section.
void gridF1At(QWidget* window, int column)
{
    auto* grid = static_cast<voz::frmVOZ010G*>(window);
    grid->grid()->setCurrentIndex(grid->model()->index(1, column));
    grid->grid()->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(grid->grid(), Qt::Key_F1);
}

// Each case gives the window, how help is asked, the page file the browser must load and the
// section that must reach the top. The toolbar case focuses txtFile5 and then triggers KeyF1,
// expecting that field's section, so help follows the focused field rather than the button.
const HelpCase kHelpCases[] = {
    {"maintenanceFieldF1", Kind::Maintenance, [](QWidget* w) { pressF1In(w->findChild<QLineEdit*>("txtFile2")); },
     "maintenance.html", "型式"},
    {"maintenanceToolbarButton", Kind::Maintenance,
     [](QWidget* w) {
         w->findChild<QLineEdit*>("txtFile5")->setFocus(Qt::TabFocusReason);
         QCoreApplication::processEvents();
         w->findChild<QAction*>("KeyF1")->trigger();
     },
     "maintenance.html", "期初金額"},
    {"gridClassification", Kind::Grid, [](QWidget* w) { gridF1At(w, voz::GridModel::Sort); }, "grid.html", "分類代碼"},
    {"gridAmount", Kind::Grid, [](QWidget* w) { gridF1At(w, voz::GridModel::Amount); }, "grid.html", "期初餘額"},
    {"rangeDeleteUpperCode", Kind::RangeDelete, [](QWidget* w) { pressF1In(w->findChild<QLineEdit*>("txtList1")); },
     "range-delete.html", "科目代號"},
    {"printSelectionName", Kind::PrintSelection, [](QWidget* w) { pressF1In(w->findChild<QLineEdit*>("txtList2")); },
     "print-selection.html", "科目名稱"},
    {"printSelectionClassification", Kind::PrintSelection,
     [](QWidget* w) { pressF1In(w->findChild<QLineEdit*>("txtList4")); }, "print-selection.html", "分類代碼"},
    {"printSelectionPaper", Kind::PrintSelection, [](QWidget* w) { pressF1In(w->findChild<QComboBox*>("cboPaperS")); },
     "print-selection.html", "紙張"},
    {"viewerPrintButton", Kind::Viewer, [](QWidget* w) { pressF1In(w->findChild<QPushButton*>("CmdPrinter")); },
     "viewer.html", "列印到印表機"},
};

class Help : public Windows, public testing::WithParamInterface<HelpCase> {};

// Requires that no help window exists beforehand, so the one present 50 ms after the request must
// have been opened by it.
TEST_P(Help, F1OnAFieldOpensTheScreensPageAtThatField)
{
    const HelpCase& c = GetParam();
    QWidget* w = open(c.kind);
    ASSERT_TRUE(w);
    ASSERT_EQ(voz::HelpWindow::current(), nullptr);
    c.askHelp(w);
    QTest::qWait(50);
    voz::HelpWindow* help = voz::HelpWindow::current();
    ASSERT_NE(help, nullptr) << "no help window, or the missing note program was all the user got";
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal()) << "the user reads on while working";
    EXPECT_EQ(help->browser()->source().fileName(), QString::fromUtf8(c.page));
    EXPECT_FALSE(help->browser()->toPlainText().isEmpty());

    // The section's offset must be positive, since a section already at the top would pass without
    // any scrolling; the scroll bar may then differ from it by up to 2 pixels.
    const int top = anchorTop(help->browser(), QString::fromUtf8(c.anchor));
    ASSERT_GT(top, 0) << "the page has no part " << c.anchor << " below its top";
    EXPECT_NEAR(help->browser()->verticalScrollBar()->value(), top, 2) << "the field's part is not at the top";
    // Its heading is the first thing the user reads.
    const QTextBlock first = help->browser()->cursorForPosition(QPoint(4, 4)).block();
    // Only the first two characters of the section name are compared, so a heading that adds words
    // after them still matches.
    EXPECT_TRUE(first.text().contains(QString::fromUtf8(c.anchor).left(2))) << first.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, Help, testing::ValuesIn(kHelpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Help is asked on the screen, then on an application-modal range-delete dialog; the same
// HelpWindow must be reused, reloaded with the dialog's page and reparented to the dialog so the
// modality does not block it.
TEST_F(Windows, OneHelpWindowFollowsTheUserAndIsReachableOverAModalDialog)
{
    pressF1In(m_screen->findChild<QLineEdit*>("txtFile1"));
    // If the first help window were destroyed and replaced, this QPointer would become null and
    // the identity check below would fail.
    QPointer<voz::HelpWindow> help = voz::HelpWindow::current();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->browser()->source().fileName(), "maintenance.html");

    auto* dialog = new dialogs::frmVOZ010X(open(Kind::Grid));
    // Kept in m_dialog so TearDown deletes it.
    m_dialog = dialog;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), dialog);
    pressF1In(dialog->txtList(2));
    QTest::qWait(50);
    ASSERT_EQ(voz::HelpWindow::current(), help.data()) << "one help window for the program";
    EXPECT_EQ(help->browser()->source().fileName(), "range-delete.html");
    EXPECT_TRUE(help->isVisible());
    // Owned by the modal dialog, it is not shut out by it.
    EXPECT_EQ(help->parentWidget(), dialog);
    // Each visible HelpWindow among the top-level widgets adds 1, as the bool converts to 0 or 1.
    int helpWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        helpWindows += qobject_cast<voz::HelpWindow*>(w) && w->isVisible();
    EXPECT_EQ(helpWindows, 1);
}

// ---------------------------------------------------------------- places

class Places : public Windows, public testing::WithParamInterface<Kind> {
protected:
    // Opens the window again, as a user would next time.
    QWidget* reopen(Kind kind)
    {
        // The screen is rebuilt as a new object, which drops the closed one, and is shown without
        // load().
        if (kind == Kind::Maintenance) {
            m_screen = std::make_unique<voz::frmVOZ010D>(QString());
            m_screen->show();
            return QTest::qWaitForWindowExposed(m_screen.get()) ? m_screen.get() : nullptr;
        }
        // For the other kinds, a leftover dialog is deleted and the window goes through open()
        // again, like the first time.
        delete m_dialog;
        return open(kind);
    }
    static void closeAsTheUserDoes(QWidget* w)
    {
        // Closing goes through close(), and the 20 ms wait lets the close and anything it stores
        // be processed before the window is reopened.
        w->close();
        QTest::qWait(20);
    }
};

TEST_P(Places, AWindowComesBackWhereTheUserLeftItAndNeverOffTheScreen)
{
    const Kind kind = GetParam();
    // The places below assume a 1366x768 primary screen; on any other size the test stops here.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768)) << "the test's screen is not set up";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget* w = open(kind);
    ASSERT_TRUE(w);
    // Restored to normal first so the geometry set below is its normal geometry.
    if (w->isMaximized())
        w->showNormal();
    // At least 300x200 and 10 pixels past the minimum hint each way, so the window can take the
    // size exactly; a hint of 250x320 gives 300x320 and then 310x330.
    const QSize size = w->minimumSizeHint().expandedTo(QSize(300, 200)) + QSize(10, 10);
    // The frame is the extra size the window frame adds around the client area; it is written into
    // the stored place below.
    const QSize frame = w->frameGeometry().size() - w->size();
    // An uneven offset from the available corner, so a restored window cannot pass merely by
    // sitting at the corner.
    const QRect place(QPoint(available.left() + 37, available.top() + 23), size);
    w->setGeometry(place);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->geometry(), place);
    closeAsTheUserDoes(w);

    QWidget* again = reopen(kind);
    ASSERT_TRUE(again);
    // The reopened window must land exactly on the place where the first one was left.
    EXPECT_EQ(again->geometry(), place);
    closeAsTheUserDoes(again);

    // A place kept on a larger monitor, far beyond this one.
    const char* name = kind == Kind::Maintenance      ? "frmVOZ010D"
                       : kind == Kind::Grid           ? "frmVOZ010G"
                       : kind == Kind::RangeDelete    ? "frmVOZ010X"
                       : kind == Kind::PrintSelection ? "frmVOZ010S"
                                                      : "GLSCRXReport";
    // Writes a stored place under the window's class name: six comma-separated numbers, a position
    // 1500 and 900 pixels past the right and bottom of the available area, then the window size
    // and the frame size.
    ASSERT_TRUE(platform::SettingsStore().set("RoZor", "WindowPlace", name,
                                              QString("%1,%2,%3,%4,%5,%6")
                                                  .arg(available.right() + 1500)
                                                  .arg(available.bottom() + 900)
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    QWidget* far = reopen(kind);
    ASSERT_TRUE(far);
    // The whole frame, not only the client area, must fit inside the available area, and the size
    // must be kept since it already fits.
    EXPECT_TRUE(available.contains(far->frameGeometry()))
        << "off the screen at " << far->frameGeometry().x() << "," << far->frameGeometry().y() << " "
        << far->frameGeometry().width() << "x" << far->frameGeometry().height();
    EXPECT_EQ(far->size(), size) << "the size it had fits this screen";
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, Places,
                         testing::Values(Kind::Maintenance, Kind::Grid, Kind::RangeDelete, Kind::PrintSelection,
                                         Kind::Viewer),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
