// The report viewer: it makes the configured report, shows its pages and saves them.

#include "ChartCompany.h"
#include "reports/GLSCRXReport.h"

#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class Viewer : public testing::Test {
protected:
    void SetUp() override
    {
        QStringList chart = parameterRow("公司基本資料", "公司名稱", "檢視商行");
        for (int i = 0; i < 120; ++i)
            chart << accountRow(QString("1%1").arg(i, 3, 10, QChar('0')), QString("科目%1").arg(i), "11", 10);
        ASSERT_TRUE(m_company.open(chart));
        QString error;
        ASSERT_TRUE(reports::ConfigureChartReport(m_control, "會計科目檔【A.01】", &error)) << qPrintable(error);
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
    EXPECT_EQ(viewer.windowTitle(), "會計科目檔【A.01】");
    EXPECT_EQ(voz::session().ReturnForm, "GLS");
    ASSERT_GE(viewer.pageCount(), 3);
    EXPECT_EQ(viewer.viewer()->pageCount(), viewer.pageCount());
    viewer.findChild<QPushButton*>("cmdLast")->click();
    EXPECT_EQ(viewer.currentPage(), viewer.pageCount());
    viewer.findChild<QPushButton*>("cmdPrevious")->click();
    EXPECT_EQ(viewer.currentPage(), viewer.pageCount() - 1);
    EXPECT_TRUE(viewer.findChild<QPushButton*>("CmdPrinter")->isVisibleTo(&viewer));

    const QString file = m_company.path("saved.pdf");
    ASSERT_TRUE(viewer.savePdf(file, &error)) << qPrintable(error);
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains("檢視商行"));
    EXPECT_TRUE(text.contains("科目119"));
    EXPECT_EQ(text.count('\f'), viewer.pageCount());
    // A folder that cannot be written is an error, not a silent success.
    EXPECT_FALSE(viewer.savePdf(m_company.path("no/such/folder/x.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Viewer, ABrokenSelectionIsNamedNotPrintedAsEverything)
{
    m_control.SelectionFormula = "{GLF010.AcCode} >= '1005' AND {GLF010.AcNam} LIKE '*x*'";
    reports::GLSCRXReport viewer;
    QString error;
    EXPECT_FALSE(viewer.load(&error));
    EXPECT_TRUE(error.contains("GLF010.AcNam")) << qPrintable(error);
    EXPECT_TRUE(error.contains(m_control.SelectionFormula)) << qPrintable(error);
    EXPECT_EQ(viewer.pageCount(), 0);

    reports::SharedReportControl() = nullptr;
    EXPECT_FALSE(viewer.load(&error));
}

}  // namespace
