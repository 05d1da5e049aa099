// Times the chart import as a person runs it, the whole process: the built
// program `voz010 --import-chart FILE` into a fresh demo company, against the
// engine's own command-line shell doing the same work its fastest way: the
// same CSV file `.import`ed into a temporary table, then INSERT ... SELECT into
// the chart (GLF010) and the bank rows (GLF06B) and the closing rule's
// debit/credit natures, in one transaction, into a copy of the same company
// file (the same indexes). Both write the file in its own journal mode.
//
//   bench_import [--rows N] [--runs R] [--program PATH]
//
// --program times another build of voz010 (an installed one, or an older
// build for a before-and-after figure) in the same suite layout.
// Runs alternate program and shell, each on a fresh copy of the company.
// Prints, per pair of runs, the ratio of wall clock and of processor time
// (median and range), and the peak memory of each side's process; exits
// non-zero when either side fails or the two files do not hold the same rows.

#include "BenchTable.h"
#include "ProcessRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

#include <malloc.h>

namespace {

struct Row {
    QString code, name, type, position, sort, amount;
};

// Codes of eight characters, names in Chinese with now and then a quote or a
// comma, a tenth bank accounts, amounts with cents, some negative.
std::vector<Row> makeRows(int count)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.code = QStringLiteral("9%1").arg(i, 7, 10, QLatin1Char('0'));
        r.name = QStringLiteral("科目名稱%1").arg(i);
        if (i % 50 == 0)
            r.name += QStringLiteral("，含'引號\"與,逗號");
        r.type = QStringLiteral("1");
        r.position = i % 3 == 0 ? QStringLiteral("L") : QStringLiteral("R");
        r.sort = i % 10 == 0 ? QStringLiteral("1112") : QStringLiteral("51%1").arg(i % 100, 2, 10, QLatin1Char('0'));
        const qint64 cents = (qint64(i) * 7919) % 100000000;
        r.amount = QStringLiteral("%1%2.%3").arg(i % 7 == 0 ? QStringLiteral("-") : QString()).arg(cents / 100)
                       .arg(cents % 100, 2, 10, QLatin1Char('0'));
        rows.push_back(r);
    }
    return rows;
}

QString csvField(const QString& v)
{
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')))
        return v;
    QString q = v;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool copyFresh(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    return QFile::copy(from, to) && QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Every row of both tables, in key order, as one text: the two sides must agree.
QByteArray contents(const QString& file)
{
    sqlite3* db = nullptr;
    QByteArray out;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    for (const char* sql : {"SELECT AcCode, AcName, AcType, AcRML, AcDC, AcSort, quote(AcAMT) FROM GLF010 ORDER BY AcCode",
                            "SELECT AcCode, AcName, BankNo FROM GLF06B ORDER BY AcCode"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                out += reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                out += '\t';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

using Run = bench::ProcessRun;

// Runs the program to its end with its input from `input` (or none) and its
// output into `output`.
Run timed(const QString& program, const QStringList& args, const QProcessEnvironment& env, const QString& input,
          const QString& output)
{
    bench::ProcessSpec spec;
    spec.program = program;
    spec.args = args;
    for (const QString& e : env.toStringList())
        spec.environment.push_back(e.toLocal8Bit());
    spec.input = input;
    spec.output = output;
    return bench::runProcess(spec);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 100000;
    int runs = 5;
    QString built = QStringLiteral(VOZ_SUITE_BUILD_DIR);
    QString builtProgram = built + QStringLiteral("/GLS/voz010");
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--rows")
            count = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--runs")
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--program")
            builtProgram = QString::fromLocal8Bit(argv[i + 1]);
    }
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 shell is not installed\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;

    // A suite laid out as the install makes it, from the build tree.
    const QString root = dir.filePath(QStringLiteral("RoZor"));
    for (const char* sub : {"GLS", "AIS", "KvDbs/Corvane", "KvDbs/BackUP", "Temp", "home", "config"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    const QString program = root + QStringLiteral("/GLS/voz010");
    if (!QFile::copy(builtProgram, program)
        || !QFile::copy(built + QStringLiteral("/KvDbs/AIS.MDB"), root + QStringLiteral("/KvDbs/AIS.MDB"))) {
        std::fprintf(stderr, "the program or the templates are not built under %s\n", qPrintable(built));
        return 2;
    }
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* f : {"GLS.MDB", "ICS.MDB", "VAT.MDB", "ErrorMsg.MDB"})
        QFile::copy(built + QStringLiteral("/KvDbs/Corvane/") + QLatin1String(f),
                    root + QStringLiteral("/KvDbs/Corvane/") + QLatin1String(f));
    if (!writeFile(root + QStringLiteral("/AIS/KvSys.INF"), "[GLS]\nSYSENGINE=Access\nDATABASEPATH=KvDbs\n[END]\n"))
        return 2;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("ODBCINI"), root + QStringLiteral("/odbc.ini"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString log = dir.filePath(QStringLiteral("output.txt"));
    if (!timed(program, {QStringLiteral("--demo-setup")}, env, QString(), log).ok)
        return 2;
    const QString company = root + QStringLiteral("/KvDbs/demo.01/GLS.MDB");
    const QString pristine = dir.filePath(QStringLiteral("pristine.MDB"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.MDB"));
    if (!QFile::copy(company, pristine))
        return 2;

    // The same CSV file for both; the shell reads it with its own CSV reader.
    // Made and written before the runs and let go, so that the children start small.
    const QString csvFile = dir.filePath(QStringLiteral("chart.csv"));
    int banks = 0;
    {
        const std::vector<Row> rows = makeRows(count);
        QString csv = QStringLiteral("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n");
        for (const Row& r : rows) {
            csv += QStringList{csvField(r.code), csvField(r.name), r.type, r.position, csvField(r.sort), r.amount}.join(
                       QLatin1Char(','))
                   + QLatin1Char('\n');
            banks += r.sort.startsWith(QLatin1String("1112"));
        }
        if (!writeFile(csvFile, csv.toUtf8()))
            return 2;
    }
    malloc_trim(0);
    // The import ends with the closing rule in its transaction: bank names follow the chart, every account
    // gets its debit/credit nature. The shell does the same in its own dialect.
    const QString script = QStringLiteral(
        ".bail on\n"
        "BEGIN IMMEDIATE;\n"
        ".import --csv --schema temp '%1' chart\n"
        "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
        "SELECT AcCode, AcName, AcType, AcRML, '', AcSort, CAST(AcAMT AS REAL) FROM temp.chart;\n"
        "INSERT INTO GLF06B (AcCode, AcName) SELECT AcCode, AcName FROM temp.chart WHERE substr(AcSort, 1, 4) = '1112';\n"
        "UPDATE GLF06B SET AcName = (SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = GLF06B.AcCode) "
        "WHERE AcCode IN (SELECT AcCode FROM GLF010);\n"
        "UPDATE GLF010 SET AcDC = CASE WHEN substr(AcCode,1,1) IN ('2','3','4','7') OR substr(AcCode,1,4) IN "
        "('1159','1122','1124','1137','1302','1620','1422','1432','1442','1452','1462','1492','1493','1520','1530') "
        "THEN 'C' ELSE 'D' END;\n"
        "COMMIT;\n").arg(csvFile);
    const QString scriptFile = dir.filePath(QStringLiteral("chart.sql"));
    if (!writeFile(scriptFile, script.toUtf8()))
        return 2;

    std::vector<Run> ours, bare;
    for (int r = 0; r < runs; ++r) {
        if (!copyFresh(pristine, company) || !copyFresh(pristine, bareFile))
            return 2;
        // Which side goes first alternates too, so that neither always finds the file in the cache.
        const bool programFirst = r % 2 == 0;
        Run a, b;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == programFirst)
                a = timed(program, {QStringLiteral("--import-chart"), csvFile}, env, QString(), log);
            else
                b = timed(shell, {QStringLiteral("-bail"), bareFile}, env, scriptFile, log);
        }
        if (!a.ok || !b.ok)
            return 1;
        ours.push_back(a);
        bare.push_back(b);
    }
    const QByteArray mine = contents(company);
    if (mine.isEmpty() || mine != contents(bareFile)) {
        std::fprintf(stderr, "the program and the shell did not store the same rows\n");
        return 1;
    }

    auto figures = [](const std::vector<Run>& v, double Run::*field) {
        std::vector<double> out;
        for (const Run& r : v)
            out.push_back(r.*field);
        return out;
    };
    const auto oursMs = figures(ours, &Run::ms), bareMs = figures(bare, &Run::ms);
    const auto oursCpu = figures(ours, &Run::cpuMs), bareCpu = figures(bare, &Run::cpuMs);
    const auto oursMiB = figures(ours, &Run::peakMiB), bareMiB = figures(bare, &Run::peakMiB);
    const bench::Spread wall = bench::pairRatios(oursMs, bareMs);
    const bench::Spread cpu = bench::pairRatios(oursCpu, bareCpu);
    std::printf("rows %d (bank rows %d), runs %d, file %.1f MiB\n", count, banks, runs,
                QFileInfo(csvFile).size() / 1048576.0);
    std::printf("%-44s %10s %10s %10s\n", "", "wall ms", "CPU ms", "peak MiB");
    std::printf("%-44s %10.1f %10.1f %10.1f\n", "voz010 --import-chart (whole process)", bench::median(oursMs),
                bench::median(oursCpu), bench::median(oursMiB));
    std::printf("%-44s %10.1f %10.1f %10.1f\n", "sqlite3 .import + INSERT ... SELECT", bench::median(bareMs),
                bench::median(bareCpu), bench::median(bareMiB));
    std::printf("per-pair ratio, wall: %.2f (%.2f-%.2f); CPU: %.2f (%.2f-%.2f)\n", wall.median, wall.min, wall.max,
                cpu.median, cpu.min, cpu.max);
    const QString work = QStringLiteral("chart import, %1 rows, whole process (SQLite)").arg(count);
    bench::tableRow(work, bench::median(oursMs), bench::median(bareMs), wall, cpu);
    bench::tableRow(work + QStringLiteral(", peak MiB"), bench::median(oursMiB), bench::median(bareMiB),
                    bench::pairRatios(oursMiB, bareMiB));
    return 0;
}
