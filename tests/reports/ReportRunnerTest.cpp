// Preparing a report: margins from the settings store, the fixed formulas
// with the make date and signature line, and the control applied to a report file.

#include "ChartCompany.h"
#include "core/SettingsStore.h"
#include "reports/ReportRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string_view>

using namespace testsupport;
using reports::ReportControl;

namespace {

// open stores this as the signature setting, and the tests expect it back unchanged in the note or
// in formula 33.
const QString kSignature = QStringLiteral("核准：　　　覆核：　　　製表：");

class Runner : public testing::Test {
protected:
    // Seeds the company with three parameter rows: the company name, the year-style flag given as
    // "1" or "0", and the signature.
    bool open(const QString& rocYear, const QString& signature, const QString& company = QStringLiteral("測試商行"))
    {
        return m_company.open(parameterRow("公司基本資料", "公司名稱", company)
                              + parameterRow("系統選項", "報表日期採用《民國年》", rocYear)
                              + parameterRow("系統選項", "報表職稱", "", signature));
    }
    ChartCompany m_company;
};

TEST_F(Runner, MakeDateInTheRepublicYearAndSignatureOnEightyBytes)
{
    ASSERT_TRUE(open("1", kSignature));
    ReportControl c;
    c.ReportFileName = m_company.programFolder() + "/GLR010.rpt";
    // SetReportFormulas fills Formulas by fixed index: 0 for the company, 30 for PointValue, 31
    // for the date type, 32 for the make date and 33 for the note; here, with the flag false, 32
    // stays empty and the make date goes into the note.
    reports::SetReportFormulas(c, false, QDate(2024, 3, 5), "會計科目檔");
    // With the flag "1" the year is 2024 - 1911 = 113, and the month and day keep their leading
    // zero.
    const QString make = QStringLiteral("製表日期：113年03月05日");
    // JoinReportNote puts blanks between the two parts to fill 80 bytes, counted as AnsiByteLength
    // counts them, where each CJK character takes two bytes (ab現金 gives 6).
    const QString note = reports::JoinReportNote(make, kSignature);
    EXPECT_EQ(reports::AnsiByteLength(note), 80);
    EXPECT_TRUE(note.startsWith(make + "  "));
    EXPECT_TRUE(note.endsWith("  " + kSignature));
    EXPECT_EQ(c.Formulas[0], "SysCompany='測試商行'");
    EXPECT_EQ(c.Formulas[30], "PointValue = 2");
    EXPECT_EQ(c.Formulas[31], "SysDateType ='1'");
    EXPECT_EQ(c.Formulas[32], "");
    EXPECT_EQ(c.Formulas[33], "ReportNote ='" + note + "'");
    EXPECT_EQ(c.WindowTitle, "會計科目檔");
    // SetReportFormulas also sets QuoteIdentifiers, ViewerSize and ShowOutline; ShowOutline is
    // false here and true for the balance sheet file below.
    EXPECT_TRUE(c.QuoteIdentifiers);
    EXPECT_EQ(c.ViewerSize, 2);
    EXPECT_FALSE(c.ShowOutline);
}

TEST_F(Runner, MakeDateRules)
{
    EXPECT_EQ(reports::MakeDateText(QDate(2024, 3, 5), false), "製表日期：2024年03月05日");
    EXPECT_EQ(reports::MakeDateText(QDate(2024, 12, 25), true), "製表日期：113年12月25日");
    // 1911 would be Republic year 0, and for that date the make date text is empty.
    EXPECT_EQ(reports::MakeDateText(QDate(1911, 1, 1), true), "");
    EXPECT_EQ(reports::AnsiByteLength("ab現金"), 6);
    // Long enough already: joined without blanks.
    const QString longSignature = QString(30, QChar(0x8077));   // 60 bytes
    // The date part alone is more than 20 bytes, so together with the 60-byte signature the total
    // is over 80: no blanks are added and nothing is cut.
    EXPECT_EQ(reports::JoinReportNote("製表日期：2024年03月05日", longSignature), "製表日期：2024年03月05日" + longSignature);
    // With both parts empty, the padding alone makes up the 80 blanks.
    EXPECT_EQ(reports::JoinReportNote("", ""), QString(80, ' '));
}

TEST_F(Runner, BalanceSheetFileGetsTheMakeDateApart)
{
    // Year style "0" keeps the Western year, 2024, in the make date.
    ASSERT_TRUE(open("0", kSignature));
    ReportControl c;
    c.ReportFileName = m_company.programFolder() + "/glrbs11.rpt";
    // For glrbs11.rpt with the flag true, the make date gets formula 32 of its own, and the note
    // holds only the signature.
    reports::SetReportFormulas(c, true, QDate(2024, 3, 5), "t");
    EXPECT_EQ(c.Formulas[32], "MakeDate ='製表日期：2024年03月05日'");
    EXPECT_EQ(c.Formulas[33], "ReportNote ='" + kSignature + "'");
    EXPECT_TRUE(c.ShowOutline);
}

TEST_F(Runner, MarginsFromTheSettingsStore)
{
    ASSERT_TRUE(open("0", ""));
    ReportControl c;
    // With nothing stored, PrepareReport sets the margins to 357 at the top, 2143 at the bottom
    // and 357 on the left.
    reports::PrepareReport(c, false, QDate(2024, 3, 5), "t");
    EXPECT_EQ(c.MarginTop, 357);
    EXPECT_EQ(c.MarginBottom, 2143);
    EXPECT_EQ(c.MarginLeft, 357);
    // The next PrepareReport reads the values stored here: a small number under Top, a text that
    // is no number, and a number that is too large.
    platform::SettingsStore store;
    store.set("RoZor", "CrystalReport", "Top", "1");
    store.set("RoZor", "CrystalReport", "Button", "不是數字");
    store.set("RoZor", "CrystalReport", "Left", "1e9");
    // Top "1" gives 567, the text under Button leaves MarginBottom at 2143, and 1e9 is held at
    // 32767.
    reports::PrepareReport(c, false, QDate(2024, 3, 5), "t");
    EXPECT_EQ(c.MarginTop, 567);
    EXPECT_EQ(c.MarginBottom, 2143);
    EXPECT_EQ(c.MarginLeft, 32767);
}

TEST_F(Runner, QuotesInValuesComeBackAsTheyWere)
{
    // Quotes and an = pattern inside the company name and the signature must not end or change the
    // formula texts they are written into.
    const QString company = "O'Neil 商行 'x' = 'y'";
    const QString signature = "主管：'  會計：";
    ASSERT_TRUE(open("0", signature, company));
    ReportControl c;
    reports::PrepareReport(c, false, QDate(2024, 3, 5), "t");
    c.ReportFileName = m_company.programFolder() + "/GLR010.rpt";
    reports::ReportDefinition def;
    QString error;
    // ApplyReportControl reads GLR010.rpt and takes c's formulas into def; EvaluateFormulas then
    // gives each formula's value, keyed here by its lower-case name.
    ASSERT_TRUE(reports::ApplyReportControl(c, &def, &error)) << qPrintable(error);
    QHash<QString, QVariant> values;
    ASSERT_TRUE(reports::EvaluateFormulas(def, &values, &error)) << qPrintable(error);
    // Both values come back unchanged, so each quote survived being written into a quoted formula
    // and read back.
    EXPECT_EQ(values.value("syscompany").toString(), company);
    EXPECT_TRUE(values.value("reportnote").toString().endsWith(signature));
    EXPECT_EQ(values.value("pointvalue").toInt(), 2);
}

TEST(ApplyControl, LocationsFormulasPaperAndErrors)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("T.rpt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file itself names ABCW001.MDB and formula A = 1, and the control set up below replaces
    // both.
    f.write("source table=GLF010 location=ABCW001.MDB order=AcCode\nformula A = 1\nband detail height=5mm\n");
    f.close();
    ReportControl c;
    c.ReportFileName = file;
    // 1440 control units become 25.4 mm in marginsMm.
    c.MarginTop = 1440;
    c.DataFiles[0] = "/data/other/XYZW999.MDB";   // a work database stands for any work database
    c.DataFiles[2] = "/data/later/GLS.MDB";       // after an empty entry: ignored
    // Formula 7 adds B and formula 8 replaces A, so def holds two formulas and A's text is 2.
    c.Formulas[7] = "B = 'b'";
    c.Formulas[8] = "A = 2";
    // The table name and the braces are dropped while the leading - stays: -{GLF010.AcName}
    // becomes -AcName.
    c.SortFields[0] = "-{GLF010.AcName}";
    // With Paper set to B2, pageMm must be 279.4 by 241.3.
    c.Paper = "B2";
    reports::ReportDefinition def;
    QString error;
    ASSERT_TRUE(reports::ApplyReportControl(c, &def, &error)) << qPrintable(error);
    EXPECT_EQ(def.table.location, "/data/other/XYZW999.MDB");
    EXPECT_DOUBLE_EQ(def.marginsMm.top(), 25.4);
    EXPECT_EQ(def.formulas.size(), 2);
    EXPECT_EQ(def.formulas.at(def.formulaIndex("A")).second, "2");
    EXPECT_EQ(def.order, QStringList{"-AcName"});
    EXPECT_EQ(def.pageMm(), QSizeF(279.4, 241.3));

    // A handed-over formula naming one there is not is no empty value.
    c.Formulas[8] = "A = {@Nope}";
    // Applying still succeeds, because the missing name is only found at evaluation, and that
    // message must quote {@Nope}.
    ASSERT_TRUE(reports::ApplyReportControl(c, &def, &error)) << qPrintable(error);
    QHash<QString, QVariant> values;
    EXPECT_FALSE(reports::EvaluateFormulas(def, &values, &error));
    EXPECT_TRUE(error.contains("{@Nope}")) << qPrintable(error);
    // Put back, so the failures that follow come only from formula 9.
    c.Formulas[8] = "A = 2";

    // An unterminated literal in a handed-over formula fails at apply time, and the message names
    // the formula, C.
    c.Formulas[9] = "C = 'unterminated";
    EXPECT_FALSE(reports::ApplyReportControl(c, &def, &error));
    EXPECT_TRUE(error.contains("C")) << qPrintable(error);
    c.Formulas[9] = "no equals sign";
    EXPECT_FALSE(reports::ApplyReportControl(c, &def, &error));
    // A report file that does not exist fails, and the message names the file.
    c.ReportFileName = dir.filePath("missing.rpt");
    EXPECT_FALSE(reports::ApplyReportControl(c, &def, &error));
    EXPECT_TRUE(error.contains("missing.rpt")) << qPrintable(error);
}

TEST(ReportFile, BrokenFilesNameTheLine)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;   // bytes of the file, NUL and all
        const char* line;
    } cases[] = {
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=10% \"{GLF010.AcCode}\n", "第 3 行"},
        {"source table=GLF010; DROP TABLE X\nband detail height=5mm\n", "第 1 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=ten h=5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband middle height=5mm\n", "第 2 行"},
        {"source table=GLF010\n  text x=0 w=1mm h=5mm \"a\"\nband detail height=5mm\n", "第 2 行"},
        {"band detail height=5mm\n", "source"},
        {"source table=GLF010\nformula X = 'open\nband detail height=5mm\n", "第 2 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=100%-mm w=1mm h=5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=1mm h=5mm step=10% \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband page-header height=5mm\n  text x=0 w=1mm h=5mm wrap \"a\"\nband detail height=5mm\n",
         "第 3 行"},
        {"source table=GLF010\ndepth D field=AcCode\nclass d field=AcCode\nband detail height=5mm\n", "第 3 行"},
        {"source table=GLF010\ndepth D\nband detail height=5mm\n", "第 2 行"},
        // A formula that is not there, wherever it is named.
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=1mm h=5mm \"{@NoSuchFormula}\"\n", "第 3 行"},
        {"source table=GLF010\nformula A = 2\nband detail height=5mm\n  text x=0 w=1mm h=5mm decimals={@B} \"{GLF010.AcAMT}\"\n",
         "第 4 行"},
        {"source table=GLF010\nformula A = {@B}\nband detail height=5mm\n", "第 2 行"},
        {"source table=GLF010\nband detail height=5mm\nband report-footer height=5mm\n"
         "  sum x=0 w=1mm h=5mm when=\"{GLF010.AcCode} >= {@First}\" \"{GLF010.AcAMT}\"\n",
         "第 4 行"},
        {"source table=GLF010\nselect \"{GLF010.AcCode} = {@Code}\"\nband detail height=5mm\n", "第 2 行"},
        // The report's own selection is read as every other formula is.
        {"source table=GLF010\nselect \"{GLF010.AcCode} >=\"\nband detail height=5mm\n", "第 2 行"},
        {"source table=GLF010\nselect \"'1101'\"\nband detail height=5mm\n", "第 2 行"},
        {"source table=GLF010\nselect {GLF010.AcCode} = '1'\nband detail height=5mm\n", "第 2 行"},
        // Rows printed on top of each other, and sizes below zero.
        {"source table=GLF010\nband detail height=0\n  text x=0 w=1mm h=5mm \"{GLF010.AcCode}\"\n", "第 2 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=-5mm h=5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=-10% h=5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=-1mm w=5mm h=5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=5mm h=-5mm \"a\"\n", "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  line x=0 w=5mm width=-1mm\n", "第 3 行"},
        {"source table=GLF010\nmargins top=-1mm\nband detail height=5mm\n", "第 2 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=5mm h=5mm decimals=two \"a\"\n", "第 3 行"},
        // Bytes that are no text.
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=5mm h=5mm \"a\0b\"\n"sv, "第 3 行"},
        {"source table=GLF010\nband detail height=5mm\n  text x=0 w=5mm h=5mm \"\xb7\x7c\xaa\xf7\"\n", "第 3 行"},
    };
    // Each broken text must fail with a message naming the file and the line as 第 N 行; the text
    // without a source line names "source" instead.
    for (const auto& c : cases) {
        reports::ReportDefinition def;
        QString error;
        // Built from data and size, the array keeps the NUL in the one case that has it, where a
        // plain char* would end the text early.
        const QByteArray bytes(c.text.data(), qsizetype(c.text.size()));
        EXPECT_FALSE(reports::ParseReportBytes(bytes, "/x/X.rpt", &def, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.line)) && error.contains("X.rpt")) << qPrintable(error);
    }
    // The same statements, written right, are read.
    reports::ReportDefinition def;
    QString error;
    // The correct counterpart: a formula may name one defined above it, the selection and
    // decimals= may name formulas, and a text may mix literal characters with {@Code}.
    EXPECT_TRUE(reports::ParseReportBytes("\xef\xbb\xbfsource table=GLF010\nformula Code = '1'\nformula A = {@Code}\n"
                                          "select \"{GLF010.AcCode} >= {@Code}\"\n"
                                          "band detail height=5mm\n  text x=0 w=5mm h=5mm decimals={@A} \"現金{@Code}\"\n",
                                          "/x/X.rpt", &def, &error))
        << qPrintable(error);
    // The selection is stored as written, with {@Code} not yet replaced.
    EXPECT_EQ(def.selection, "{GLF010.AcCode} >= {@Code}");
}

// What stands in a report file's place and is no file is refused at once, naming it.
TEST(ReportFile, ADeviceAPipeOrAFolderIsNoReportFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString zero = dir.filePath("zero.rpt"), pipe = dir.filePath("pipe.rpt"), folder = dir.filePath("folder.rpt");
    // A link to /dev/zero would give bytes without end, opening a FIFO for reading blocks until a
    // writer opens it, and a folder cannot be read as a file; each must fail within 2 seconds and
    // name its path.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {zero, pipe, folder}) {
        QElapsedTimer t;
        t.start();
        reports::ReportDefinition def;
        QString error;
        EXPECT_FALSE(reports::ReadReportFile(path, &def, &error)) << qPrintable(path);
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
        EXPECT_LT(t.elapsed(), 2000) << qPrintable(path);
    }
}

TEST(ReportFile, LengthsFromEitherEdge)
{
    reports::ReportDefinition def;
    QString error;
    ASSERT_TRUE(reports::ParseReportText("source table=T\nband detail height=5mm\n"
                                         "  text x=100%-27mm w=40%+1cm h=5mm \"a\"\n"
                                         "  text x=2in w=100%-96mm h=5mm \"b\"\n",
                                         "L.rpt", &def, &error))
        << qPrintable(error);
    const auto& items = def.bands.first().items;
    ASSERT_EQ(items.size(), 2);
    // x = 100%-27mm of 200 is 200 - 27 = 173, and w = 40%+1cm is 80 + 10 = 90.
    EXPECT_DOUBLE_EQ(items[0].x.resolve(200), 173);
    EXPECT_DOUBLE_EQ(items[0].w.resolve(200), 90);
    // 2in is 2 × 25.4 = 50.8, and 100%-96mm of 150 is 150 - 96 = 54.
    EXPECT_DOUBLE_EQ(items[1].x.resolve(200), 50.8);
    EXPECT_DOUBLE_EQ(items[1].w.resolve(150), 54);
}

// Computed fields are computed over every row before the selection keeps some.
TEST(ReportFile, ComputedFieldsSeeTheWholeTable)
{
    reports::ReportDefinition def;
    QString error;
    ASSERT_TRUE(reports::ParseReportText("source table=T\ndepth AcDepth field=Code\nband detail height=5mm\n", "C.rpt",
                                         &def, &error))
        << qPrintable(error);
    QStringList columns = {"Code", "Name"};
    std::vector<QVariantList> rows;
    for (const char* code : {"1", "11-12", "111", "1111", "9999"})
        rows.push_back({QString::fromUtf8(code), QString()});
    // The depth column is appended to every row here, before any selection could drop rows.
    ASSERT_TRUE(reports::AddComputedFields(def, &columns, &rows, &error)) << qPrintable(error);
    EXPECT_EQ(columns, (QStringList{"Code", "Name", "AcDepth"}));
    QStringList depths;
    for (const QVariantList& row : rows)
        depths << row.at(2).toString();
    // 1 and 9999 get 0 while 1111 gets 3, although 9999 and 1111 have the same length: a depth
    // depends on the other codes present, not on the length of the code alone.
    EXPECT_EQ(depths.join(","), "0,1,2,3,0");

    // A computed field may not hide a column of the table, and needs its source.
    ASSERT_TRUE(reports::ParseReportText("source table=T\ndepth Name field=Code\nband detail height=5mm\n", "C.rpt", &def,
                                         &error));
    // Naming the depth field Name, a column the table already has, is refused at its line, 2.
    EXPECT_FALSE(reports::AddComputedFields(def, &columns, &rows, &error));
    EXPECT_TRUE(error.contains("第 2 行")) << qPrintable(error);
    ASSERT_TRUE(reports::ParseReportText("source table=T\nclass K field=Nope\nband detail height=5mm\n", "C.rpt", &def,
                                         &error));
    // A class field that reads a column the table lacks is refused, and the message names that
    // column.
    EXPECT_FALSE(reports::AddComputedFields(def, &columns, &rows, &error));
    EXPECT_TRUE(error.contains("Nope")) << qPrintable(error);
}

}  // namespace
