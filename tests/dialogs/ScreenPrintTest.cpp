// The maintenance screen's "Select" and "Print" as a user clicks them.

#include "ChartCompany.h"
#include "accounts/frmVOZ010D.h"
#include "dialogs/PrintCommands.h"
#include "dialogs/frmVOZ010S.h"
#include "reports/GLSCRXReport.h"

#include <QAction>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(ScreenPrint, SelectOpensTheDialogModallyAndPrintOpensTheViewer)
{
    // ChartCompany sets up the company: a parameter row for frmVOZ010S whose value is 1102, and
    // two account rows. If setup fails, the test stops before any widget is built.
    ChartCompany company;
    ASSERT_TRUE(company.open(parameterRow("frmVOZ010S", "科目代號", "1102", {}, "1102")
                             + QStringList{accountRow("1101", "現金", "11", 1), accountRow("1102", "零用金", "11", 2)}));
    // The print commands are installed before the screen is built. The test then expects the
    // "Print" action on it to be enabled.
    dialogs::InstallPrintCommands();
    auto screen = std::make_unique<voz::frmVOZ010D>(QString());
    ASSERT_TRUE(screen->load(voz::ProgramLocation{company.programFolder(), "voz010"}));
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));

    QString seen;
    // trigger() on "Select" blocks in the modal dialog's event loop. This timer fires inside that
    // loop, reads the dialog's two list fields and rejects the dialog so trigger() can return. If
    // no frmVOZ010S is modal by then, `seen` stays empty and the check below fails.
    QTimer::singleShot(200, [&] {
        if (auto* d = qobject_cast<dialogs::frmVOZ010S*>(QApplication::activeModalWidget())) {
            seen = d->txtList(0)->text() + "-" + d->txtList(1)->text();
            d->reject();
        }
    });
    auto* select = screen->findChild<QAction*>("Select");
    ASSERT_TRUE(select && select->isEnabled());
    select->trigger();
    // Both fields show 1102, the value the parameter row carries.
    EXPECT_EQ(seen, "1102-1102");

    auto* print = screen->findChild<QAction*>("Print");
    ASSERT_TRUE(print && print->isEnabled());
    print->trigger();
    auto* viewer = screen->findChild<reports::GLSCRXReport*>();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->pageCount(), 1);
    ASSERT_EQ(viewer->report().data.rows.size(), 1u);
    EXPECT_EQ(viewer->report().data.rows.front().at(0).toString(), "1102");
    // Closing the screen takes its viewer along.
    QPointer<reports::GLSCRXReport> watch(viewer);
    screen->close();
    // Waits up to about 500 ms, in 10 ms steps, for the viewer to be destroyed. The QPointer turns
    // null as soon as it is.
    for (int i = 0; i < 50 && watch; ++i)
        QTest::qWait(10);
    EXPECT_TRUE(watch.isNull());
    // Clears the toolbar command the screen was left with, so the next test starts without it.
    voz::frmVOZ010D::setToolbarCommand({});
}

}  // namespace
