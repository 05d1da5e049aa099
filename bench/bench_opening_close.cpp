// Times the close of the account screen (the opening voucher, the hand-over
// to the inventory system and the opening bill) on a company with many
// accounts, against the bare engine doing the same work with prepared
// statements in the same run: reading the chart, writing every row the close
// stores in both files (voucher header and lines; the inventory hand-over,
// bill header and bill lines) and committing both.
//
//   bench_opening_close [--accounts N] [--runs R]
//
// Each run works on a fresh copy of the same company. Prints the median of
// each and their ratio; exits non-zero when a close fails or its voucher is
// not the one the chart calls for.

#include "BenchTable.h"
#include "CloseChart.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "opening/OpeningVoucher.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// Processor time of this thread: the work itself, without the waits for the disk.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double g_lastCpuMs = 0;

bool check(bool ok, const char* what, const dao::DbError& e)
{
    if (!ok)
        std::fprintf(stderr, "%s: %d %s\n", what, e.number, qPrintable(e.text));
    return ok;
}

bool makeCompany(const QString& folder, const std::vector<bench::Account>& chart)
{
    dao::DbError e;
    const QString gls = folder + QStringLiteral("/GLS.MDB");
    const QString ics = folder + QStringLiteral("/ICS.MDB");
    if (!check(templates::writeFile(templates::Kind::Gls, gls, &e), "GLS template", e)
        || !check(templates::writeFile(templates::Kind::Ics, ics, &e), "ICS template", e))
        return false;
    auto db = dao::Database::openFile(gls, &e);
    if (!check(db != nullptr, "open", e))
        return false;
    const char* step = "";
    return check(bench::fillLedger(*db, chart, &step, &e), step, e);
}

bool copyCompany(const QString& from, const QString& to)
{
    for (const char* name : {"GLS.MDB", "ICS.MDB"}) {
        const QString target = to + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(target);
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(name), target))
            return false;
        // On disk before the clock starts: the first commit would otherwise
        // pay for writing out the whole copy.
        QFile copy(target);
        if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
            return false;
    }
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every row the close stored, in both files, as the engine holds it.
struct StoredTable {
    QString table;
    std::vector<std::vector<sqlite3_value*>> rows;
};
struct Written {
    std::vector<StoredTable> gls;
    std::vector<StoredTable> ics;
    size_t voucherLines = 0;
    size_t rows() const
    {
        size_t n = 0;
        for (const auto* side : {&gls, &ics})
            for (const StoredTable& t : *side)
                n += t.rows.size();
        return n;
    }
    ~Written()
    {
        for (auto* side : {&gls, &ics})
            for (StoredTable& t : *side)
                for (auto& row : t.rows)
                    for (sqlite3_value* v : row)
                        sqlite3_value_free(v);
    }
};

bool readRows(sqlite3* db, const QString& table, const QString& where, std::vector<StoredTable>* out)
{
    StoredTable t;
    t.table = table;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM %1 %2").arg(table, where).toUtf8().constData(), -1, &st,
                           nullptr)
        != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<sqlite3_value*> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
        t.rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    out->push_back(std::move(t));
    return rc == SQLITE_DONE;
}

// The template's inventory tables start empty: every row in them after the
// close is one the close stored.
bool readWritten(const QString& folder, Written* out)
{
    sqlite3* gls = nullptr;
    sqlite3* ics = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/GLS.MDB")).constData(), &gls, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/ICS.MDB")).constData(), &ics, SQLITE_OPEN_READONLY, nullptr);
    const QString opening = QStringLiteral("WHERE substr(VoucherNo, 1, 2) = '**'");
    bool ok = readRows(gls, QStringLiteral("GLF020"), opening, &out->gls)
              && readRows(gls, QStringLiteral("GLF030"), opening + QStringLiteral(" ORDER BY VouSEQ"), &out->gls);
    for (const char* t : {"ICF220", "ICF110", "ICF120", "ICF240", "ICF250"})
        ok = ok && readRows(ics, QLatin1String(t), QString(), &out->ics);
    if (!ok)
        std::fprintf(stderr, "reading what the close wrote: %s / %s\n", sqlite3_errmsg(gls), sqlite3_errmsg(ics));
    sqlite3_close(gls);
    sqlite3_close(ics);
    ok = ok && out->gls.front().rows.size() == 1;
    if (ok)
        out->voucherLines = out->gls[1].rows.size();
    return ok;
}

bool insertAll(sqlite3* db, const std::vector<StoredTable>& tables)
{
    for (const StoredTable& t : tables) {
        if (t.rows.empty())
            continue;
        QStringList marks(qsizetype(t.rows.front().size()), QStringLiteral("?"));
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t.table, marks.join(QLatin1Char(','))).toUtf8().constData(),
                               -1, &st, nullptr)
            != SQLITE_OK)
            return false;
        for (const auto& row : t.rows) {
            for (size_t i = 0; i < row.size(); ++i)
                sqlite3_bind_value(st, int(i) + 1, row[i]);
            if (sqlite3_step(st) != SQLITE_DONE) {
                sqlite3_finalize(st);
                return false;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    return true;
}

// The floor: the engine alone doing the close's work with prepared
// statements: the chart read, every row the close stores written into its
// file, the ledger committed first and then the inventory file.
double bareWrite(const QString& folder, const Written& w)
{
    sqlite3* gls = nullptr;
    sqlite3* ics = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/GLS.MDB")).constData(), &gls, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/ICS.MDB")).constData(), &ics, SQLITE_OPEN_READWRITE, nullptr);
    for (sqlite3* db : {gls, ics})
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);   // the same checks as the program's
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    bool ok = sqlite3_exec(gls, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_exec(ics, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* chart = nullptr;
    ok = ok && sqlite3_prepare_v2(gls, "SELECT AcCode, AcName, AcAMT FROM GLF010 ORDER BY AcCode", -1, &chart, nullptr) == SQLITE_OK;
    qint64 read = 0;
    double sum = 0;
    while (ok && sqlite3_step(chart) == SQLITE_ROW) {
        read += sqlite3_column_bytes(chart, 0) + sqlite3_column_bytes(chart, 1);
        sum += sqlite3_column_double(chart, 2);
        ++read;
    }
    sqlite3_finalize(chart);
    ok = ok && insertAll(gls, w.gls) && insertAll(ics, w.ics)
         && sqlite3_exec(gls, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK
         && sqlite3_exec(ics, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    const double ms = t.nsecsElapsed() / 1e6;
    g_lastCpuMs = cpuMs() - cpu;
    if (!ok || read == 0 || !std::isfinite(sum))
        std::fprintf(stderr, "bare engine: %s / %s\n", sqlite3_errmsg(gls), sqlite3_errmsg(ics));
    sqlite3_close(gls);
    sqlite3_close(ics);
    return ok ? ms : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int accounts = 10000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--accounts")
            accounts = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--runs")
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    const QString master = dir.filePath(QStringLiteral("master"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(master);
    QDir().mkpath(work);
    const std::vector<bench::Account> chart = bench::makeChart(accounts);
    if (!makeCompany(master, chart))
        return 2;

    voz::Session& s = voz::session();
    s.User = QStringLiteral("KV");
    s.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);
    const QDate today(2025, 3, 31);

    // One close first, untimed, gives the voucher the bare engine writes;
    // then the two take turns, so that whatever else the machine does weighs
    // on both alike.
    const auto runClose = [&](double* ms) {
        if (!copyCompany(master, work))
            return false;
        dao::DbError e;
        auto gls = dao::Database::openFile(work + QStringLiteral("/GLS.MDB"), &e);
        auto ics = dao::Database::openFile(work + QStringLiteral("/ICS.MDB"), &e);
        if (!gls || !ics)
            return check(false, "open", e);
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        const bool ok = voz::BuildOpeningVoucher(*gls, ics.get(), today, &e);
        *ms = t.nsecsElapsed() / 1e6;
        g_lastCpuMs = cpuMs() - cpu;
        return check(ok, "close", e);
    };
    double ms = 0;
    Written written;
    if (!runClose(&ms) || !readWritten(work, &written))
        return 1;
    if (written.voucherLines != chart.size()) {
        std::fprintf(stderr, "the voucher has %zu lines for %zu accounts\n", written.voucherLines, chart.size());
        return 1;
    }
    std::vector<double> closeMs, closeCpu, bareCpu;
    std::vector<double> bareMs;
    for (int r = 0; r < runs; ++r) {
        if (!runClose(&ms))
            return 1;
        closeMs.push_back(ms);
        closeCpu.push_back(g_lastCpuMs);
        if (!copyCompany(master, work))
            return 2;
        ms = bareWrite(work, written);
        if (ms < 0)
            return 1;
        bareMs.push_back(ms);
        bareCpu.push_back(g_lastCpuMs);
    }

    const double close = median(closeMs);
    const double bare = median(bareMs);
    std::printf("accounts %d, voucher lines %zu, rows stored in both files %zu, runs %d\n", accounts,
                written.voucherLines, written.rows(), runs);
    std::printf("close (voucher, hand-over, bill):            %.1f ms\n", close);
    std::printf("bare engine (chart read, the same rows, both commits): %.1f ms\n", bare);
    std::printf("ratio: %.2f\n", bare > 0 ? close / bare : 0.0);
    // The commits wait for the disk: the fastest runs show the work without its queue.
    std::printf("fastest runs: close %.1f ms, bare engine %.1f ms\n", *std::min_element(closeMs.begin(), closeMs.end()),
                *std::min_element(bareMs.begin(), bareMs.end()));
    std::printf("processor time (medians): close %.1f ms, bare engine %.1f ms, ratio %.2f\n", median(closeCpu),
                median(bareCpu), median(bareCpu) > 0 ? median(closeCpu) / median(bareCpu) : 0.0);
    bench::tableRow(QStringLiteral("close, %1 accounts (SQLite)").arg(accounts), close, bare);
    return 0;
}
