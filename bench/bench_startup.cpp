// Times the program's start-up on a chart of N accounts against the same
// program on an empty chart, in the same run, alternated: to its first record
// painted, and on to its class and chart totals shown. Each start is a whole
// process (the installed program, offscreen, told by VOZ_EXIT_WHEN_SHOWN when
// to end); processor time and peak memory are the kernel's figures for that
// process. Beside it, the engine alone doing what the start-up reads from the
// chart (the first keys, the count, the first rows, then the totals scan) on
// the same two files: what a chart of N accounts costs at the least. The
// measured starts find the files as the program left them, so that no start
// reads them through for damage (a start after another program wrote to the
// file does: bench_open_check times that check). Then, in
// this process, moves, SeekRecord and bookmarks on the screen's record set over
// N accounts against 100.
//
//   bench_startup [--accounts N] [--runs R] [--suite DIR]
//
// --suite takes an installed suite (its RoZor folder) instead of installing
// this build. Exits non-zero when a start does not show the first record or
// a seek lands on the wrong row.

#include "BenchTable.h"
#include "ProcessRun.h"
#include "common/PickerLists.h"
#include "dao/Database.h"
#include "dao/RowStore.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The page check the program runs on opening a company file that is not as
// it left it. Every measured start here finds the file as the start before
// left it (the first starts, not measured, check it), so the bare side reads
// the file's header and times as the program does in place of the check.

namespace {

QString codeOf(int i)
{
    // Four classes, a quarter of the chart each.
    return QStringLiteral("%1%2").arg(1 + i % 4).arg(i, 9, 10, QLatin1Char('0'));
}

bool run(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s%s\n", qPrintable(program), qPrintable(args.join(' ')),
                     p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

QString findCompanyFile(const QString& suite)
{
    QDirIterator it(suite + QStringLiteral("/KvDbs"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (it.fileName().compare(QLatin1String("GLS.MDB"), Qt::CaseInsensitive) == 0 && !f.contains(QLatin1String("/Corvane/")))
            return f;
    }
    return {};
}

// The bare engine adding the accounts, so that the figures do not depend on the import.
bool fill(const QString& file, int accounts)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toLocal8Bit().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES (?, ?, '1', 'M', '1123', ?)",
                       -1, &st, nullptr);
    bool ok = st != nullptr;
    for (int i = 0; ok && i < accounts; ++i) {
        const QByteArray code = codeOf(i).toUtf8();
        const QByteArray name = QStringLiteral("會計科目名稱-往來客戶及廠商%1").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 3, i * 1.25);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct Start {
    double ms = 0;
    double cpuMs = 0;
    double peakMiB = 0;
    QString shown;
};

// One start of the program as a whole process, until it has painted its first
// record (`stop` "1") or its totals ("totals").
bool startOnce(const QString& program, const QString& scratch, const char* stop, Start* out)
{
    bench::ProcessSpec spec;
    spec.program = program;
    spec.environment = bench::environmentWith({"QT_QPA_PLATFORM=", "VOZ_EXIT_WHEN_SHOWN="},
                                              {"QT_QPA_PLATFORM=offscreen", QByteArray("VOZ_EXIT_WHEN_SHOWN=") + stop});
    spec.output = scratch + QStringLiteral("/shown.txt");
    spec.errorsToOutput = false;
    spec.sayFailure = false;
    const bench::ProcessRun run = bench::runProcess(spec);
    out->ms = run.ms;
    out->cpuMs = run.cpuMs;
    out->peakMiB = run.peakMiB;
    QFile f(spec.output);
    f.open(QIODevice::ReadOnly);
    out->shown = QString::fromUtf8(f.readAll()).trimmed();
    return run.ok;
}

// The engine alone reading what the start-up reads from the chart: the first
// keys in the screen's order, the count, the first rows by key (up to here
// into *firstRecordMs), then the totals in one scan. Processor time of this
// thread, in ms.
double bareStart(const QString& file, bool* right, double* firstRecordMs)
{
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        *right = false;
        return 0;
    }
    auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s\n", sqlite3_errmsg(db));
            *right = false;
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    struct stat st {};
    if (::stat(file.toLocal8Bit().constData(), &st) != 0)
        *right = false;
    each("PRAGMA data_version", [](sqlite3_stmt*) {});
    // The keys kept as the program keeps them: one buffer of their bytes.
    std::string keys;
    std::vector<unsigned> ends;
    const std::string firstKeys =
        "SELECT AcCode FROM GLF010 ORDER BY AcCode LIMIT " + std::to_string(dao::RowStore::keyChunk);
    each(firstKeys.c_str(), [&](sqlite3_stmt* st) {
        keys.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
        ends.push_back(unsigned(keys.size()));
    });
    qint64 count = -1;
    each("SELECT COUNT(*) FROM GLF010", [&](sqlite3_stmt* st) { count = sqlite3_column_int64(st, 0); });
    std::string first = "SELECT * FROM GLF010 WHERE AcCode IN (";
    for (size_t i = 0; i < ends.size() && i < 32; ++i) {
        const size_t begin = i ? ends[i - 1] : 0;
        first += (i ? ",'" : "'") + keys.substr(begin, ends[i] - begin) + "'";
    }
    first += ")";
    int firstRows = 0;
    each(first.c_str(), [&](sqlite3_stmt*) { ++firstRows; });
    if (firstRows != int(std::min<size_t>(ends.size(), 32)) || count < qint64(ends.size()))
        *right = false;
    getrusage(RUSAGE_THREAD, &after);
    *firstRecordMs = bench::cpuMs(after) - bench::cpuMs(before);
    std::string sums = "SELECT ";
    const char* classes[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    auto range = [&](const char* c) {
        return std::string("(AcCode >= '") + c + "' AND AcCode <= '" + c + "\xc3\xbf')";
    };
    for (const char* c : classes)
        sums += "sum(CASE WHEN " + range(c) + " THEN AcAMT END), ";
    const std::string debit = "(" + range("1") + " OR " + range("5") + " OR " + range("6") + " OR " + range("8") + ")";
    const std::string credit = "(" + range("2") + " OR " + range("3") + " OR " + range("4") + " OR " + range("7") + ")";
    sums += "sum(CASE WHEN AcAMT > 0 AND " + debit + " THEN AcAMT END), sum(CASE WHEN AcAMT < 0 AND " + credit
            + " THEN AcAMT END), sum(CASE WHEN AcAMT > 0 AND " + credit + " THEN AcAMT END), sum(CASE WHEN AcAMT < 0 AND "
            + debit + " THEN AcAMT END) FROM GLF010";
    double total = 0;
    each(sums.c_str(), [&](sqlite3_stmt* st) { total += sqlite3_column_double(st, 0); });
    sqlite3_close(db);
    getrusage(RUSAGE_THREAD, &after);
    return bench::cpuMs(after) - bench::cpuMs(before);
}

// A company file of `accounts` rows made from the template, for the in-process moves.
std::unique_ptr<dao::Database> chartFile(const QString& path, int accounts)
{
    dao::DbError e;
    if (!templates::writeFile(templates::Kind::Gls, path, &e) || !fill(path, accounts))
        return nullptr;
    return dao::Database::openFile(path, &e);
}

// The screen's set opened (into *openMs), then the first record, 200 moves
// each way, the last, 100 seeks and a return by bookmark.
double moves(dao::Database& db, int accounts, double* openMs, bool* right)
{
    QElapsedTimer t;
    t.start();
    auto rs = db.openRecordset(QStringLiteral("SELECT GLF010.* FROM GLF010 ORDER BY GLF010.AcCode;"), dao::RecordsetType::Dynaset);
    if (!rs || rs->recordCount() != accounts) {
        *right = false;
        return 0;
    }
    *openMs = t.nsecsElapsed() / 1e6;
    t.restart();
    QString seen;
    auto readAll = [&] {
        for (int f = 0; f < rs->fieldCount(); ++f)
            seen = rs->value(f).toString();
    };
    rs->moveFirst();
    readAll();
    const dao::Bookmark first = rs->bookmark();
    for (int i = 0; i < 200; ++i) {
        rs->moveNext();
        readAll();
    }
    rs->moveLast();
    readAll();
    for (int i = 0; i < 200; ++i) {
        rs->movePrevious();
        readAll();
    }
    QRandomGenerator random(7);
    for (int i = 0; i < 100; ++i) {
        const int n = int(random.bounded(accounts));
        const bool found = voz::SeekRecord(*rs, QStringLiteral("AcCode"), codeOf(n));
        readAll();
        if (!found || rs->value(QStringLiteral("AcName")).toString() != QStringLiteral("會計科目名稱-往來客戶及廠商%1").arg(n))
            *right = false;
    }
    rs->setBookmark(first);
    readAll();
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int accounts = 100000;
    int runs = 5;
    QString suite;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--accounts"))
            accounts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--suite"))
            suite = args[i + 1];
    }
    QTemporaryDir dir;
    // Nothing of the user's is read or written.
    for (const char* d : {"home", "config"})
        QDir().mkpath(dir.filePath(QLatin1String(d)));
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("ODBCINI", dir.filePath(QStringLiteral("odbc.ini")).toLocal8Bit());
    if (suite.isEmpty()) {
        if (!run(QStringLiteral(VOZ_CMAKE), {QStringLiteral("--install"), QStringLiteral(VOZ_BUILD_DIR), QStringLiteral("--prefix"),
                                             dir.filePath(QStringLiteral("inst"))}))
            return 1;
        suite = dir.filePath(QStringLiteral("inst/RoZor"));
    }
    // Two copies of the suite: one company with an empty chart, one with N accounts.
    // The suite finds its data beside its folder named RoZor.
    const QString empty = dir.filePath(QStringLiteral("empty/RoZor"));
    const QString full = dir.filePath(QStringLiteral("full/RoZor"));
    for (const QString& copy : {empty, full})
        if (!QDir().mkpath(QFileInfo(copy).path()) || !run(QStringLiteral("cp"), {QStringLiteral("-a"), suite, copy}))
            return 1;
    for (const QString& copy : {empty, full}) {
        QProcess p;
        p.start(copy + QStringLiteral("/GLS/voz010"), {QStringLiteral("--demo-setup")});
        p.waitForFinished(120000);
    }
    const QString company = findCompanyFile(full);
    if (company.isEmpty() || !fill(company, accounts)) {
        std::fprintf(stderr, "no demo company to fill in %s\n", qPrintable(full));
        return 1;
    }

    bool right = true;
    const QString emptyExe = empty + QStringLiteral("/GLS/voz010");
    const QString fullExe = full + QStringLiteral("/GLS/voz010");
    Start s;
    // A first start of each warms the page cache and the font cache alike.
    startOnce(emptyExe, dir.path(), "1", &s);
    startOnce(fullExe, dir.path(), "1", &s);
    struct Series {
        std::vector<double> ms, cpu, mib;
        void add(const Start& s)
        {
            ms.push_back(s.ms);
            cpu.push_back(s.cpuMs);
            mib.push_back(s.peakMiB);
        }
    };
    auto startBoth = [&](const char* stop, Series* e, Series* f) {
        if (!startOnce(emptyExe, dir.path(), stop, &s) || !s.shown.startsWith(QLatin1String("shown:"))) {
            std::fprintf(stderr, "empty chart: no first screen (%s)\n", qPrintable(s.shown));
            right = false;
        }
        e->add(s);
        if (!startOnce(fullExe, dir.path(), stop, &s) || !s.shown.startsWith(QStringLiteral("shown: 1 之 %1").arg(accounts))) {
            std::fprintf(stderr, "%d accounts: not the first record (%s)\n", accounts, qPrintable(s.shown));
            right = false;
        }
        f->add(s);
    };
    Series emptyRecord, fullRecord, emptyTotals, fullTotals;
    std::vector<double> bareEmpty, bareFull, bareEmptyFirst, bareFullFirst;
    const QString emptyCompany = findCompanyFile(empty);
    for (int r = 0; r < runs; ++r) {
        startBoth("1", &emptyRecord, &fullRecord);
        startBoth("totals", &emptyTotals, &fullTotals);
        double first = 0;
        bareEmpty.push_back(bareStart(emptyCompany, &right, &first));
        bareEmptyFirst.push_back(first);
        bareFull.push_back(bareStart(company, &right, &first));
        bareFullFirst.push_back(first);
    }
    using bench::median;
    using bench::pairRatios;
    auto report = [&](const char* what, const Series& e, const Series& f) {
        const bench::Spread wall = pairRatios(f.ms, e.ms), cpu = pairRatios(f.cpu, e.cpu);
        std::printf("start-up to %s, whole process, %d runs each, alternated\n", what, runs);
        std::printf("  %7d accounts: wall %8.1f ms, processor %8.1f ms, peak %6.1f MiB\n", accounts, median(f.ms),
                    median(f.cpu), median(f.mib));
        std::printf("  empty chart:     wall %8.1f ms, processor %8.1f ms, peak %6.1f MiB\n", median(e.ms), median(e.cpu),
                    median(e.mib));
        std::printf("  per-pair ratio: wall %.2f (%.2f-%.2f), processor %.2f (%.2f-%.2f); memory +%.1f MiB\n",
                    wall.median, wall.min, wall.max, cpu.median, cpu.min, cpu.max, median(f.mib) - median(e.mib));
        bench::tableRow(QStringLiteral("start-up to %1, %2 accounts, processor (bare: empty chart)").arg(QLatin1String(what)).arg(accounts),
                        median(f.cpu), median(e.cpu), cpu);
        bench::tableRow(QStringLiteral("start-up to %1, %2 accounts, wall (bare: empty chart)").arg(QLatin1String(what)).arg(accounts),
                        median(f.ms), median(e.ms), wall);
    };
    report("first record", emptyRecord, fullRecord);
    report("totals shown", emptyTotals, fullTotals);
    std::vector<double> programGrowth, bareGrowth, programFirstGrowth, bareFirstGrowth;
    for (int r = 0; r < runs; ++r) {
        programGrowth.push_back(fullTotals.cpu[size_t(r)] - emptyTotals.cpu[size_t(r)]);
        bareGrowth.push_back(bareFull[size_t(r)] - bareEmpty[size_t(r)]);
        programFirstGrowth.push_back(fullRecord.cpu[size_t(r)] - emptyRecord.cpu[size_t(r)]);
        bareFirstGrowth.push_back(bareFullFirst[size_t(r)] - bareEmptyFirst[size_t(r)]);
    }
    std::printf("processor time a chart of %d accounts adds to the first record: program %.1f ms, "
                "engine alone (first keys, count, first rows) %.1f ms\n",
                accounts, median(programFirstGrowth), median(bareFirstGrowth));
    bench::tableRow(QStringLiteral("first-record growth over empty, %1 accounts, processor (bare: engine alone)").arg(accounts),
                    median(programFirstGrowth), median(bareFirstGrowth));
    std::printf("processor time a chart of %d accounts adds to the start-up (through the totals): program %.1f ms, "
                "engine alone (first keys, count, first rows, totals scan) %.1f ms\n",
                accounts, median(programGrowth), median(bareGrowth));
    bench::tableRow(QStringLiteral("start-up growth over empty, %1 accounts, processor (bare: engine alone)").arg(accounts),
                    median(programGrowth), median(bareGrowth));
    bench::tableRow(QStringLiteral("start-up peak memory MiB, %1 accounts (bare: empty)").arg(accounts), median(fullTotals.mib),
                    median(emptyTotals.mib));

    // Moves on the screen's record set: N accounts against 100, alternated.
    const int few = std::min(100, accounts);
    auto small = chartFile(dir.filePath(QStringLiteral("few.MDB")), few);
    auto large = chartFile(dir.filePath(QStringLiteral("many.MDB")), accounts);
    if (!small || !large) {
        std::fprintf(stderr, "no chart files for the moves\n");
        return 1;
    }
    std::vector<double> manyMs, fewMs, manyOpen, fewOpen;
    for (int r = 0; r < runs; ++r) {
        double o = 0;
        fewMs.push_back(moves(*small, few, &o, &right));
        fewOpen.push_back(o);
        manyMs.push_back(moves(*large, accounts, &o, &right));
        manyOpen.push_back(o);
    }
    const double mm = bench::median(manyMs), fw = bench::median(fewMs);
    const double mo = bench::median(manyOpen), fo = bench::median(fewOpen);
    std::printf("the screen's set opened: %d accounts %.2f ms, %d accounts %.2f ms\n", accounts, mo, few, fo);
    std::printf("400 moves + 100 SeekRecord + a bookmark: %d accounts %.2f ms, %d accounts %.2f ms, ratio %.2f\n",
                accounts, mm, few, fw, mm / fw);

    bench::tableRow(QStringLiteral("screen's set opened, %1 accounts (bare: %2 accounts)").arg(accounts).arg(few), mo, fo);
    bench::tableRow(QStringLiteral("moves+seeks+bookmark, %1 accounts (bare: %2 accounts)").arg(accounts).arg(few), mm, fw);
    return right ? 0 : 1;
}
