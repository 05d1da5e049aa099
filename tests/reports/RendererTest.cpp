// Laying rows out over pages: breaks, page numbers, groups, sums, formats.

#include "GuiApp.h"
#include "reports/ReportRenderer.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace reports;

namespace {

// A page with room for exactly ten detail lines between header and footer.
const char* kReport = R"(source table=T order=Code
paper A4
margins top=10mm bottom=10mm left=10mm right=10mm
formula Dec = 1
group cls field=Code length=1
band page-header height=17mm
  text x=0 w=100% h=5mm "P{PageNumber}/{TotalPages}"
band detail height=26mm
  text x=0 w=20% h=5mm "{T.Code}"
  text x=20% w=20% h=5mm map="D:借;C:貸" "{T.Side}"
  text x=40% w=20% h=5mm format=number decimals={@Dec} "{T.Amt}"
band group-footer group=cls height=0mm
  sum x=0 w=20% h=5mm decimals=0 "{T.Amt}"
band report-footer height=20mm
  sum x=0 w=20% h=5mm decimals=2 when="{T.Side} = 'D'" minus="{T.Side} = 'C' AND {T.Amt} < 0" "{T.Amt}"
band page-footer height=10mm
  text x=0 w=100% h=5mm "end"
)";

ReportData rows(int n)
{
    ReportData d;
    d.columns = {"Code", "Side", "Amt"};
    for (int i = 0; i < n; ++i)
        d.rows.push_back({QString("%1%2").arg(i < 12 ? 1 : 2).arg(i, 2, 10, QChar('0')), i % 3 ? "D" : "C",
                          i % 5 ? 1000.25 * i : -50.0});
    return d;
}

TEST(Renderer, PagesGroupsSumsAndFormats)
{
    ReportDefinition def;
    QString error;
    ASSERT_TRUE(ParseReportText(kReport, "T.rpt", &def, &error)) << qPrintable(error);
    const ReportData data = rows(18);   // (297 - 20 - 17 - 10) / 26 = 9 lines a page: two full pages
    ReportRenderer r(def, data, {{"Dec", 1}});
    ASSERT_TRUE(r.prepare(&error)) << qPrintable(error);
    ASSERT_EQ(r.pageCount(), 3);
    const QStringList first = r.pageText(0);
    EXPECT_EQ(first.first(), "P1/3");
    EXPECT_EQ(first.last(), "end");
    EXPECT_EQ(first.at(1), "100|貸|-50.0");
    EXPECT_EQ(first.at(2), "101|借|1,000.3");
    // The group of codes starting with 1 ends after its twelfth row with its own sum.
    const QStringList second = r.pageText(1);
    double groupOne = 0;
    for (int i = 0; i < 12; ++i)
        groupOne += data.rows[size_t(i)].at(2).toDouble();
    EXPECT_TRUE(second.contains(QString::number(qRound(groupOne)).insert(2, ','))) << qPrintable(second.join("\n"));
    // The totals never stand alone: the last two lines come along to the last page.
    const QStringList last = r.pageText(2);
    EXPECT_EQ(last.at(1).left(3), "216");
    EXPECT_EQ(last.at(2).left(3), "217");
    double total = 0;
    for (const QVariantList& row : data.rows)
        if (row.at(1) == "D")
            total += row.at(2).toDouble();
        else if (row.at(2).toDouble() < 0)
            total -= row.at(2).toDouble();
    EXPECT_TRUE(last.contains(QLocale(QLocale::English).toString(total, 'f', 2))) << qPrintable(last.join("\n"));
}

TEST(Renderer, EmptyDataStillMakesAPageAndBadReferencesNameTheLine)
{
    ReportDefinition def;
    QString error;
    ASSERT_TRUE(ParseReportText(kReport, "T.rpt", &def, &error));
    ReportData none = rows(0);
    ReportRenderer empty(def, none, {});
    ASSERT_TRUE(empty.prepare(&error)) << qPrintable(error);
    EXPECT_EQ(empty.pageCount(), 1);
    EXPECT_EQ(empty.pageText(0).first(), "P1/1");

    ASSERT_TRUE(ParseReportText(QString(kReport).replace("{T.Side}\"", "{T.Sid}\""), "T.rpt", &def, &error));
    ReportRenderer bad(def, none, {});
    EXPECT_FALSE(bad.prepare(&error));
    EXPECT_TRUE(error.contains("第 10 行") && error.contains("T.Sid")) << qPrintable(error);
}


// A page with room for exactly ten rows of 10 mm; names in a 30 mm column.
const char* kWrapReport = R"(source table=T order=Code
paper A4
margins top=10mm bottom=10mm left=10mm right=10mm
font "WenQuanYi Micro Hei" size=9
band page-header height=177mm
  text x=0 w=100% h=5mm "P{PageNumber}"
band detail height=10mm
  text x=0 w=20mm h=5mm "{T.Code}"
  text x=20mm w=30mm h=5mm wrap "{T.Name}"
  text x=50mm w=100%-50mm h=5mm align=right "{T.Code}"
)";

ReportData named(const std::vector<QString>& names)
{
    ReportData d;
    d.columns = {"Code", "Name"};
    for (size_t i = 0; i < names.size(); ++i)
        d.rows.push_back({QString("%1").arg(i, 2, 10, QChar('0')), names[i]});
    return d;
}

// Detail rows of a page, each as its cells.
std::vector<QStringList> detailRows(const ReportRenderer& r, int page)
{
    std::vector<QStringList> rows;
    for (const QString& line : r.pageText(page))
        if (line.count('|') == 2)
            rows.push_back(line.split('|'));
    return rows;
}

TEST(Renderer, AWrappedTextGrowsItsRowAndMovesTheNextRowsOn)
{
    testsupport::guiApp();
    ReportDefinition def;
    QString error;
    ASSERT_TRUE(ParseReportText(kWrapReport, "W.rpt", &def, &error)) << qPrintable(error);
    const QString longName = "透過損益按公允價值衡量之金融資產（負債）評價利益";   // three lines of nine characters
    std::vector<QString> names(12, "現金");
    names[3] = longName;
    names[4] = longName.chopped(2) + "損失";
    const ReportData data = named(names);
    ReportRenderer r(def, data, {});
    ASSERT_TRUE(r.prepare(&error)) << qPrintable(error);

    const auto first = detailRows(r, 0);
    // Two rows grown by two lines each take the room of two: eight rows on the first page, the rest on the next.
    ASSERT_EQ(first.size(), 8u) << qPrintable(r.pageText(0).join("\n"));
    const auto second = detailRows(r, 1);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().at(0), "08");
    for (int row : {3, 4}) {
        const QStringList lines = first[size_t(row)].at(1).split(QChar(0x21B5));
        EXPECT_GE(lines.size(), 3) << row;
        // Whole: nothing cut, nothing added, so the two names still differ on paper.
        EXPECT_EQ(lines.join(""), names[size_t(row)]);
    }
    EXPECT_EQ(first[2].at(1), "現金");
}

TEST(Renderer, ARowTallerThanAPageStandsAloneOnItsPage)
{
    testsupport::guiApp();
    ReportDefinition def;
    QString error;
    ASSERT_TRUE(ParseReportText(kWrapReport, "W.rpt", &def, &error)) << qPrintable(error);
    std::vector<QString> names = {"現金", QString(400, QChar(0x9280)), "零用金"};
    const ReportData data = named(names);
    ReportRenderer r(def, data, {});
    ASSERT_TRUE(r.prepare(&error)) << qPrintable(error);
    ASSERT_EQ(r.pageCount(), 3);
    EXPECT_EQ(detailRows(r, 1).size(), 1u);
    EXPECT_EQ(QString(detailRows(r, 1).front().at(1)).remove(QChar(0x21B5)), names[1]);
    EXPECT_EQ(detailRows(r, 2).front().at(1), "零用金");
}

TEST(Renderer, IndentationTakesADepthField)
{
    ReportDefinition def;
    QString error;
    ASSERT_TRUE(ParseReportText("source table=T\nband detail height=5mm\n  text x=0 w=10% h=5mm indent=Code \"{T.Name}\"\n",
                                "I.rpt", &def, &error)) << qPrintable(error);
    const ReportData data = named({"現金"});
    ReportRenderer r(def, data, {});
    EXPECT_FALSE(r.prepare(&error));
    EXPECT_TRUE(error.contains("第 3 行") && error.contains("depth")) << qPrintable(error);
}

}  // namespace
