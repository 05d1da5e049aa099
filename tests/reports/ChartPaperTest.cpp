// The chart of accounts as a bookkeeper reads it on paper: the sample chart
// against its reviewed text, a chart shaped like the official business chart
// on each paper the print selection offers, the debit/credit column and the
// totals by the configured class ranges.

#include "ChartCompany.h"
#include "Engines.h"
#include "chart/ChartRules.h"
#include "chart/ChartTotals.h"
#include "chart/ChartTransfer.h"
#include "chart/ChartTree.h"
#include "reports/ChartReport.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace testsupport;

namespace {

QString sourcePath(const QString& relative) { return QStringLiteral(VOZ_SOURCE_DIR "/") + relative; }

QStringList company(const QString& paper = {})
{
    QStringList s = parameterRow("公司基本資料", "公司名稱", "測試商行股份有限公司")
                    + parameterRow("系統選項", "報表職稱", "", "核准：　覆核：　製表：");
    if (!paper.isEmpty())
        s += parameterRow("frmVOZ010S", "紙張", paper);
    return s;
}

struct Account {
    QString code, name;
};

std::vector<Account> chartFile(const QString& path)
{
    QFile f(path);
    std::vector<Account> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<voz::CsvRecord> records = voz::parseCsv(QString::fromUtf8(f.readAll()));
    for (qsizetype i = 1; i < records.size(); ++i)
        if (records[i].fields.size() >= 2)
            out.push_back({records[i].fields.at(0), records[i].fields.at(1)});
    return out;
}

// A row as printed: its code, where its name starts and the name's lines joined.
struct PrintedRow {
    QString code;
    double nameX = 0;   // points from the page's left edge
    QString name;
    int lines = 0;
};

// The rows of a printed chart read back from the words' boxes on the pages:
// a row starts with a code at the left margin; lines below it with words in
// the name column alone carry its name on.
std::map<QString, PrintedRow> printedRows(const QString& pdf, double nameFromMm, double nameToRightMm)
{
    QProcess p;
    p.start("pdftotext", {"-bbox", "-enc", "UTF-8", pdf, "-"});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\""));
    static const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    static const QRegularExpression codeRe(QStringLiteral("^[0-9A-Za-z-]+$"));
    const double pt = 72 / 25.4;
    const double margin = 6.3 * pt;
    std::map<QString, PrintedRow> rows;
    for (const QString& page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        const double width = pageRe.match(QStringLiteral("<page ") + page).captured(1).toDouble();
        const double nameFrom = margin + nameFromMm * pt - 0.5;
        const double nameTo = width - margin - nameToRightMm * pt;
        // Words by line, top to bottom, each line left to right.
        std::map<long, std::vector<std::pair<double, QString>>> lines;
        for (auto it = wordRe.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            QString text = m.captured(3);
            text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            lines[std::lround(m.captured(2).toDouble() * 2)].push_back({m.captured(1).toDouble(), text});
        }
        PrintedRow* current = nullptr;
        for (auto& [y, words] : lines) {
            std::sort(words.begin(), words.end());
            const bool atMargin = words.front().first < margin + 1;
            QString name;
            double nameX = -1;
            for (const auto& [x, text] : words)
                if (x >= nameFrom && x < nameTo) {
                    name += text;
                    nameX = nameX < 0 ? x : nameX;
                }
            if (atMargin && codeRe.match(words.front().second).hasMatch() && words.size() > 1) {
                PrintedRow& row = rows[words.front().second];
                row = {words.front().second, nameX, name, 1};
                current = &row;
            } else if (current && !atMargin && !name.isEmpty() && words.front().first >= nameFrom) {
                current->name += name;
                ++current->lines;
            } else {
                current = nullptr;
            }
        }
    }
    return rows;
}

class ChartPaper : public testing::Test {
protected:
    bool openWithChart(const QStringList& statements, const QString& csv)
    {
        if (!m_company.open(statements))
            return false;
        const voz::ChartTransferResult r = voz::ImportChart(*voz::session().GlsDatabase, csv);
        EXPECT_TRUE(r.ok) << qPrintable(r.problems.join("\n"));
        return r.ok;
    }
    bool print(QString* message)
    {
        m_file = m_company.path("chart.pdf");
        return reports::PrintChartToPdf(m_file, message);
    }
    ChartCompany m_company;
    QString m_file;
};

// The printed sample chart, as pdftotext lays it out, against the reviewed
// text in tests/reports/reference. To review a change of layout, rewrite it
// with VOZ_UPDATE_REFERENCE=1 set for this test and read `git diff`.
TEST_F(ChartPaper, TheSampleChartPrintsAsReviewed)
{
    ASSERT_TRUE(openWithChart(company(), sourcePath("data/sample-chart.csv")));
    QString message;
    ASSERT_TRUE(print(&message)) << qPrintable(message);
    QString text = pdfText(m_file);
    text.replace(QRegularExpression(QStringLiteral("製表日期：\\d+年\\d\\d月\\d\\d日")), QStringLiteral("製表日期：YYYY年MM月DD日"));
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+\\n")), QStringLiteral("\n"));
    text.replace(QLatin1Char('\f'), QStringLiteral("\n[換頁]\n"));

    const QString reference = sourcePath("tests/reports/reference/sample-chart.txt");
    if (!qEnvironmentVariableIsEmpty("VOZ_UPDATE_REFERENCE")) {
        QFile out(reference);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        GTEST_SKIP() << "reference rewritten: " << qPrintable(reference);
    }
    QFile in(reference);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << qPrintable(reference);
    const QStringList expected = QString::fromUtf8(in.readAll()).split('\n');
    const QStringList actual = text.split('\n');
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i)
        if (expected.value(i) != actual.value(i)) {
            ADD_FAILURE() << "line " << i + 1 << " differs:\n  reviewed: " << qPrintable(expected.value(i))
                          << "\n  printed:  " << qPrintable(actual.value(i));
            break;
        }
}

struct Paper {
    const char* key;
    const char* what;
};

void PrintTo(const Paper& p, std::ostream* os) { *os << p.what; }

class ChartPaperSizes : public ChartPaper, public testing::WithParamInterface<Paper> {};

TEST_P(ChartPaperSizes, EveryNamePrintsWholeUnderItsHeading)
{
    const QString csv = sourcePath("data/business-chart.csv");
    const std::vector<Account> accounts = chartFile(csv);
    ASSERT_GT(accounts.size(), 500u);
    ASSERT_TRUE(openWithChart(company(QString::fromUtf8(GetParam().key)), csv));
    QString message;
    ASSERT_TRUE(print(&message)) << qPrintable(message);
    EXPECT_FALSE(pdfText(m_file).contains(QChar(0x2026))) << "a name was cut";

    // The name column of GLR010.rpt: from 20 mm after the margin to 76 mm before the right one.
    const std::map<QString, PrintedRow> rows = printedRows(m_file, 20, 76);
    ASSERT_EQ(rows.size(), accounts.size());
    QStringList codes;
    int wrapped = 0;
    int longest = 0;
    for (const Account& a : accounts) {
        codes << a.code;
        const auto it = rows.find(a.code);
        ASSERT_NE(it, rows.end()) << qPrintable(a.code);
        EXPECT_EQ(it->second.name, a.name) << qPrintable(a.code);
        wrapped += it->second.lines > 1;
        longest = std::max(longest, int(a.name.size()));
    }
    EXPECT_EQ(longest, 50);
    EXPECT_GT(wrapped, 0) << "the chart's longest names fill more than a line on this paper";

    // Names that differ in their last characters differ on paper.
    const std::pair<const char*, const char*> alike[] = {{"1122", "1312"}, {"7161", "7162"}, {"8122", "8222"}};
    for (const auto& [a, b] : alike)
        EXPECT_NE(rows.at(a).name, rows.at(b).name) << a << " " << b;

    // Each name stands one step (3.2 mm) in per heading above it.
    const double step = 3.2 * 72 / 25.4;
    const double base = rows.at("1").nameX;
    const std::vector<int> depths = voz::ChartDepths(codes);
    for (qsizetype i = 0; i < codes.size(); ++i)
        EXPECT_NEAR(rows.at(codes[i]).nameX - base, depths[size_t(i)] * step, 0.5) << qPrintable(codes[i]);
    // 119A under 119, 123-124 under 11-12 with no 12 in this chart.
    const std::pair<const char*, int> known[] = {{"1", 0},    {"11-12", 1},   {"111", 2},  {"1111", 3}, {"111301", 4},
                                                  {"119A", 3}, {"123-124", 2}, {"1231", 3}, {"7161", 3}};
    for (const auto& [code, depth] : known)
        EXPECT_NEAR(rows.at(code).nameX - base, depth * step, 0.5) << code;
}

INSTANTIATE_TEST_SUITE_P(Papers, ChartPaperSizes,
                         testing::Values(Paper{"A1", "A4Portrait"}, Paper{"B1", "EightyColumns"}),
                         [](const auto& info) { return std::string(info.param.what); });

// Accounts added since the last close carry no debit/credit nature; the print
// gives it by the closing rule rather than leave the column blank, and leaves a
// chart that has one alone.
TEST_F(ChartPaper, AccountsWithoutANatureGetOneBeforePrinting)
{
    const struct {
        const char* name;
        const char* dc1101;   // the cash account's nature before printing
        const char* after;
    } cases[] = {
        {"blank", "", "1101|D;11220|C;2101|C;A100|D"},
        {"all set", "C", "1101|C;11220|C;2101|C;A100|D"},
    };
    for (const auto& c : cases) {
        ChartCompany chart;
        ASSERT_TRUE(chart.open(company() + QStringList{accountRow("1101", "現金", "1111", 100, "1", c.dc1101),
                                                       accountRow("11220", "備抵損失", "", -5, "1", "C"),
                                                       accountRow("2101", "短期借款", "", 95, "1", "C"),
                                                       accountRow("A100", "暫記", "", 0, "1", "D")}))
            << c.name;
        QString message;
        const QString file = chart.path("chart.pdf");
        ASSERT_TRUE(reports::PrintChartToPdf(file, &message)) << qPrintable(message);
        EXPECT_EQ(rowsText(*voz::session().GlsDatabase, "SELECT AcCode, AcDC FROM GLF010 ORDER BY AcCode;"), c.after)
            << c.name;
        const QString printed = pdfText(file);
        EXPECT_TRUE(printed.contains(QRegularExpression(QString("1101\\s+現金.*%1").arg(c.dc1101[0] == 'C' ? "貸" : "借"))))
            << c.name << "\n" << qPrintable(printed);
    }
}

// A company whose non-operating classes split 7 into income (71-74) and losses
// (75-78): the paper totals as the screens do, not by the code's first digit.
TEST_F(ChartPaper, TotalsFollowTheConfiguredClassRanges)
{
    const QStringList ranges = parameterRow("科目代號設定", voz::ClassLabel(7), "71", {}, "74")
                               + parameterRow("科目代號設定", voz::ClassLabel(8), "75", {}, "78");
    const QStringList chart = {accountRow("1101", "現金", "", 1000),        accountRow("2101", "短期借款", "", 300, "1", "C"),
                               accountRow("3101", "資本", "", 500, "1", "C"), accountRow("7111", "利息收入", "", 200, "1", "C"),
                               accountRow("7511", "利息費用", "", 50),       accountRow("8111", "其他綜合損益", "", 30)};
    ASSERT_TRUE(m_company.open(company() + ranges + chart));
    QString message;
    ASSERT_TRUE(print(&message)) << qPrintable(message);
    const QString text = pdfText(m_file);
    // Debit: cash and the interest expense of class 8; 8111 lies in no class. Credit: loan, capital, interest income.
    EXPECT_TRUE(text.contains(QRegularExpression("期初金額借方合計\\s+1,050\\.00"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QRegularExpression("期初金額貸方合計\\s+1,000\\.00"))) << qPrintable(text);

    voz::OpeningFigures screen;
    dao::DbError error;
    ASSERT_EQ(voz::session().ClassFirst[8], "75");
    ASSERT_TRUE(voz::ReadOpeningFigures(&screen, &error)) << qPrintable(error.text);
    EXPECT_DOUBLE_EQ(screen.debit, 1050);
    EXPECT_DOUBLE_EQ(screen.credit, 1000);
}

}  // namespace
