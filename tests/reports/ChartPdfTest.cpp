// The chart of accounts printed to PDF with the remembered ranges and paper,
// read back with pdftotext.

#include "ChartCompany.h"
#include "reports/ChartReport.h"
#include "SmallDisk.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Builds the remembered selection rows of the print screen: code range, name, classification range
// and, when given, the paper; with every range empty the whole chart prints, as the test for the
// whole chart shows.
QStringList ranges(const QString& from, const QString& to, const QString& name, const QString& sortFrom,
                   const QString& sortTo, const QString& paper = {})
{
    QStringList s = parameterRow("frmVOZ010S", "科目代號", from, {}, to) + parameterRow("frmVOZ010S", "科目名稱", name)
                    + parameterRow("frmVOZ010S", "分類代碼", sortFrom, {}, sortTo);
    if (!paper.isEmpty())
        s += parameterRow("frmVOZ010S", "紙張", paper);
    return s;
}

// The company name and the sign-off line the header and footer checks look for.
QStringList company()
{
    return parameterRow("公司基本資料", "公司名稱", "測試商行股份有限公司")
           + parameterRow("系統選項", "報表職稱", "", "核准：　覆核：　製表：");
}

QStringList smallChart()
{
    // The amounts are set so each total below can be traced by hand; a negative amount counts on
    // the side opposite its account's.
    return {accountRow("1000", "資產總額", "10", 0, "0"),   accountRow("1101", "現金", "1111", 1000),
            accountRow("1102", "備抵呆帳", "1122", -100, "1", "C"), accountRow("119901", "雜項資產", "1199", 20),
            accountRow("1200", "長期投資", "1211", 300),           accountRow("2101", "短期借款", "2101", 500, "1", "C"),
            accountRow("2102", "預付款沖銷", "2102", -50, "1", "C"),  accountRow("9101", "所得稅", "9101", 77)};
}

class ChartPdf : public testing::Test {
protected:
    QString print(const QStringList& statements, bool* ok, QString* message, bool withReport = true)
    {
        *ok = false;
        if (!m_company.open(statements, withReport))
            return {};
        m_file = m_company.path("chart.pdf");
        *ok = reports::PrintChartToPdf(m_file, message);
        // The text is read back only when the PDF was written; otherwise an empty string.
        return *ok ? pdfText(m_file) : QString();
    }
    ChartCompany m_company;
    QString m_file;
};

TEST_F(ChartPdf, RangesSelectTheAccountsAndTheTotalsFollowTheSides)
{
    bool ok = false;
    QString message;
    const QString text = print(company() + smallChart() + ranges("1101", "1199", "", "", ""), &ok, &message);
    ASSERT_TRUE(ok) << qPrintable(message);
    EXPECT_TRUE(text.contains("會計科目表"));
    EXPECT_TRUE(text.contains("測試商行股份有限公司"));
    // Only the year is checked, since the full date changes from run to run.
    EXPECT_TRUE(text.contains("製表日期：" + QString::number(QDate::currentDate().year())));
    EXPECT_TRUE(text.contains(QRegularExpression("核准：\\s+覆核：\\s+製表：")));
    EXPECT_TRUE(text.contains("第 1 頁／共 1 頁"));
    for (const char* in : {"1101", "現金", "1102", "119901", "雜項資產"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(in))) << in;
    for (const char* out : {"1000", "資產總額", "1200", "長期投資", "2101", "9101"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(out))) << out;
    // Debit side: 1000 + 20 on debit classes; credit side: the allowance below zero on a debit class.
    EXPECT_TRUE(text.contains(QRegularExpression("期初金額借方合計\\s+1,020\\.00"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression("期初金額貸方合計\\s+100\\.00"))) << qPrintable(text);
}

TEST_F(ChartPdf, WholeChartTotalsNameAndClassificationRanges)
{
    bool ok = false;
    QString message;
    QString text = print(company() + smallChart() + ranges("", "", "", "", ""), &ok, &message);
    ASSERT_TRUE(ok) << qPrintable(message);
    // Debit = 1000 + 20 + 300 - (-50); credit = 500 - (-100); class 9 is on neither side.
    EXPECT_TRUE(text.contains(QRegularExpression("借方合計\\s+1,370\\.00"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression("貸方合計\\s+600\\.00"))) << qPrintable(text);
    // Class 9 is left out of both totals, yet its account is still printed.
    EXPECT_TRUE(text.contains("所得稅"));
}

TEST_F(ChartPdf, NameAndClassificationRanges)
{
    bool ok = false;
    QString message;
    // Only 1102 has a name containing 備抵 and a classification inside 11 to 1122.
    const QString text = print(company() + smallChart() + ranges("", "", "備抵", "11", "1122"), &ok, &message);
    ASSERT_TRUE(ok) << qPrintable(message);
    EXPECT_TRUE(text.contains("備抵呆帳"));
    EXPECT_FALSE(text.contains("現金"));
    EXPECT_FALSE(text.contains("預付款沖銷"));
}

TEST_F(ChartPdf, AQuoteInARangeSelectsNothingRatherThanEverything)
{
    bool ok = false;
    QString message;
    // A name with quotes and OR must match no account: the heading prints, but no rows.
    const QString text = print(company() + smallChart() + ranges("", "", "x' OR '1'='1", "", ""), &ok, &message);
    ASSERT_TRUE(ok) << qPrintable(message);
    EXPECT_TRUE(text.contains("會計科目表"));
    EXPECT_FALSE(text.contains("現金"));
    EXPECT_FALSE(text.contains("1101"));
}

TEST_F(ChartPdf, ALongChartRunsOverPagesThatCountThemselves)
{
    QStringList chart = company() + ranges("", "", "", "", "", "A2");
    for (int i = 0; i < 120; ++i)
        chart << accountRow(QString("1%1").arg(i, 5, 10, QChar('0')), QString("科目%1號").arg(i), "1111", i);
    bool ok = false;
    QString message;
    const QString text = print(chart, &ok, &message);
    ASSERT_TRUE(ok) << qPrintable(message);
    // pdftotext ends each page with a form feed, so the split gives one part per page.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    const int count = int(pages.size());
    ASSERT_GT(count, 2);
    for (int p = 0; p < count; ++p)
        EXPECT_TRUE(pages.at(p).contains(QString("第 %1 頁／共 %2 頁").arg(p + 1).arg(count))) << p;
    EXPECT_TRUE(pages.first().contains("100000"));
    EXPECT_TRUE(pages.last().contains("100119"));
    // The totals come once, after the last row, on the last page.
    EXPECT_TRUE(pages.last().contains("期初金額借方合計"));
    // The remembered paper: A4 across.
    QProcess info;
    info.start("pdfinfo", {m_file});
    info.waitForFinished(30000);
    // 842 by 595 points is A4 with the long side across.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Page size:\\s+842 x 595")));
}

TEST_F(ChartPdf, MissingReportFileIsAnErrorAndWritesNothing)
{
    bool ok = true;
    QString message;
    // Opening without the report file makes the print fail; the message must name GLR010.rpt and
    // no PDF may be left at m_file.
    print(company() + smallChart(), &ok, &message, false);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.contains("GLR010.rpt")) << qPrintable(message);
    EXPECT_FALSE(QFileInfo::exists(m_file));
}

// Whatever the room left, the PDF on disk is either the previous one or a whole new one,
// and a failure is reported.
TEST_F(ChartPdf, AFullDiskNeverLeavesAHalfPdf)
{
    // The company is opened once; each pass below mounts a fresh small disk.
    ASSERT_TRUE(m_company.open(company() + smallChart() + ranges("", "", "", "", ""), true));
    for (int spare = 0; spare <= 24; spare += 2) {
        testsupport::SmallDisk disk(1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why().toStdString();
        QString message;
        const QString file = disk.path() + QStringLiteral("/chart.pdf");
        // The first print goes onto an empty disk and must succeed; its bytes are kept as the
        // previous PDF.
        ASSERT_TRUE(reports::PrintChartToPdf(file, &message)) << qPrintable(message);
        QFile previous(file);
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        const QByteArray good = previous.readAll();
        previous.close();
        // Fills the disk until only spare blocks are free, 0 to 24 in steps of 2, so the second
        // print runs out of room at a different point each pass.
        ASSERT_TRUE(disk.fill(spare));

        const bool ok = reports::PrintChartToPdf(file, &message);

        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray now = after.readAll();
        // On success the file must be whole, the same size as before and ending in %%EOF; on
        // failure it must still be the previous PDF byte for byte.
        if (ok)
            EXPECT_TRUE(now.size() == good.size() && now.trimmed().endsWith("%%EOF")) << "spare blocks " << spare;
        else
            EXPECT_EQ(now, good) << "spare blocks " << spare;
        EXPECT_TRUE(ok || message.contains("chart.pdf")) << qPrintable(message);
    }
}

}  // namespace
