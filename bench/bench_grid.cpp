// Times the account grid on a class of many accounts: opening the grid on the
// class, and an opening amount's commit until the new totals show; each
// beside the bare engine running the same statements in the same run.
//
//   bench_grid [--accounts N] [--runs R]
//
// Prints the medians and their ratios; exits non-zero when the grid shows the
// wrong rows or the totals do not follow the amount.

#include "BenchTable.h"
#include "SuiteTree.h"
#include "accounts/frmVOZ010D.h"
#include "common/Session.h"
#include "grid/GridModel.h"
#include "grid/frmVOZ010G.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The class's rows read as the grid's statement reads them.
double bareOpen(sqlite3* db, int* rows)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM GLF010 WHERE substr(AcCode,1,1) >= '1' AND substr(AcCode,1,1) <= '1' ORDER BY AcCode;",
                       -1, &st, nullptr);
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
        ++n;
    }
    sqlite3_finalize(st);
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

double sumOf(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    double v = 0;
    if (sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The amount written, the class re-read, the class total and the four sides of the chart total.
double bareAmount(sqlite3* db, const QString& code, double amount)
{
    QElapsedTimer t;
    t.start();
    const QByteArray update = QStringLiteral("UPDATE GLF010 SET AcAMT = %1 WHERE AcCode = '%2';").arg(amount).arg(code).toUtf8();
    exec(db, update.constData());
    int rows = 0;
    bareOpen(db, &rows);
    sumOf(db, "SELECT Sum(AcAMT) FROM GLF010 WHERE AcCode >= '1' AND AcCode <= '1\xc3\xbf';");
    const QByteArray line = QStringLiteral("UPDATE GLF030 SET Debit = %1, Credit = 0 WHERE AcCode = '%2' AND substr(VoucherNo,1,2) = '**';")
                                .arg(amount).arg(code).toUtf8();
    exec(db, line.constData());
    for (const char* sign : {"> 0", "< 0"})
        for (const char* classes : {"(AcCode >= '1' AND AcCode <= '1\xc3\xbf') OR (AcCode >= '5' AND AcCode <= '6\xc3\xbf') OR (AcCode >= '8' AND AcCode <= '8\xc3\xbf')",
                                    "(AcCode >= '2' AND AcCode <= '4\xc3\xbf') OR (AcCode >= '7' AND AcCode <= '7\xc3\xbf')"})
            sumOf(db, QStringLiteral("SELECT Sum(AcAMT) FROM GLF010 WHERE (%1) AND AcAMT %2;").arg(classes, sign).toUtf8().constData());
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int accounts = 10000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }

    testsupport::SuiteTree suite;
    if (!suite.ok() || !suite.makeCompany({})) {
        std::fprintf(stderr, "no company\n");
        return 1;
    }
    const QString file = suite.companyFolder() + QStringLiteral("/GLS.MDB");
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        exec(db, "BEGIN;");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES (?, ?, '1', 'R', 'D', '1111', ?);",
                           -1, &st, nullptr);
        for (int i = 0; i < accounts; ++i) {
            const QByteArray code = QStringLiteral("11%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
            const QByteArray name = QStringLiteral("科目%1").arg(i).toUtf8();
            sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, i % 3 == 0 ? 0.0 : (i % 1000) + 0.25);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT;");
        sqlite3_close(db);
    }

    auto* screen = new voz::frmVOZ010D(QString());
    if (!screen->load(suite.program())) {
        std::fprintf(stderr, "the screen did not load\n");
        return 1;
    }
    voz::frmVOZ010G* grid = voz::frmVOZ010G::open(screen);
    if (!grid)
        return 1;
    QApplication::processEvents();
    auto* tabs = grid->findChild<QTabBar*>(QStringLiteral("SSTab1"));
    voz::GridModel* model = grid->model();
    grid->cmdStatusClick();

    sqlite3* bare = nullptr;
    sqlite3_open(file.toUtf8().constData(), &bare);
    std::vector<double> open, openBare, amount, amountBare;
    for (int r = 0; r < runs; ++r) {
        tabs->setCurrentIndex(1);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        tabs->setCurrentIndex(0);
        grid->grid()->viewport()->repaint();
        open.push_back(t.nsecsElapsed() / 1e6);
        if (model->rowCount() != accounts) {
            std::fprintf(stderr, "the grid shows %d rows, not %d\n", model->rowCount(), accounts);
            return 1;
        }
        int rows = 0;
        openBare.push_back(bareOpen(bare, &rows));

        const int row = accounts / 2 + r;
        const QString code = model->storedText(row, voz::GridModel::Code);
        const QString before = grid->findChild<QLabel*>(QStringLiteral("lblList0"))->text();
        // The user is on the cell the amount goes into.
        grid->grid()->setCurrentIndex(model->index(row, voz::GridModel::Amount));
        QApplication::processEvents();
        t.restart();
        model->setData(model->index(row, voz::GridModel::Amount), QString::number(1000000 + r));
        QApplication::processEvents();
        grid->grid()->viewport()->repaint();
        amount.push_back(t.nsecsElapsed() / 1e6);
        if (grid->findChild<QLabel*>(QStringLiteral("lblList0"))->text() == before
            || model->storedText(grid->grid()->currentIndex().row(), voz::GridModel::Code) != code) {
            std::fprintf(stderr, "the totals did not follow the amount, or the cursor left the account\n");
            return 1;
        }
        amountBare.push_back(bareAmount(bare, code, 2000000 + r));
    }
    sqlite3_close(bare);

    const double o = median(open), ob = median(openBare), a = median(amount), ab = median(amountBare);
    std::printf("accounts in the class: %d, runs: %d\n", accounts, runs);
    std::printf("open the grid on the class: %8.1f ms   bare engine: %8.1f ms   ratio %.1f\n", o, ob, ob > 0 ? o / ob : 0);
    std::printf("amount to new totals:       %8.1f ms   bare engine: %8.1f ms   ratio %.1f\n", a, ab, ab > 0 ? a / ab : 0);
    bench::tableRow(QStringLiteral("grid: open a class of %1 accounts").arg(accounts), o, ob);
    bench::tableRow(QStringLiteral("grid: amount to new totals, %1 accounts").arg(accounts), a, ab);
    grid->close();
    delete screen;
    voz::resetSession();
    return 0;
}
