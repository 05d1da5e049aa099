// Times the close of the account screen (the opening voucher, the hand-over to
// the inventory system and the opening bill) on a PostgreSQL company, against
// psql writing every row the close stores, in both databases, as INSERT
// statements in one transaction per database, in the same run. Both go once
// straight to the server and once through a relay on loopback that holds each
// packet for a fixed time (default 0.5 ms each way), as a LAN would. The relay
// also counts round trips (client turns) per close.
//
//   bench_server_close [--accounts N] [--runs R] [--delay MS]
//
// Needs VOZ_PG_HOST, VOZ_PG_PORT, VOZ_PG_USER, VOZ_PG_PASSWORD (scripts/bench
// sets them); without them it says so and exits 77 (skipped). The bare side is the psql
// program, whole process (start, connect, statements, commit).

#include "BenchTable.h"
#include "CloseChart.h"
#include "DelayProxy.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "dao/odbc/OdbcBackend.h"
#include "opening/OpeningVoucher.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

QString connectString(const Server& s, int port, const QString& database)
{
    return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;")
        .arg(s.driver, s.host, QString::number(port), database);
}

// Statements on the maintenance database: creating and copying databases.
bool admin(const Server& s, const QStringList& statements)
{
    dao::DbError e;
    auto b = dao::makeOdbcBackend(connectString(s, s.port, QStringLiteral("postgres")), s.user, s.password, &e);
    if (!check(b != nullptr, "maintenance connection", e))
        return false;
    for (const QString& sql : statements)
        if (!check(b->exec(sql, {}, nullptr, &e), qPrintable(sql), e))
            return false;
    return true;
}

std::unique_ptr<dao::Database> open(const Server& s, int port, const QString& database)
{
    dao::DbError e;
    auto db = dao::Database::openConnect(connectString(s, port, database), s.user, s.password, &e);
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
    auto icsDb = open(s, s.port, ics);
    if (!icsDb || !check(templates::build(*icsDb, templates::Kind::Ics, &e), "ICS template", e))
        return false;
    auto db = open(s, s.port, gls);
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

QString literal(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return QLatin1Char('\'') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\'');
    case QMetaType::QDate:
        return QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'');
    default: {
        QString t = v.toString();
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    }
}

// The rows the close added to `table` (those not in the master), as INSERT statements.
bool insertsOf(dao::Database& db, const QString& table, const QString& where, QString* script, qint64* count)
{
    dao::DbError e;
    dao::ResultTable r;
    const QString sql = QStringLiteral("SELECT * FROM %1 %2").arg(table, where);
    if (!check(db.queryNative(sql, {}, &r, &e), qPrintable(sql), e))
        return false;
    QStringList names;
    for (const auto& c : r.columns)
        names << QLatin1Char('"') + c.name + QLatin1Char('"');
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QLatin1Char(',')));
    for (const QVariantList& row : r.rows) {
        QStringList values;
        for (const QVariant& v : row)
            values << literal(v);
        *script += head + values.join(QLatin1Char(',')) + QStringLiteral(");\n");
    }
    *count += qint64(r.rows.size());
    return true;
}

struct Work {
    QString glsScript;
    QString icsScript;
    qint64 rows = 0;
    qint64 lines = 0;
};

// What the close stored, read back from a closed copy, as the script psql runs.
bool readWork(const Server& s, const QString& gls, const QString& ics, const QString& masterIcs, Work* w)
{
    auto g = open(s, s.port, gls);
    auto i = open(s, s.port, ics);
    auto m = open(s, s.port, masterIcs);
    if (!g || !i || !m)
        return false;
    w->glsScript = QStringLiteral("BEGIN;\n");
    w->icsScript = QStringLiteral("BEGIN;\n");
    const QString opening = QStringLiteral("WHERE substr(voucherno, 1, 2) = '**'");
    if (!insertsOf(*g, QStringLiteral("glf020"), opening, &w->glsScript, &w->rows)
        || !insertsOf(*g, QStringLiteral("glf030"), opening, &w->glsScript, &w->lines))
        return false;
    w->rows += w->lines;
    for (const char* t : {"icf220", "icf110", "icf120", "icf240", "icf250"}) {
        dao::DbError e;
        dao::ResultTable before;
        if (!check(m->queryNative(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(t)), {}, &before, &e),
                   "count", e))
            return false;
        if (before.rows.front().value(0).toLongLong() != 0) {
            std::fprintf(stderr, "%s is not empty in the template: the bare side would not match\n", t);
            return false;
        }
        if (!insertsOf(*i, QLatin1String(t), QString(), &w->icsScript, &w->rows))
            return false;
    }
    w->glsScript += QStringLiteral("COMMIT;\n");
    w->icsScript += QStringLiteral("COMMIT;\n");
    return true;
}

QString psqlProgram()
{
    const QString bin = qEnvironmentVariable("PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    if (QFile::exists(bin + QStringLiteral("/psql")))
        return bin + QStringLiteral("/psql");
    return QStandardPaths::findExecutable(QStringLiteral("psql"));
}

// psql running a script file in one process; -1 on failure.
double runPsql(const Server& s, int port, const QString& database, const QString& file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(psqlProgram(), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                            QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(port), QStringLiteral("-U"),
                            s.user, QStringLiteral("-d"), database, QStringLiteral("-f"), file});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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

    const QString stem = QStringLiteral("vozbench_%1").arg(::getpid());
    const QString glsMaster = stem + QStringLiteral("_glsm");
    const QString icsMaster = stem + QStringLiteral("_icsm");
    const QString gls = stem + QStringLiteral("_gls");
    const QString ics = stem + QStringLiteral("_ics");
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

    voz::Session& session = voz::session();
    session.User = QStringLiteral("KV");
    session.UnifyNo = QStringLiteral("12345678");
    for (int c = 1; c <= 9; ++c)
        session.ClassFirst[size_t(c)] = session.ClassLast[size_t(c)] = QString::number(c);
    const QDate today(2025, 3, 31);

    // The program's close on a fresh copy; connecting is not timed.
    const auto runClose = [&](int port, double* ms, std::uint64_t* trips) {
        if (!copyCompany(s, glsMaster, icsMaster, gls, ics))
            return false;
        auto g = open(s, port, gls);
        auto i = open(s, port, ics);
        if (!g || !i)
            return false;
        dao::DbError e;
        proxy.resetCounts();
        QElapsedTimer t;
        t.start();
        const bool ok = voz::BuildOpeningVoucher(*g, i.get(), today, &e);
        *ms = t.nsecsElapsed() / 1e6;
        if (trips)
            *trips = proxy.roundTrips();
        return check(ok, "close", e);
    };

    QTemporaryDir dir;
    double ms = 0;
    Work work;
    int status = 0;
    if (!runClose(s.port, &ms, nullptr) || !readWork(s, gls, ics, icsMaster, &work)) {
        cleanup();
        return 1;
    }
    if (work.lines != qint64(chart.size())) {
        std::fprintf(stderr, "the voucher has %lld lines for %zu accounts\n", work.lines, chart.size());
        cleanup();
        return 1;
    }
    const QString glsFile = dir.filePath(QStringLiteral("gls.sql"));
    const QString icsFile = dir.filePath(QStringLiteral("ics.sql"));
    for (const auto& [file, text] : {std::pair{glsFile, work.glsScript}, std::pair{icsFile, work.icsScript}}) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.flush()) {
            cleanup();
            return 2;
        }
    }

    struct Side {
        std::vector<double> program, bare;
        std::vector<double> programTrips, bareTrips;
    };
    Side direct, relayed;
    for (int r = 0; r < runs && status == 0; ++r) {
        for (bool viaRelay : {false, true}) {
            Side& side = viaRelay ? relayed : direct;
            const int port = viaRelay ? proxy.listenPort() : s.port;
            std::uint64_t trips = 0;
            if (!runClose(port, &ms, &trips)) {
                status = 1;
                break;
            }
            side.program.push_back(ms);
            side.programTrips.push_back(double(trips));
            if (!copyCompany(s, glsMaster, icsMaster, gls, ics)) {
                status = 2;
                break;
            }
            proxy.resetCounts();
            const double a = runPsql(s, port, gls, glsFile);
            const double b = a < 0 ? -1 : runPsql(s, port, ics, icsFile);
            if (b < 0) {
                status = 1;
                break;
            }
            side.bare.push_back(a + b);
            side.bareTrips.push_back(double(proxy.roundTrips()));
        }
    }
    cleanup();
    if (status)
        return status;

    std::printf("accounts %d, rows the close stores %lld (voucher lines %lld), runs %d, relay delay %.2f ms per packet\n",
                accounts, work.rows, work.lines, runs, delay);
    for (bool viaRelay : {false, true}) {
        const Side& side = viaRelay ? relayed : direct;
        const double p = bench::median(side.program);
        const double b = bench::median(side.bare);
        std::printf("%s: close %.1f ms, psql %.1f ms, ratio %.2f\n", viaRelay ? "through the relay" : "loopback",
                    p, b, b > 0 ? p / b : 0.0);
        if (viaRelay)
            std::printf("round trips per close: %.0f (psql: %.0f) for %lld rows\n", bench::median(side.programTrips),
                        bench::median(side.bareTrips), work.rows);
        bench::tableRow(QStringLiteral("server close, %1 accounts, %2 vs psql")
                            .arg(accounts)
                            .arg(viaRelay ? QStringLiteral("relay %1 ms").arg(delay) : QStringLiteral("loopback")),
                        p, b);
    }
    return 0;
}
