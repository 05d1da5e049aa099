// Reading a report's rows through the access layer, on each engine: the
// selection is applied, and codes come in character-code order.

#include "EngineTest.h"
#include "chart/ChartRules.h"
#include "reports/ReportRunner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Runs each test once for every engine in the instantiation below; TearDownTestSuite runs once,
// after the whole suite.
class ReportData : public PerEngineTest<Engine> {
protected:
    static void TearDownTestSuite() { dropServerDatabases(); }
};

TEST_P(ReportData, SelectionAndCodeOrderOnTheEngine)
{
    QTemporaryDir dir;
    auto gls = makeDatabase(engine(), "GLS", dir);
    ASSERT_TRUE(gls);
    // These codes mix digits with both letter cases and are inserted out of order; read back by
    // order=AcCode they must come as digits, then upper case, then lower case, with 11 before
    // 1101.
    const char* codes[] = {"b1", "A1", "1101", "1199" , "11", "Z9", "1102"};
    for (const char* c : codes)
        ASSERT_TRUE(gls->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                                         "VALUES ('%1', '名%1', '1', 'M', 'D', '11', 1);").arg(c),
                                 dao::ExecOption::FailOnError));
    reports::ReportDefinition def;
    QString error;
    ASSERT_TRUE(reports::ParseReportText("source table=GLF010 location=GLS.MDB order=AcCode\nband detail height=5mm\n",
                                         "T.rpt", &def, &error));
    // Only the location written in the source line, GLS.MDB, resolves to the test database; any
    // other location gets nullptr.
    auto from = [&](const QString& location, QString*) { return location == "GLS.MDB" ? gls.get() : nullptr; };
    // Returns the AcCode values joined by commas in the order read, or "error: " followed by the
    // reason, so each check is a single string comparison.
    auto read = [&](const QString& selection) {
        def.selection = selection;
        reports::ReportData data;
        QString why;
        if (!reports::ReadReportData(def, from, &data, &why))
            return "error: " + why;
        // A server may hand the column names over in lower case.
        int code = -1;
        for (int c = 0; c < data.columns.size(); ++c)
            if (data.columns.at(c).compare("AcCode", Qt::CaseInsensitive) == 0)
                code = c;
        if (code < 0)
            return QString("no AcCode column");
        QStringList out;
        for (const QVariantList& row : data.rows)
            out << row.at(code).toString();
        return out.join(",");
    };
    EXPECT_EQ(read(""), "11,1101,1102,1199,A1,Z9,b1");
    // With kTop, the range from '11' to '11' plus kTop keeps 11 and every code beginning with 11,
    // and stops before A1.
    EXPECT_EQ(read("{GLF010.AcCode} >= '11' AND {GLF010.AcCode} <= '11" + QString(voz::upperBoundChar()) + "'"), "11,1101,1102,1199");
    // Every name except 名Z9 contains a 1, and NOT < 'A' drops the codes that begin with a digit,
    // which leaves A1 and b1.
    EXPECT_EQ(read("{GLF010.AcName} LIKE '*1*' AND NOT {GLF010.AcCode} < 'A'"), "A1,b1");
    EXPECT_TRUE(read("{GLF010.Nope} = '1'").startsWith("error: ")) << qPrintable(read("{GLF010.Nope} = '1'"));
    // With a group selection set, reading fails even when the selection itself is empty.
    def.groupSelection = "{GLF010.AcCode} = '11'";
    EXPECT_TRUE(read("").startsWith("error: "));
}

// What only the rows and the paper show is an error naming the report file's line, as the file's own mistakes are.
TEST_P(ReportData, ASumOfATextOrAWidthBelowZeroNamesTheLine)
{
    QTemporaryDir dir;
    auto gls = makeDatabase(engine(), "GLS", dir);
    ASSERT_TRUE(gls);
    ASSERT_TRUE(gls->execute("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                             "VALUES ('1101', '123', '1', 'M', 'D', '11', 5);",
                             dao::ExecOption::FailOnError));
    // This resolver ignores the location and always returns the one database.
    auto from = [&](const QString&, QString*) { return gls.get(); };
    const struct {
        const char* item;
        bool ok;
    } cases[] = {
        {"sum x=0 w=20mm h=5mm \"{GLF010.AcAMT}\"", true},
        {"sum x=0 w=20mm h=5mm \"{GLF010.AcName}\"", false},
        {"sum x=0 w=20mm h=5mm \"{GLF010.AcSort}\"", false},
        {"text x=0 w=10%-50mm h=5mm \"a\"", false},
    };
    for (const auto& c : cases) {
        reports::ReportDefinition def;
        QString error;
        ASSERT_TRUE(reports::ParseReportText(QString("source table=GLF010\nband detail height=5mm\nband report-footer height=5mm\n  ")
                                                 + c.item + "\n",
                                             "/r/T.rpt", &def, &error))
            << qPrintable(error);
        reports::ReportData data;
        // Reading succeeds for every item, because these faults only show in prepare, once the
        // rows and the paper are known.
        ASSERT_TRUE(reports::ReadReportData(def, from, &data, &error)) << qPrintable(error);
        reports::ReportRenderer renderer(def, data, {});
        EXPECT_EQ(renderer.prepare(&error), c.ok) << c.item;
        if (!c.ok)
            EXPECT_TRUE(error.contains("T.rpt 第 4 行")) << qPrintable(error);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportData, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

}  // namespace
