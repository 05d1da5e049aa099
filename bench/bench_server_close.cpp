// Times the close of the account screen on a PostgreSQL company, the whole
// program as a workstation runs it, against psql doing the same work.
//
// Program: a process of its own (this benchmark in its --close mode) that
// connects to the two databases through their ODBC data sources as the
// session does, runs the close as the screen runs it (lock, chart, hand-over
// to the inventory system, voucher, bill, the closing rule in the ledger's
// transaction, the ledger committed before the inventory) and ends.
// Bare: one psql process that connects, takes the same lock, reads the same
// chart columns, writes the rows the program stored with \copy, runs the
// closing rule's UPDATEs and commits, one transaction per database.
// After every run both sides' databases are compared (rows and sums of every
// table the close writes); any difference fails the benchmark.
//
// Both go once straight to the server and once through a relay on loopback
// that holds each packet for a fixed time (default 0.5 ms each way), as a LAN
// would; the relay also counts round trips (client turns) per close.
//
//   bench_server_close [--accounts N] [--runs R] [--delay MS]
//
// VOZ_BENCH_WRAP="strace -f -c -o FILE" (or a profiler's command) runs the
// program's side under it, to see where its time goes.
//
// Needs VOZ_PG_HOST, VOZ_PG_PORT, VOZ_PG_USER, VOZ_PG_PASSWORD (scripts/bench
// sets them); without them it says so and exits 77 (skipped).

#include "BenchTable.h"
#include "CloseChart.h"
#include "DelayProxy.h"
#include "ProcessRun.h"
#include "chart/ChartRules.h"
#include "common/Session.h"
#include "core/OdbcRegistry.h"
#include "core/TimeZone.h"
#include "dao/Database.h"
#include "dao/Workspace.h"
#include "dao/odbc/OdbcBackend.h"
#include "opening/OpeningVoucher.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

struct Server {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString driver = QStringLiteral("PostgreSQL Unicode");
};

bool check(bool ok, const char* what, const dao::DbError& e)
{
    if (!ok)
        std::fprintf(stderr, "%s: %d %s %s\n", what, e.number, qPrintable(e.text), qPrintable(e.engineText));
    return ok;
}

QString connectString(const Server& s, const QString& database)
{
    return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;")
        .arg(s.driver, s.host, QString::number(s.port), database);
}

// Statements on the maintenance database: creating and copying databases.
bool admin(const Server& s, const QStringList& statements)
{
    dao::DbError e;
    auto b = dao::makeOdbcBackend(connectString(s, QStringLiteral("postgres")), s.user, s.password, &e);
    if (!check(b != nullptr, "maintenance connection", e))
        return false;
    for (const QString& sql : statements)
        if (!check(b->exec(sql, {}, nullptr, &e), qPrintable(sql), e))
            return false;
    return true;
}

std::unique_ptr<dao::Database> open(const Server& s, const QString& database)
{
    dao::DbError e;
    auto db = dao::Database::openConnect(connectString(s, database), s.user, s.password, &e);
    check(db != nullptr, "connect", e);
    return db;
}

bool makeMaster(const Server& s, const QString& gls, const QString& ics, const std::vector<bench::Account>& chart)
{
    if (!admin(s, {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(gls),
                   QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(ics),
                   QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(gls),
                   QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(ics)}))
        return false;
    dao::DbError e;
    auto icsDb = open(s, ics);
    if (!icsDb || !check(templates::build(*icsDb, templates::Kind::Ics, &e), "ICS template", e))
        return false;
    auto db = open(s, gls);
    if (!db || !check(templates::build(*db, templates::Kind::Gls, &e), "GLS template", e))
        return false;
    const char* step = "";
    return check(bench::fillLedger(*db, chart, &step, &e), step, e);
}

// Fresh copies of the two masters for one run.
bool copyCompany(const Server& s, const QString& glsMaster, const QString& icsMaster, const QString& gls,
                 const QString& ics)
{
    return admin(s, {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(gls),
                     QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(ics),
                     QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(gls, glsMaster),
                     QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(ics, icsMaster)});
}

const QString OpeningRows = QStringLiteral("substr(voucherno, 1, 2) = '**'");
const char* const InventoryTables[] = {"icf220", "icf110", "icf120", "icf240", "icf250"};

// What a close leaves in the two databases: per table the row count and a
// digest of every row, in key order.
QStringList storedState(const Server& s, const QString& gls, const QString& ics)
{
    QStringList state;
    const auto digest = [&](dao::Database& db, const QString& table, const QString& where) {
        dao::ResultTable r;
        dao::DbError e;
        const QString sql = QStringLiteral("SELECT count(*), md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) "
                                           "FROM %1 t %2")
                                .arg(table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where);
        if (!check(db.queryNative(sql, {}, &r, &e), qPrintable(sql), e) || r.rows.empty())
            return false;
        state << QStringLiteral("%1: %2 rows %3").arg(table, r.rows[0][0].toString(), r.rows[0][1].toString());
        return true;
    };
    auto g = open(s, gls);
    auto i = open(s, ics);
    if (!g || !i || !digest(*g, QStringLiteral("glf020"), OpeningRows) || !digest(*g, QStringLiteral("glf030"), OpeningRows)
        || !digest(*g, QStringLiteral("glf010"), {}) || !digest(*g, QStringLiteral("glf06b"), {}))
        return {};
    for (const char* t : InventoryTables)
        if (!digest(*i, QLatin1String(t), {}))
            return {};
    return state;
}

QString psqlProgram()
{
    const QString bin = qEnvironmentVariable("PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    if (QFile::exists(bin + QStringLiteral("/psql")))
        return bin + QStringLiteral("/psql");
    return QStandardPaths::findExecutable(QStringLiteral("psql"));
}

QStringList psqlArgs(const Server& s, int port, const QString& database, const QString& script)
{
    return {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"), s.user,
            QStringLiteral("-d"), database, QStringLiteral("-f"), script};
}

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0 && f.flush();
}

// The bare side's script: the rows a close of the program stored, exported
// from its databases, to be loaded with \copy under the same lock, after the
// same chart read, with the closing rule as psql users write it.
bool writeBareScript(const Server& s, const QDir& dir, const QString& gls, const QString& ics, QString* script)
{
    QString exportScript;
    QString copies;
    const auto add = [&](const QString& database, const QString& table, const QString& where) {
        const QString file = dir.filePath(database.section(u'_', -1) + u'_' + table + QStringLiteral(".tsv"));
        exportScript += QStringLiteral("\\copy (SELECT * FROM %1 %2) TO '%3'\n")
                            .arg(table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where, file);
        copies += QStringLiteral("\\copy %1 FROM '%2'\n").arg(table, file);
    };
    add(gls, QStringLiteral("glf020"), OpeningRows);
    add(gls, QStringLiteral("glf030"), OpeningRows);
    const QString glsCopies = std::exchange(copies, QString());
    const QString glsExport = std::exchange(exportScript, QString());
    for (const char* t : InventoryTables)
        add(ics, QLatin1String(t), {});
    const QString exportFile = dir.filePath(QStringLiteral("export.sql"));
    if (!writeFile(exportFile, glsExport + QStringLiteral("\\c ") + ics + u'\n' + exportScript)
        || !bench::runProcess(psqlProgram(), psqlArgs(s, s.port, gls, exportFile), dir.filePath(QStringLiteral("export.out"))).ok)
        return false;
    *script = QStringLiteral("\\o /dev/null\nBEGIN;\nSET LOCAL lock_timeout = '30s';\n"
                             "LOCK TABLE glf010 IN SHARE ROW EXCLUSIVE MODE;\n"
                             "SELECT accode, acname, acamt FROM glf010 ORDER BY accode;\n")
              + glsCopies
              + QStringLiteral("UPDATE glf06b SET acname = glf010.acname FROM glf010 WHERE glf010.accode = glf06b.accode;\n"
                               "UPDATE glf010 SET acdc = 'D' WHERE left(accode, 1) NOT IN ('2', '3', '4', '7');\n"
                               "UPDATE glf010 SET acdc = 'C' WHERE left(accode, 1) IN ('2', '3', '4', '7') "
                               "OR left(accode, 4) IN ('1159', '1122', '1124', '1137', '1302', '1620', '1422', '1432', "
                               "'1442', '1452', '1462', '1492', '1493', '1520', '1530');\n"
                               "COMMIT;\n\\c ")
              + ics + QStringLiteral("\nBEGIN;\n") + copies + QStringLiteral("COMMIT;\n");
    return true;
}

void setSession()
{
    voz::Session& session = voz::session();
    session.User = QStringLiteral("KV");
    session.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        session.ClassFirst[size_t(c)] = session.ClassLast[size_t(c)] = QString::number(c);
}

// The program's side: connect as the session does, close as the screen does.
int closeAsProgram(const QString& glsSource, const QString& icsSource)
{
    setSession();
    const QString user = qEnvironmentVariable("VOZ_PG_USER");
    const QString password = qEnvironmentVariable("VOZ_PG_PASSWORD");
    dao::Workspace glsSpace(QStringLiteral("VOZ010_GLS"), user, password);
    dao::Workspace icsSpace(QStringLiteral("VOZ010_ICS"), user, password);
    dao::DbError e;
    dao::Database* gls = glsSpace.openDatabase(QStringLiteral("ODBC;DSN=") + glsSource + u';', &e);
    dao::Database* ics = gls ? icsSpace.openDatabase(QStringLiteral("ODBC;DSN=") + icsSource + u';', &e) : nullptr;
    if (!check(gls && ics, "connect", e))
        return 1;
    int failed = 0;
    voz::CloseWithOpeningVoucher(
        *gls, ics, QDate(2025, 3, 31),
        [&failed](int number, const QString& text) {
            std::fprintf(stderr, "close: %d %s\n", number, qPrintable(text));
            failed = 1;
        },
        [](dao::Database& db, dao::DbError* err) { return voz::NormalizeClosingChart(db, err); });
    return failed;
}

struct Side {
    std::vector<double> ms, cpuMs, trips;
};

}  // namespace

int main(int argc, char** argv)
{
    platform::pinTimeZone();
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--close")
        return closeAsProgram(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    int accounts = 10000;
    int runs = 3;
    double delay = 0.5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--accounts")
            accounts = std::max(10, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--runs")
            runs = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (flag == "--delay")
            delay = std::max(0.0, QByteArray(argv[i + 1]).toDouble());
    }
    Server s;
    s.host = qEnvironmentVariable("VOZ_PG_HOST");
    s.user = qEnvironmentVariable("VOZ_PG_USER");
    s.password = qEnvironmentVariable("VOZ_PG_PASSWORD");
    if (qEnvironmentVariableIsSet("VOZ_PG_PORT"))
        s.port = qEnvironmentVariableIntValue("VOZ_PG_PORT");
    if (!qEnvironmentVariable("VOZ_PG_DRIVER").isEmpty())
        s.driver = qEnvironmentVariable("VOZ_PG_DRIVER");
    if (s.host.isEmpty() || s.user.isEmpty()) {
        std::printf("bench_server_close: no server (VOZ_PG_HOST/VOZ_PG_USER unset), skipped\n");
        return 77;
    }
    if (psqlProgram().isEmpty()) {
        std::fprintf(stderr, "bench_server_close: psql not found\n");
        return 2;
    }
    testsupport::DelayProxy proxy(s.host.toStdString(), s.port, delay);
    std::string why;
    if (!proxy.start(&why)) {
        std::fprintf(stderr, "relay: %s\n", why.c_str());
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    // The data sources live in a file of this run only; the children inherit it.
    qputenv("ODBCINI", QFile::encodeName(dir.filePath(QStringLiteral("odbc.ini"))));
    qputenv("PGPASSWORD", s.password.toUtf8());

    const QString stem = QStringLiteral("vozbench_%1").arg(::getpid());
    const QString glsMaster = stem + QStringLiteral("_glsm");
    const QString icsMaster = stem + QStringLiteral("_icsm");
    const QString gls = stem + QStringLiteral("_gls");
    const QString ics = stem + QStringLiteral("_ics");
    // The data sources as the session registers them, straight and through the relay.
    for (const bool viaRelay : {false, true})
        for (const QString& db : {gls, ics}) {
            const int port = viaRelay ? proxy.listenPort() : s.port;
            const QString attributes = QStringLiteral("Database=%1\rServer=%2\rServername=%3\rPort=%4\r")
                                           .arg(db, s.host, s.host, QString::number(port));
            QString failure;
            if (!platform::OdbcRegistry::registerDataSource(db + (viaRelay ? QStringLiteral("_relay") : QString()),
                                                            s.driver, attributes, &failure)) {
                std::fprintf(stderr, "data source: %s\n", qPrintable(failure));
                return 2;
            }
        }
    const auto cleanup = [&] {
        QStringList drops;
        for (const QString& n : {gls, ics, glsMaster, icsMaster})
            drops << QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(n);
        admin(s, drops);
    };
    const std::vector<bench::Account> chart = bench::makeChart(accounts);
    if (!makeMaster(s, glsMaster, icsMaster, chart)) {
        cleanup();
        return 2;
    }

    const QString self = QCoreApplication::applicationFilePath();
    const QString output = dir.filePath(QStringLiteral("run.out"));
    const QStringList wrap = qEnvironmentVariable("VOZ_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
    const auto program = [&](bool viaRelay) {
        const QString suffix = viaRelay ? QStringLiteral("_relay") : QString();
        const QStringList args{QStringLiteral("--close"), gls + suffix, ics + suffix};
        if (wrap.isEmpty())
            return bench::runProcess(self, args, output);
        return bench::runProcess(QStandardPaths::findExecutable(wrap.front()), wrap.mid(1) + QStringList{self} + args,
                                 output);
    };
    const QString script = dir.filePath(QStringLiteral("bare.sql"));
    const auto bare = [&](bool viaRelay) {
        return bench::runProcess(psqlProgram(), psqlArgs(s, viaRelay ? proxy.listenPort() : s.port, gls, script), output);
    };

    // A first close makes the rows the bare side loads, and the state both must reach.
    QString bareScript;
    if (!copyCompany(s, glsMaster, icsMaster, gls, ics) || !program(false).ok
        || !writeBareScript(s, QDir(dir.path()), gls, ics, &bareScript) || !writeFile(script, bareScript)) {
        cleanup();
        return 1;
    }
    const QStringList expected = storedState(s, gls, ics);
    if (expected.isEmpty() || !expected[1].startsWith(QStringLiteral("glf030: %1 rows").arg(chart.size()))) {
        std::fprintf(stderr, "the close stored: %s\n", qPrintable(expected.join(u'\n')));
        cleanup();
        return 1;
    }

    Side direct[2], relayed[2];  // [0] program, [1] bare
    int status = 0;
    for (int r = 0; r < runs && status == 0; ++r) {
        for (const bool viaRelay : {false, true}) {
            // The side that goes first changes from run to run.
            for (const bool isBare : {r % 2 == 1, r % 2 == 0}) {
                if (!copyCompany(s, glsMaster, icsMaster, gls, ics)) {
                    status = 2;
                    break;
                }
                proxy.resetCounts();
                const bench::ProcessRun run = isBare ? bare(viaRelay) : program(viaRelay);
                const QStringList state = run.ok ? storedState(s, gls, ics) : QStringList();
                if (state != expected) {
                    std::fprintf(stderr, "%s stored otherwise:\n%s\nexpected:\n%s\n", isBare ? "psql" : "the program",
                                 qPrintable(state.join(u'\n')), qPrintable(expected.join(u'\n')));
                    status = 1;
                    break;
                }
                Side& side = (viaRelay ? relayed : direct)[isBare ? 1 : 0];
                side.ms.push_back(run.ms);
                side.cpuMs.push_back(run.cpuMs);
                side.trips.push_back(double(proxy.roundTrips()));
            }
            if (status)
                break;
        }
    }
    cleanup();
    if (status)
        return status;

    std::printf("accounts %d, voucher lines %zu, runs %d, relay delay %.2f ms per packet; whole processes\n", accounts,
                chart.size(), runs, delay);
    for (const bool viaRelay : {false, true}) {
        const Side* side = viaRelay ? relayed : direct;
        const bench::Spread wall = bench::pairRatios(side[0].ms, side[1].ms);
        const bench::Spread cpu = bench::pairRatios(side[0].cpuMs, side[1].cpuMs);
        std::printf("%s: program %.1f ms (CPU %.1f ms), psql \\copy %.1f ms (CPU %.1f ms); per-pair ratio, wall %.2f "
                    "(%.2f-%.2f), CPU %.2f (%.2f-%.2f)\n",
                    viaRelay ? "through the relay" : "loopback", bench::median(side[0].ms), bench::median(side[0].cpuMs),
                    bench::median(side[1].ms), bench::median(side[1].cpuMs), wall.median, wall.min, wall.max, cpu.median,
                    cpu.min, cpu.max);
        if (viaRelay)
            std::printf("round trips per close, connects included: program %.0f, psql %.0f\n", bench::median(side[0].trips),
                        bench::median(side[1].trips));
        bench::tableRow(QStringLiteral("server close, %1 accounts, %2 vs psql \\copy")
                            .arg(accounts)
                            .arg(viaRelay ? QStringLiteral("relay %1 ms").arg(delay) : QStringLiteral("loopback")),
                        bench::median(side[0].ms), bench::median(side[1].ms), wall, cpu);
    }
    return 0;
}
