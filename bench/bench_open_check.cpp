// Times the page check a company file gets when it is opened for work, on a
// large general-ledger file, against the bare engine opening the same file
// and running the same check, and against the engine's full integrity check,
// in the same run.
//
//   bench_open_check [--accounts N] [--runs R]
//
// Prints the medians, the check's cost per MiB and the ratios; exits non-zero
// when a check does not pass on the healthy file.

#include "BenchTable.h"
#include "app/DatabaseFiles.h"
#include "dao/Database.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `sql` on a fresh bare connection and steps through its rows; true when the first row is "ok".
bool bareCheck(const QByteArray& path, const char* sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW
              && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int accounts = 300000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("GLS.MDB"));
    dao::DbError e;
    if (!templates::writeFile(templates::Kind::Gls, path, &e)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(e.text));
        return 1;
    }
    {
        auto db = dao::Database::openFile(path, &e);
        if (!db || !db->beginTrans(&e)) {
            std::fprintf(stderr, "open: %s\n", qPrintable(e.text));
            return 1;
        }
        std::vector<QVariantList> rows;
        rows.reserve(size_t(accounts));
        for (int i = 0; i < accounts; ++i)
            rows.push_back({QStringLiteral("%1").arg(i, 9, 10, QLatin1Char('0')), QStringLiteral("會計科目名稱-往來客戶及廠商%1").arg(i),
                            QStringLiteral("1"), QStringLiteral("M"), QStringLiteral("1123"), i * 1.25});
        if (!db->appendRows(QStringLiteral("GLF010"),
                            {QStringLiteral("AcCode"), QStringLiteral("AcName"), QStringLiteral("AcType"), QStringLiteral("AcRML"),
                             QStringLiteral("AcSort"), QStringLiteral("AcAMT")},
                            rows, &e)
            || !db->commitTrans(&e)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(e.text));
            return 1;
        }
    }
    const double mib = QFileInfo(path).size() / 1048576.0;
    const QByteArray native = path.toLocal8Bit();
    std::vector<double> ours, bare, full;
    bool healthy = true;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        {
            auto db = dao::Database::openFile(path, &e);
            QString findings;
            healthy &= db && voz::quickCheckDatabase(*db, &findings);
        }
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        healthy &= bareCheck(native, "PRAGMA quick_check(20)");
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        healthy &= bareCheck(native, "PRAGMA integrity_check");
        full.push_back(t.nsecsElapsed() / 1e6);
    }
    const double o = median(ours), b = median(bare), f = median(full);
    std::printf("file: %d accounts, %.1f MiB, %d runs (file in the page cache)\n", accounts, mib, runs);
    std::printf("open for work with the page check: %8.1f ms  (%.2f ms/MiB)\n", o, o / mib);
    std::printf("bare engine, open + same check:    %8.1f ms\n", b);
    std::printf("bare engine, full integrity check: %8.1f ms\n", f);
    std::printf("ratio ours / bare same check: %.2f; ours / full integrity check: %.2f\n", o / b, o / f);
    bench::tableRow(QStringLiteral("open with page check, %1 accounts").arg(accounts), o, b);
    return healthy ? 0 : 1;
}
