// Times the program's start-up to its first screen (the maintenance screen
// shown, its first record painted) on a chart of N accounts against the same
// program on an empty chart, in the same run. Each start is a whole process
// (the installed program, offscreen, told by VOZ_EXIT_WHEN_SHOWN to end once
// the first record is painted); its peak memory is the kernel's peak resident
// size of that process. Then, in this process, moves, SeekRecord and
// bookmarks on the screen's record set over N accounts against 100.
//
//   bench_startup [--accounts N] [--runs R] [--suite DIR]
//
// --suite takes an installed suite (its RoZor folder) instead of installing
// this build. Exits non-zero when a start does not show the first record or
// a seek lands on the wrong row.

#include "BenchTable.h"
#include "common/PickerLists.h"
#include "dao/Database.h"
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

extern char** environ;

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
    double peakMiB = 0;
    QString shown;
};

// One start of the program until it has painted its first record, as a whole process.
bool startOnce(const QString& program, const QString& scratch, Start* out)
{
    const QByteArray exe = program.toLocal8Bit();
    const QByteArray outPath = (scratch + QStringLiteral("/shown.txt")).toLocal8Bit();
    std::vector<QByteArray> env;
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        if (!v.startsWith("QT_QPA_PLATFORM=") && !v.startsWith("VOZ_EXIT_WHEN_SHOWN="))
            env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("VOZ_EXIT_WHEN_SHOWN=1");
    std::vector<char*> envp;
    for (QByteArray& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    out->ms = t.nsecsElapsed() / 1e6;
    out->peakMiB = usage.ru_maxrss / 1024.0;
    QFile f(QString::fromLocal8Bit(outPath));
    f.open(QIODevice::ReadOnly);
    out->shown = QString::fromUtf8(f.readAll()).trimmed();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    std::vector<double> fullMs, emptyMs, fullMiB, emptyMiB;
    Start s;
    // A first start of each warms the page cache and the font cache alike.
    startOnce(empty + QStringLiteral("/GLS/voz010"), dir.path(), &s);
    startOnce(full + QStringLiteral("/GLS/voz010"), dir.path(), &s);
    for (int r = 0; r < runs; ++r) {
        if (!startOnce(empty + QStringLiteral("/GLS/voz010"), dir.path(), &s) || !s.shown.startsWith(QLatin1String("shown:"))) {
            std::fprintf(stderr, "empty chart: no first screen (%s)\n", qPrintable(s.shown));
            right = false;
        }
        emptyMs.push_back(s.ms);
        emptyMiB.push_back(s.peakMiB);
        if (!startOnce(full + QStringLiteral("/GLS/voz010"), dir.path(), &s)
            || s.shown != QStringLiteral("shown: 1 之 %1").arg(accounts)) {
            std::fprintf(stderr, "%d accounts: not the first record (%s)\n", accounts, qPrintable(s.shown));
            right = false;
        }
        fullMs.push_back(s.ms);
        fullMiB.push_back(s.peakMiB);
    }
    const double fm = bench::median(fullMs), em = bench::median(emptyMs);
    const double fMiB = bench::median(fullMiB), eMiB = bench::median(emptyMiB);
    std::printf("start-up to the first record, whole process, %d runs each\n", runs);
    std::printf("  %6d accounts: %8.1f ms, peak %6.1f MiB\n", accounts, fm, fMiB);
    std::printf("  empty chart:     %8.1f ms, peak %6.1f MiB\n", em, eMiB);
    std::printf("  ratio %.2f, memory +%.1f MiB\n", fm / em, fMiB - eMiB);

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

    bench::tableRow(QStringLiteral("start-up to first record, %1 accounts (bare: empty chart)").arg(accounts), fm, em);
    bench::tableRow(QStringLiteral("start-up peak memory MiB, %1 accounts (bare: empty)").arg(accounts), fMiB, eMiB);
    bench::tableRow(QStringLiteral("screen's set opened, %1 accounts (bare: %2 accounts)").arg(accounts).arg(few), mo, fo);
    bench::tableRow(QStringLiteral("moves+seeks+bookmark, %1 accounts (bare: %2 accounts)").arg(accounts).arg(few), mm, fw);
    return right ? 0 : 1;
}
