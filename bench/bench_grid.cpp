// Times, on a chart of many accounts beside one of few, what a bookkeeper
// waits for while typing opening amounts:
//   - the grid opened by the maintenance screen's command, until the rows of
//     its first class are painted;
//   - an amount typed into the grid and committed with Enter, until the class
//     and chart totals are painted again;
//   - the same on the maintenance screen (the amount field left with Enter).
// The two sizes take turns in each run (each from a fresh copy of its
// database); a run's ratio is large over small, and the table gives the median
// of those ratios with their range, wall clock and processor time. The engine
// alone doing the same work on the large chart, on a copy of its file, is
// printed beside it.
//
//   bench_grid [--accounts N] [--small M] [--runs R]
//
// Exits non-zero when the grid shows the wrong rows, or the totals or the
// stored amount do not follow what was typed.

#include "BenchTable.h"
#include "SuiteTree.h"
#include "accounts/frmVOZ010D.h"
#include "chart/ChartTotals.h"
#include "common/PickerLists.h"
#include "common/Session.h"
#include "forms/BoundTextBox.h"
#include "forms/DataControl.h"
#include "grid/GridCommand.h"
#include "grid/GridModel.h"
#include "grid/frmVOZ010G.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall clock and processor time of one piece of work.
class Stopwatch {
public:
    Stopwatch() : m_cpu(cpuMs()) { m_wall.start(); }
    double wall() const { return m_wall.nsecsElapsed() / 1e6; }
    double cpu() const { return cpuMs() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

struct Samples {
    std::vector<double> wall, cpu;
    void add(const Stopwatch& w)
    {
        wall.push_back(w.wall());
        cpu.push_back(w.cpu());
    }
};

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString codeOf(int i) { return QStringLiteral("11%1").arg(i, 6, 10, QLatin1Char('0')); }

bool makeChart(const QString& file, int accounts)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    exec(db, "BEGIN;");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES (?, ?, '1', 'R', 'D', '1111', ?);",
                       -1, &st, nullptr);
    for (int i = 0; i < accounts; ++i) {
        const QByteArray code = codeOf(i).toUtf8();
        const QByteArray name = QStringLiteral("科目%1").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, i % 3 == 0 ? 0.0 : (i % 1000) + 0.25);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // A few accounts of the other side, so the chart totals have both.
    exec(db, "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcAMT) VALUES ('2101', '應付', '1', 'R', 'C', 500.5);");
    const bool ok = exec(db, "COMMIT;");
    sqlite3_close(db);
    return ok;
}

QString storedAmount(const QString& file, const QString& code)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT AcAMT FROM GLF010 WHERE AcCode = '%1';").arg(code).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    QString v;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = QString::number(sqlite3_column_double(st, 0), 'f', 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

void paintTotals(QWidget* form)
{
    for (auto* label : form->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lblList[0-2]$"))))
        label->repaint();
    form->findChild<QTabBar*>(QStringLiteral("SSTab1"))->repaint();
}

QString totalsText(QWidget* form)
{
    return form->findChild<QLabel*>(QStringLiteral("lblList0"))->text()
           + form->findChild<QTabBar*>(QStringLiteral("SSTab1"))->tabText(0);
}

bool fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// One session on one chart: the screen's amount, the grid opened, the grid's amount.
bool session(testsupport::SuiteTree& suite, const QString& gls, int accounts, int run, Samples* screenAmount,
             Samples* gridOpen, Samples* gridAmount, Samples* rescan)
{
    voz::frmVOZ010D screen{QString()};
    if (!screen.load(suite.program()))
        return fail("the screen did not load");
    bool totalsShown = false;
    QObject::connect(&screen, &voz::frmVOZ010D::totalsShown, [&] { totalsShown = true; });
    screen.show();
    QApplication::setActiveWindow(&screen);
    for (QElapsedTimer w; !w.isValid() || (!totalsShown && w.elapsed() < 60000);) {
        if (!w.isValid())
            w.start();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!totalsShown)
        return fail("the screen showed no totals");

    // The screen: an account in the middle, in modify mode, its amount typed and left with Enter.
    const QString screenCode = codeOf(accounts / 2 + run);
    screen.findChild<QPushButton*>(QStringLiteral("CmdStatus"))->click();
    if (!voz::SeekRecord(screen.data1(), QStringLiteral("AcCode"), screenCode))
        return fail("no account to seek on the screen");
    auto* amountBox = screen.txtFile(5);
    amountBox->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    amountBox->selectAll();
    QTest::keyClick(amountBox, Qt::Key_Delete);
    const QString screenTyped = QString::number(300000 + run) + QStringLiteral(".50");
    QTest::keyClicks(amountBox, screenTyped);
    const QString before = totalsText(&screen);
    {
        Stopwatch w;
        QTest::keyClick(amountBox, Qt::Key_Return);
        QApplication::processEvents();
        paintTotals(&screen);
        screenAmount->add(w);
    }
    if (storedAmount(gls, screenCode) != screenTyped || totalsText(&screen) == before)
        return fail("the screen's amount was not stored or its totals did not follow it");

    // The grid from the screen's command, until its first class's rows are painted.
    voz::frmVOZ010G* grid = nullptr;
    {
        Stopwatch w;
        screen.findChild<QAction*>(QStringLiteral("Grid"))->trigger();
        grid = screen.findChild<voz::frmVOZ010G*>();
        if (!grid)
            return fail("the grid did not open");
        QApplication::processEvents();
        grid->grid()->viewport()->repaint();
        paintTotals(grid);
        gridOpen->add(w);
    }
    voz::GridModel* model = grid->model();
    if (model->rowCount() == 0 || model->storedText(0, voz::GridModel::Code) != codeOf(0))
        return fail("the grid does not show the first class from its first account");

    // The grid: an amount typed into a cell and committed with Enter.
    grid->cmdStatusClick();
    const int row = std::min(model->rowCount() - 1, 40 + run);
    const QString gridCode = model->storedText(row, voz::GridModel::Code);
    grid->grid()->setCurrentIndex(model->index(row, voz::GridModel::Amount));
    grid->grid()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(grid->grid(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor)
        return fail("no editor on the amount cell");
    editor->selectAll();
    const QString gridTyped = QString::number(700000 + run) + QStringLiteral(".25");
    QTest::keyClicks(editor, gridTyped);
    const QString gridBefore = totalsText(grid);
    {
        Stopwatch w;
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        grid->grid()->viewport()->repaint();
        paintTotals(grid);
        gridAmount->add(w);
    }
    const QModelIndex at = grid->grid()->currentIndex();
    if (storedAmount(gls, gridCode) != gridTyped || totalsText(grid) == gridBefore
        || model->storedText(at.row(), voz::GridModel::Code) != gridCode)
        return fail("the grid's amount was not stored, its totals did not follow it, or the cursor left the account");
    grid->close();
    QApplication::processEvents();

    // Where no difference is known (F5, the first show) the totals are read whole.
    voz::OpeningFigures figures;
    {
        Stopwatch w;
        voz::ForgetKeptTotals();
        if (!voz::ReadOpeningFigures(&figures, nullptr))
            return fail("the totals were not read");
        rescan->add(w);
    }
    return true;
}

// The engine alone on a copy of the large chart: the rows the grid opens
// with, an amount written with its voucher line, and the sums a rescan of the
// chart needs.
struct Bare {
    Samples open, amount, sums, summing;
};

double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

void readAll(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
    sqlite3_finalize(st);
}

void bareRun(sqlite3* db, int run, Bare* bare)
{
    bare->open.wall.push_back(timed([&] {
        readAll(db, "SELECT * FROM GLF010 WHERE AcCode >= '1' AND substr(AcCode,1,1) >= '1' AND substr(AcCode,1,1) <= '1' "
                    "ORDER BY AcCode LIMIT 256;");
    }));
    const QString code = codeOf(40 + run);
    bare->amount.wall.push_back(timed([&] {
        exec(db, QStringLiteral("UPDATE GLF010 SET AcAMT = %1 WHERE AcCode = '%2';").arg(900000 + run).arg(code).toUtf8().constData());
        exec(db, QStringLiteral("UPDATE GLF030 SET Debit = %1, Credit = 0 WHERE AcCode = '%2' AND substr(VoucherNo,1,2) = '**';")
                     .arg(900000 + run).arg(code).toUtf8().constData());
    }));
    bare->sums.wall.push_back(timed([&] { readAll(db, "SELECT AcCode, AcAMT FROM GLF010;"); }));
    // The chart's totals summed by the engine in one pass, as they were before they were kept.
    static const QByteArray summing = [] {
        QStringList sums;
        const char* const ranges[] = {"AcCode >= '1' AND AcCode <= '1\xc3\xbf'", "AcCode >= '2' AND AcCode <= '2\xc3\xbf'",
                                      "AcCode >= '3' AND AcCode <= '3\xc3\xbf'", "AcCode >= '4' AND AcCode <= '4\xc3\xbf'",
                                      "AcCode >= '5' AND AcCode <= '5\xc3\xbf'", "AcCode >= '6' AND AcCode <= '6\xc3\xbf'",
                                      "AcCode >= '7' AND AcCode <= '7\xc3\xbf'", "AcCode >= '8' AND AcCode <= '8\xc3\xbf'"};
        for (const char* r : ranges)
            sums << QStringLiteral("Sum(iif(%1, AcAMT, NULL))").arg(QString::fromUtf8(r));
        const QString debit = QStringLiteral("(%1 OR %2 OR %3 OR %4)").arg(ranges[0], ranges[4], ranges[5], ranges[7]);
        const QString credit = QStringLiteral("(%1 OR %2 OR %3 OR %4)").arg(ranges[1], ranges[2], ranges[3], ranges[6]);
        for (const QString& side : {debit, credit})
            for (const char* sign : {"> 0", "< 0"})
                sums << QStringLiteral("Sum(iif(AcAMT %1 AND %2, AcAMT, NULL))").arg(QString::fromUtf8(sign), side);
        return (QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" FROM GLF010;")).toUtf8();
    }();
    bare->summing.wall.push_back(timed([&] { readAll(db, summing.constData()); }));
}

void row(const QString& work, const Samples& large, const Samples& small, int accounts, int smallAccounts)
{
    bench::tableRow(QStringLiteral("grid: %1, %2 vs %3 accounts").arg(work).arg(accounts).arg(smallAccounts),
                    bench::median(large.wall), bench::median(small.wall), bench::pairRatios(large.wall, small.wall));
    bench::tableRow(QStringLiteral("grid: %1, cpu, %2 vs %3 accounts").arg(work).arg(accounts).arg(smallAccounts),
                    bench::median(large.cpu), bench::median(small.cpu), bench::pairRatios(large.cpu, small.cpu));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 10000;
    int smallAccounts = 100;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--small"))
            smallAccounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    // The accounts typed into lie in the middle of each chart and among the grid's first rows.
    smallAccounts = std::max(smallAccounts, 50 + runs + 1);
    accounts = std::max(accounts, smallAccounts);

    testsupport::SuiteTree suite;
    if (!suite.ok() || !suite.makeCompany({}))
    {
        fail("no company");
        return 1;
    }
    grid::InstallGridCommand();
    const QString gls = suite.companyFolder() + QStringLiteral("/GLS.MDB");
    QTemporaryDir charts;
    const QString charted[2] = {charts.filePath(QStringLiteral("small.MDB")), charts.filePath(QStringLiteral("large.MDB"))};
    const int sizes[2] = {smallAccounts, accounts};
    for (int k = 0; k < 2; ++k)
        if (!QFile::copy(gls, charted[k]) || !makeChart(charted[k], sizes[k]))
        {
            fail("the charts were not made");
            return 1;
        }
    const QString bareFile = charts.filePath(QStringLiteral("bare.MDB"));
    QFile::copy(charted[1], bareFile);
    sqlite3* bareDb = nullptr;
    sqlite3_open(bareFile.toUtf8().constData(), &bareDb);

    Samples screenAmount[2], gridOpen[2], gridAmount[2], rescan[2];
    Bare bare;
    for (int r = 0; r < runs; ++r) {
        // The sizes take turns, and which goes first does too.
        for (int k : {r % 2, 1 - r % 2}) {
            QFile::remove(gls);
            const bool ok = QFile::copy(charted[k], gls) && session(suite, gls, sizes[k], r, &screenAmount[k], &gridOpen[k], &gridAmount[k], &rescan[k]);
            voz::resetSession();
            if (!ok)
                return 1;
        }
        bareRun(bareDb, r, &bare);
    }
    sqlite3_close(bareDb);

    std::printf("accounts: %d against %d, runs: %d\n", accounts, smallAccounts, runs);
    const struct {
        const char* work;
        const Samples* samples;
    } rows[] = {{"open from the screen", gridOpen}, {"amount in the grid to totals", gridAmount},
                {"amount on the screen to totals", screenAmount}};
    for (const auto& r : rows)
        std::printf("%-32s %8.1f ms (cpu %6.1f) against %8.1f ms (cpu %6.1f)\n", r.work, bench::median(r.samples[1].wall),
                    bench::median(r.samples[1].cpu), bench::median(r.samples[0].wall), bench::median(r.samples[0].cpu));
    for (const auto& r : rows)
        row(QString::fromUtf8(r.work), r.samples[1], r.samples[0], accounts, smallAccounts);
    // What the engine alone needs on the large chart, beside the program's time there.
    bench::tableRow(QStringLiteral("grid: open, %1 accounts, engine alone: its first rows").arg(accounts),
                    bench::median(gridOpen[1].wall), bench::median(bare.open.wall),
                    bench::pairRatios(gridOpen[1].wall, bare.open.wall));
    bench::tableRow(QStringLiteral("grid: amount, %1 accounts, engine alone: the row and its voucher line").arg(accounts),
                    bench::median(gridAmount[1].wall), bench::median(bare.amount.wall),
                    bench::pairRatios(gridAmount[1].wall, bare.amount.wall));
    bench::tableRow(QStringLiteral("grid: totals read whole, %1 accounts, engine alone: its codes and amounts").arg(accounts),
                    bench::median(rescan[1].wall), bench::median(bare.sums.wall), bench::pairRatios(rescan[1].wall, bare.sums.wall));
    bench::tableRow(QStringLiteral("grid: totals read whole, %1 accounts, engine alone: summed in one statement").arg(accounts),
                    bench::median(rescan[1].wall), bench::median(bare.summing.wall),
                    bench::pairRatios(rescan[1].wall, bare.summing.wall));
    return 0;
}
