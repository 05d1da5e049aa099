// The report viewer: it makes the configured report, shows its pages and saves them.

#include "ChartCompany.h"
#include "reports/GLSCRXReport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The fixture builds a chart company from a company-name parameter row and 120 accounts. It
// configures the chart report into m_control and publishes that control, which is where the viewer
// loads its report from.
class Viewer : public testing::Test {
protected:
    void SetUp() override
    {
        QStringList chart = parameterRow("公司基本資料", "公司名稱", "檢視商行");
        // The codes are zero-padded to three digits, so i = 5 gives code "1005" and name "科目5",
        // and the last account is 1119 / 科目119. The tests below require the report to run to at
        // least three pages.
        for (int i = 0; i < 120; ++i)
            chart << accountRow(QString("1%1").arg(i, 3, 10, QChar('0')), QString("科目%1").arg(i), "11", 10);
        // A failed ASSERT ends SetUp, and gtest then skips the test body, so no test runs against
        // a half-built company.
        ASSERT_TRUE(m_company.open(chart));
        QString error;
        ASSERT_TRUE(reports::ConfigureChartReport(m_control, "會計科目檔【A.01】", &error)) << qPrintable(error);
        // This publishes the address of a member of the fixture. TearDown clears it, so no later
        // test reaches a control whose fixture has been destroyed.
        reports::SharedReportControl() = &m_control;
    }
    void TearDown() override { reports::SharedReportControl() = nullptr; }

    ChartCompany m_company;
    reports::ReportControl m_control;
};

TEST_F(Viewer, ShowsPagesAndSavesThem)
{
    reports::GLSCRXReport viewer;
    QString error;
    ASSERT_TRUE(viewer.load(&error)) << qPrintable(error);
    EXPECT_EQ(viewer.windowTitle(), "會計科目檔－列印預覽【A.01】") << "the printing screen's title, named as its viewer";
    // The test expects loading the report to set the session's return form to "GLS".
    EXPECT_EQ(voz::session().ReturnForm, "GLS");
    ASSERT_GE(viewer.pageCount(), 3);
    // The embedded preview widget must agree with the viewer on the page count.
    EXPECT_EQ(viewer.viewer()->pageCount(), viewer.pageCount());
    // Pages are numbered from 1. With 3 pages, cmdLast goes to page 3 and cmdPrevious then goes to
    // page 2.
    viewer.findChild<QPushButton*>("cmdLast")->click();
    EXPECT_EQ(viewer.currentPage(), viewer.pageCount());
    viewer.findChild<QPushButton*>("cmdPrevious")->click();
    EXPECT_EQ(viewer.currentPage(), viewer.pageCount() - 1);
    // The viewer is never shown in this test, so the check is visibility relative to the viewer,
    // not on screen.
    EXPECT_TRUE(viewer.findChild<QPushButton*>("CmdPrinter")->isVisibleTo(&viewer));

    const QString file = m_company.path("saved.pdf");
    ASSERT_TRUE(viewer.savePdf(file, &error)) << qPrintable(error);
    // The assertions below expect the extracted text to hold the company name, the last account,
    // and one form feed per page.
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains("檢視商行"));
    EXPECT_TRUE(text.contains("科目119"));
    EXPECT_EQ(text.count('\f'), viewer.pageCount());
    // A folder that cannot be written is an error, not a silent success.
    EXPECT_FALSE(viewer.savePdf(m_company.path("no/such/folder/x.pdf"), &error));
    // The failed save must also explain itself through the error text.
    EXPECT_FALSE(error.isEmpty());
}

// Answers the first modal dialog of type D that opens, within a few seconds.
template <typename D>
class DialogAnswer {
public:
    // The constructor polls every 20 ms for the active modal widget. Polling works because a modal
    // dialog's own event loop still fires this timer. The single-shot stop has m_poll as its
    // context, so it is dropped if the DialogAnswer is destroyed first.
    explicit DialogAnswer(std::function<void(D*)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
                // Polling stops before the answer runs, so a dialog that stays modal for another
                // tick is not answered twice.
                m_poll.stop();
                m_seen = true;
                m_answer(d);
            }
        });
        m_poll.start(20);
        QTimer::singleShot(5000, &m_poll, &QTimer::stop);
    }
    bool seen() const { return m_seen; }

private:
    std::function<void(D*)> m_answer;
    QTimer m_poll;
    bool m_seen = false;
};

TEST_F(Viewer, KeysPageThroughPrintSaveAndClose)
{
    // The viewer is made on the heap because Esc is expected to close and delete it. The QPointer
    // goes null when that happens.
    auto* viewer = new reports::GLSCRXReport;
    QPointer<reports::GLSCRXReport> open(viewer);
    QString error;
    ASSERT_TRUE(viewer->load(&error)) << qPrintable(error);
    viewer->show();
    ASSERT_GE(viewer->pageCount(), 3);
    // The keys act where the reader is: on the page itself, the window active
    // again after each dialog (offscreen, a closed dialog hands nothing back).
    auto* page = viewer->viewer()->findChild<QGraphicsView*>();
    ASSERT_TRUE(page);
    // The reading helper reactivates the viewer and refocuses the page, then waits for both. It is
    // called again after each dialog.
    const auto reading = [&] {
        QApplication::setActiveWindow(viewer);
        page->setFocus();
        return QTest::qWaitForWindowActive(viewer) && QTest::qWaitFor([&] { return page->hasFocus(); });
    };
    ASSERT_TRUE(reading());
    // QTRY_COMPARE keeps retrying until the viewer has settled on page 1 after being shown.
    QTRY_COMPARE(viewer->currentPage(), 1);

    const int last = viewer->pageCount();
    // Each step depends on the one before it: End goes to the last page, PageUp to last−1, Home to
    // 1, PageDown to 2 then 3, and PageUp back to 2. After each key, the matching button's tooltip
    // must show the key's native name.
    const struct {
        Qt::Key key;
        const char* button;  // whose tip names the key
        int page;
    } moves[] = {
        {Qt::Key_End, "cmdLast", last},        {Qt::Key_PageUp, "cmdPrevious", last - 1},
        {Qt::Key_Home, "cmdFirst", 1},         {Qt::Key_PageDown, "cmdNext", 2},
        {Qt::Key_PageDown, "cmdNext", 3},      {Qt::Key_PageUp, "cmdPrevious", 2},
    };
    for (const auto& m : moves) {
        QTest::keyClick(page, m.key);
        EXPECT_EQ(viewer->currentPage(), m.page) << m.button;
        const QString tip = viewer->findChild<QPushButton*>(m.button)->toolTip();
        EXPECT_TRUE(tip.contains(QKeySequence(m.key).toString(QKeySequence::NativeText))) << tip.toStdString();
    }

    // Ctrl+P asks for the printer; cancelled, nothing is printed.
    {
        // Each answerer lives in its own block, so its polling ends before the next step and
        // cannot catch a later dialog.
        DialogAnswer<QPrintDialog> printer([](QPrintDialog* d) { d->reject(); });
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return printer.seen(); }, 5000)) << "Ctrl+P asked for no printer";
    }
    ASSERT_TRUE(reading());
    // Ctrl+S asks for the file and saves the report there.
    const QString file = m_company.path("keys.pdf");
    {
        // The answer types the full target path into the dialog's file name field and accepts. The
        // folder the dialog opens on does not matter.
        DialogAnswer<QFileDialog> save([&](QFileDialog* d) {
            // Typed as a user types it: the folder the dialog opens on is none of the test's.
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(name);
            name->setText(file);
            static_cast<QDialog*>(d)->accept();
        });
        QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return save.seen(); }, 5000)) << "Ctrl+S asked for no file";
    }
    // The save must have created the file and written the whole chart, down to the last account.
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(pdfText(file).contains("科目119"));

    // Without its button, Ctrl+P prints nothing.
    ASSERT_TRUE(reading());
    // The test expects Ctrl+P to follow the print button: once the button is hidden, no print
    // dialog may appear.
    viewer->findChild<QPushButton*>("CmdPrinter")->hide();
    {
        DialogAnswer<QPrintDialog> printer([](QPrintDialog* d) { d->reject(); });
        QTest::keyClick(page, Qt::Key_P, Qt::ControlModifier);
        // The test waits 200 ms, about ten polling ticks, for a dialog that must not come.
        QTest::qWait(200);
        EXPECT_FALSE(printer.seen());
    }

    ASSERT_TRUE(reading());
    QTest::keyClick(page, Qt::Key_Escape);
    // The test waits for the viewer to be deleted, not only hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); })) << "Esc left the viewer open";
    // This deletes the viewer only if Esc left it alive; deleting a null pointer does nothing.
    delete open.data();
}

// A selection the report cannot evaluate must fail the load. The error must name the field and
// quote the formula, and the viewer must have no pages instead of showing the whole chart.
TEST_F(Viewer, ABrokenSelectionIsNamedNotPrintedAsEverything)
{
    m_control.SelectionFormula = "{GLF010.AcCode} >= '1005' AND {GLF010.AcNam} LIKE '*x*'";
    reports::GLSCRXReport viewer;
    QString error;
    EXPECT_FALSE(viewer.load(&error));
    EXPECT_TRUE(error.contains("GLF010.AcNam")) << qPrintable(error);
    EXPECT_TRUE(error.contains(m_control.SelectionFormula)) << qPrintable(error);
    EXPECT_EQ(viewer.pageCount(), 0);

    // With no shared control published, there is nothing to load, and load must fail.
    reports::SharedReportControl() = nullptr;
    EXPECT_FALSE(viewer.load(&error));
}

}  // namespace
