// Times printing the chart of accounts to PDF on a company with many
// accounts: reading the rows through the access layer with the selection
// formula, against the bare engine stepping through the same statement in the
// same run; then the layout and the PDF writing.
//
//   bench_chart_report [--accounts N] [--runs R] [--pdf FILE]
//
// Prints rows, pages and the median times; exits non-zero when the report
// cannot be made or lacks rows.

#include "BenchTable.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "reports/ChartReport.h"
#include "reports/PrintRanges.h"
#include "templates/Templates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the vector by value, so sorting leaves the caller's samples in their order. With an even
// count it returns the upper middle value: for {4, 1, 3, 2} it returns 3, at index 2. An empty
// vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Returns 1 so that main can return it straight away as the exit status.
int fail(const char* what, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", what, why.toUtf8().constData());
    return 1;
}

// The bare engine: the same rows by the same order, every column read.
double bareRead(const QString& path, int* rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The timer starts after the open, so opening the file is not part of the bare time.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM GLF010 ORDER BY AcCode", -1, &st, nullptr);
    *rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Each column is fetched so the engine does the same conversion work the report's read
        // does. Floats are read as doubles, so they are not turned into text.
        for (int c = 0; c < columns; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT)
                (void)sqlite3_column_double(st, c);
            else
                (void)sqlite3_column_text(st, c);
        // main compares this count with the number of accounts, so the bare read must see every
        // row.
        ++*rows;
    }
    sqlite3_finalize(st);
    // The time is taken before the close, so closing is not counted.
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless one is already set, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 10000;
    int runs = 3;
    QString pdf;
    const QStringList args = app.arguments();
    // Reads the arguments as flag and value pairs. A flag left without a value at the end is
    // ignored. --accounts is not clamped, while --runs is at least 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pdf"))
            pdf = args[i + 1];
    }

    QTemporaryDir dir;
    const QString gls = dir.filePath(QStringLiteral("GLS.MDB"));
    dao::DbError e;
    if (!templates::writeFile(templates::Kind::Gls, gls, &e))
        return fail("GLS template", e.text);
    auto db = dao::Database::openFile(gls, &e);
    if (!db)
        return fail("open", e.text);
    std::vector<QVariantList> rows;
    rows.reserve(size_t(accounts));
    for (int i = 0; i < accounts; ++i) {
        // The class digit cycles from 1 to 8 and comes before a six-digit index, so every code is
        // unique. For i = 12: c = 5, code "5000012", AcSort "5005", AcAMT 12 × 1234.56 = 14814.72.
        const int c = 1 + i % 8;
        const QString code = QStringLiteral("%1%2").arg(c).arg(i, 6, 10, QLatin1Char('0'));
        rows.push_back({code, QStringLiteral("科目名稱-%1號帳戶").arg(i), QStringLiteral("1"), QStringLiteral("R"),
                        c == 2 || c == 3 || c == 4 || c == 7 ? QStringLiteral("C") : QStringLiteral("D"),
                        QString::number(c * 1000 + i % 7), (i % 97) * 1234.56});
    }
    if (!db->appendRows(QStringLiteral("GLF010"),
                        {"AcCode", "AcName", "AcType", "AcRML", "AcDC", "AcSort", "AcAMT"}, rows, &e))
        return fail("chart", e.text);

    voz::Session& s = voz::session();
    s.GlsDatabase = db.get();
    s.CompanyName = QStringLiteral("效能測試股份有限公司");
    reports::ReportControl control;
    control.ReportFileName = QStringLiteral(VOZ_SOURCE_DIR "/reports/GLR010.rpt");
    // The check after the loop expects this selection to keep every generated account.
    control.SelectionFormula = reports::ChartSelectionFormula({QStringLiteral("1"), QStringLiteral("8"), {}, {}, {}, {}});
    reports::SetReportFormulas(control, false, QDate::currentDate(), QStringLiteral("會計科目檔"));

    std::vector<double> bare, read, layout, write;
    int bareRows = 0;
    int selected = 0;
    int pages = 0;
    // Without --pdf the file goes into the temporary directory, which is removed with it.
    const QString out = pdf.isEmpty() ? dir.filePath(QStringLiteral("chart.pdf")) : pdf;
    for (int r = 0; r < runs; ++r) {
        // The bare read uses the same file in the same run, just before the report, so both are
        // measured under the same conditions.
        bare.push_back(bareRead(gls, &bareRows));
        reports::PreparedReport report;
        QString error;
        QElapsedTimer t;
        t.start();
        // The chain stops at the first step that fails, and its error is reported under "read".
        // The read time covers all three steps.
        if (!reports::ApplyReportControl(control, &report.definition, &error)
            || !reports::ReadReportData(report.definition, reports::SessionDatabaseFor, &report.data, &error)
            || !reports::EvaluateFormulas(report.definition, &report.formulas, &error))
            return fail("read", error);
        read.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        report.renderer = std::make_unique<reports::ReportRenderer>(report.definition, report.data, report.formulas);
        if (!report.renderer->prepare(&error))
            return fail("layout", error);
        layout.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!reports::WritePdf(report, out, &error))
            return fail("pdf", error);
        write.push_back(t.nsecsElapsed() / 1e6);
        // The row and page counts kept are those of the last run.
        selected = int(report.data.rows.size());
        pages = report.renderer->pageCount();
    }
    // Cleared before db is destroyed at the end of main, so the session does not point at a freed
    // database.
    s.GlsDatabase = nullptr;
    if (selected != accounts || bareRows != accounts)
        return fail("rows", QStringLiteral("%1 selected, %2 read bare, %3 in the chart").arg(selected).arg(bareRows).arg(accounts));

    const double b = median(bare), rd = median(read), l = median(layout), w = median(write);
    std::printf("accounts %d, pages %d, PDF %.0f KiB, runs %d (medians)\n", selected, pages,
                QFileInfo(out).size() / 1024.0, runs);
    std::printf("read rows, bare engine        %8.1f ms\n", b);
    // The ratio is 0 when the bare time is zero, which avoids a division by zero.
    std::printf("read rows, report (selection) %8.1f ms  (x%.1f of bare)\n", rd, b > 0 ? rd / b : 0.0);
    std::printf("layout into pages             %8.1f ms\n", l);
    std::printf("paint and write the PDF       %8.1f ms\n", w);
    std::printf("total report                  %8.1f ms  (x%.1f of the bare read)\n", rd + l + w,
                b > 0 ? (rd + l + w) / b : 0.0);
    // Records the total report time against the bare read's median.
    bench::tableRow(QStringLiteral("chart report to PDF, %1 accounts (vs bare read)").arg(accounts), rd + l + w, b);
    return 0;
}
