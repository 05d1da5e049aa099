// Times the structure upgrade of a company whose voucher lines are many,
// against the bare engine doing the same work by hand on the same file: the
// version decision, a byte copy of the file synced with its folder before
// anything changes, the same conversion statements in one transaction, and the
// same key check. Both are timed from the start that finds the old company to
// the end of its commit; runs alternate, each from a fresh copy.
//
//   bench_upgrade [--lines N] [--runs R] [--rewrite]
//
// The company is one version older than the template: the voucher lines have a
// narrower remark and lack two amounts, the chart has a field too many. Those
// lines keep their stored rows; with --rewrite they have a field too many as
// well, so that they are written anew. Prints medians of wall clock and
// processor time, the per-pair ratios, and where each side's time went; exits
// non-zero when either side fails, loses a line or leaves no whole backup.

#include "BenchTable.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "db/Upgrade.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool exec(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s\n%s\n", message ? message : "?", sql.toUtf8().constData());
    sqlite3_free(message);
    return false;
}

// The first column of the first row, as text; empty when there is none.
QString value(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

bool makeCompany(const QString& model, const QString& company, qint64 lines, bool rewrite)
{
    dao::DbError e;
    if (!dao::Database::compact(model, company, &e))
        return false;
    {
        auto db = dao::Database::openFile(company, &e);
        dao::FieldDef remark;
        remark.name = QStringLiteral("VouRemark");
        remark.size = 40;
        dao::FieldDef extra;
        extra.name = QStringLiteral("Old");
        extra.type = dao::FieldType::Long;
        if (!db || !db->alterField(QStringLiteral("GLF030"), remark, &e)
            || !db->dropField(QStringLiteral("GLF030"), QStringLiteral("ForeignDebit"), &e)
            || !db->dropField(QStringLiteral("GLF030"), QStringLiteral("ForeignCredit"), &e)
            || !db->addField(QStringLiteral("GLF010"), extra, &e)
            || (rewrite && !db->addField(QStringLiteral("GLF030"), extra, &e))
            || !db->execute(QStringLiteral("UPDATE xVersion SET xVersion = 0"), dao::ExecOption::FailOnError, &e)) {
            std::fprintf(stderr, "%s\n", e.text.toUtf8().constData());
            return false;
        }
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(company).constData(), &db);
    const bool ok = exec(db, QStringLiteral("BEGIN"))
                    && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                                               "INSERT INTO GLF010 (AcCode, AcName, AcType, AcSort, AcAMT) "
                                               "SELECT printf('%04d', 1000 + i), '科目 ' || i, '1', '11', i * 10.5 FROM n"))
                    && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                               "INSERT INTO GLF020 (VouDate, VoucherNo, VouKind) "
                                               "SELECT date('2024-01-01', '+' || (i % 365) || ' days'), printf('V%08d', i), '1' FROM n")
                                    .arg((lines + 3) / 4 - 1))
                    && exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                               "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, VouRemark, VouType, Debit, Credit) "
                                               "SELECT printf('V%08d', i / 4), printf('%04d', i % 4), printf('%04d', 1001 + i % 1000), "
                                               "'進貨 第 ' || i || ' 筆', '1', CASE WHEN i % 2 = 0 THEN i * 1.25 ELSE 0 END, "
                                               "CASE WHEN i % 2 = 1 THEN i * 1.25 ELSE 0 END FROM n")
                                    .arg(lines - 1))
                    && exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    return ok;
}

double cpuNowMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Run {
    double ms = -1;
    double cpuMs = 0;
    std::vector<std::pair<QString, qint64>> phases;   // where the time went, in order of first start
};

// The times of named phases of one run, each from its start to the next one's.
class Phases {
public:
    explicit Phases(Run* run) : m_run(run)
    {
        m_clock.start();
        m_cpu = cpuNowMs();
    }
    void enter(const QString& name)
    {
        close();
        m_name = name;
    }
    void end()
    {
        close();
        m_run->ms = double(m_clock.nsecsElapsed()) / 1e6;
        m_run->cpuMs = cpuNowMs() - m_cpu;
    }

private:
    void close()
    {
        const qint64 now = m_clock.elapsed();
        if (!m_name.isEmpty()) {
            auto& phases = m_run->phases;
            auto it = std::find_if(phases.begin(), phases.end(), [&](const auto& p) { return p.first == m_name; });
            if (it == phases.end())
                it = phases.insert(phases.end(), {m_name, 0});
            it->second += now - m_since;
        }
        m_since = now;
    }
    Run* m_run;
    QElapsedTimer m_clock;
    double m_cpu = 0;
    QString m_name;
    qint64 m_since = 0;
};

// A byte copy of a whole file into a new one, synced with its folder. Read
// from a descriptor the caller keeps until its connection is closed: closing
// one would let go of the engine's lock on the file.
bool copySynced(int in, const QString& folder, const QString& to)
{
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0;
    for (off_t at = 0; ok && at < st.st_size;)
        ok = ::copy_file_range(in, &at, out, nullptr, size_t(st.st_size - at), 0) > 0;
    ok = ok && ::fdatasync(out) == 0;
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0)
        ::close(dir);
    return ok;
}

// The bare engine doing by hand what the upgrade does to this company: the
// decision on both versions, the file held alone, the backup, then in one
// transaction the chart written anew without its extra field, the voucher
// lines checked to fit their wider remark and given the template's definition
// (in place, or written anew with --rewrite), the empty lines dropped, the
// template's own rows, the key check, the commit.
Run bareUpgrade(const QString& company, const QString& model, const QString& backups, bool rewrite)
{
    Run run;
    Phases phases(&run);
    phases.enter(QStringLiteral("decision"));
    sqlite3* db = nullptr;
    sqlite3* tpl = nullptr;
    sqlite3_open_v2(QFile::encodeName(company).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_open_v2(QFile::encodeName(model).constData(), &tpl, SQLITE_OPEN_READONLY, nullptr);
    int bytes = -1;
    const auto finish = [&](bool ok) {
        sqlite3_close(tpl);
        sqlite3_close(db);
        if (bytes >= 0)
            ::close(bytes);
        phases.end();
        if (!ok)
            run.ms = -1;
        return run;
    };
    const QString maxVersion = QStringLiteral("SELECT MAX(xVersion) FROM xVersion");
    if (value(tpl, maxVersion).toDouble() <= value(db, maxVersion).toDouble())
        return finish(false);
    auto ddl = [&](const QString& name, const QString& as) {
        QString sql = value(tpl, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(name));
        return sql.replace(QLatin1Char('"') + name + QLatin1Char('"'), QLatin1Char('"') + as + QLatin1Char('"'));
    };
    auto columns = [&](const QString& table, const QString& except) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(tpl, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table).toUtf8().constData(), -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (!except.contains(name))
                out << QLatin1Char('"') + name + QLatin1Char('"');
        }
        sqlite3_finalize(st);
        return out.join(QLatin1String(", "));
    };
    // A table in the template's definition, its rows copied over, its indexes made after.
    auto writeAnew = [&](const QString& table, const QString& newFields, const QStringList& indexes) {
        const QString scratch = table + QStringLiteral("__new");
        const QString cols = columns(table, newFields);
        bool ok = exec(db, ddl(table, scratch))
                  && exec(db, QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%3\"").arg(scratch, cols, table))
                  && exec(db, QStringLiteral("DROP TABLE \"%1\"").arg(table))
                  && exec(db, QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(scratch, table));
        for (const QString& ix : indexes)
            ok = ok && exec(db, ddl(ix, ix));
        return ok;
    };

    phases.enter(QStringLiteral("file held alone"));
    bool ok = exec(db, QStringLiteral("PRAGMA main.locking_mode = EXCLUSIVE")) && exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"))
              && exec(db, QStringLiteral("PRAGMA cache_size = -65536"))
              && exec(db, QStringLiteral("ATTACH %1 AS tpl").arg(dao::quoted(model)))
              && exec(db, QStringLiteral("BEGIN EXCLUSIVE")) && exec(db, QStringLiteral("COMMIT"));

    phases.enter(QStringLiteral("backup (copy, sync)"));
    bytes = ::open(QFile::encodeName(company).constData(), O_RDONLY | O_CLOEXEC);
    ok = ok && copySynced(bytes, backups, backups + QStringLiteral("/GLS$0001.MDB"));

    phases.enter(QStringLiteral("chart written anew"));
    ok = ok && exec(db, QStringLiteral("BEGIN")) && writeAnew(QStringLiteral("GLF010"), QString(), {QStringLiteral("GLF010__AcSort")});

    phases.enter(QStringLiteral("remarks checked"));
    ok = ok
         && value(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM GLF030 "
                                     "WHERE typeof(VouRemark) = 'blob' OR length(VouRemark) > 100 LIMIT 1)"))
                == QLatin1String("0");
    if (rewrite) {
        phases.enter(QStringLiteral("voucher lines written anew"));
        ok = ok && writeAnew(QStringLiteral("GLF030"), QStringLiteral("\"ForeignDebit\", \"ForeignCredit\""),
                             {QStringLiteral("GLF030__AcCode")});
    } else {
        phases.enter(QStringLiteral("voucher lines redefined"));
        const int version = value(db, QStringLiteral("PRAGMA schema_version")).toInt();
        ok = ok && exec(db, QStringLiteral("PRAGMA writable_schema = ON"));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = 'GLF030'", -1, &st, nullptr);
        const QByteArray definition = ddl(QStringLiteral("GLF030"), QStringLiteral("GLF030")).toUtf8();
        sqlite3_bind_text(st, 1, definition.constData(), int(definition.size()), SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(st) == SQLITE_DONE
             && exec(db, QStringLiteral("PRAGMA schema_version = %1").arg(version + 1))
             && exec(db, QStringLiteral("PRAGMA writable_schema = RESET"));
        sqlite3_finalize(st);
    }

    phases.enter(QStringLiteral("empty lines, template rows"));
    ok = ok && exec(db, QStringLiteral("DELETE FROM GLF030 WHERE Debit = 0 AND Credit = 0 AND (AcCode = '' OR AcCode IS NULL)"));
    for (const char* table : {"GLF610", "GLF810", "GLF910", "xVersion"})
        ok = ok && exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))
             && exec(db, QStringLiteral("INSERT INTO %1 SELECT * FROM tpl.%1").arg(QLatin1String(table)));

    phases.enter(QStringLiteral("key check"));
    for (const char* child : {"GLF030", "GLF050"})
        ok = ok && value(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM pragma_foreign_key_check('%1') LIMIT 1)")
                                 .arg(QLatin1String(child)))
                       == QLatin1String("0");

    phases.enter(QStringLiteral("commit"));
    ok = ok && exec(db, QStringLiteral("COMMIT"));
    return finish(ok);
}

qint64 count(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// The upgraded company holds every line in the template's definition, and
// beside it a backup of the company as it was.
bool upgradedWhole(const QString& company, const QString& backup, qint64 lines)
{
    if (count(company, "SELECT COUNT(*) FROM GLF030") != lines
        || count(company, "SELECT COUNT(*) FROM pragma_table_info('GLF030') WHERE name = 'ForeignDebit'") != 1
        || count(backup, "SELECT COUNT(*) FROM GLF030") != lines
        || count(backup, "SELECT COUNT(*) FROM pragma_table_info('GLF030') WHERE name = 'ForeignDebit'") != 0) {
        std::fprintf(stderr, "the upgraded company or its backup is not the expected one\n");
        return false;
    }
    return true;
}

void printPhases(const char* side, const Run& run)
{
    std::printf("%s, last run: %.0f ms wall, %.0f ms CPU\n", side, run.ms, run.cpuMs);
    for (const auto& [name, ms] : run.phases)
        std::printf("  %-36s %6lld ms\n", name.toUtf8().constData(), ms);
}

std::vector<double> figures(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> out;
    for (const Run& r : runs)
        out.push_back(r.*field);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 lines = 1000000;
    int runs = 1;
    const QStringList args = app.arguments();
    const bool rewrite = args.contains(QStringLiteral("--rewrite"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--lines"))
            lines = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString model = dir.path() + QStringLiteral("/Corvane/GLS.MDB");
    const QString pristine = dir.path() + QStringLiteral("/pristine.MDB");
    const QString company = dir.path() + QStringLiteral("/company/GLS.MDB");
    const QString backups = dir.path() + QStringLiteral("/BackUP");
    QDir().mkpath(dir.path() + QStringLiteral("/company"));
    dao::DbError e;
    if (!templates::writeFile(templates::Kind::Gls, model, &e) || !makeCompany(model, pristine, lines, rewrite)) {
        std::fprintf(stderr, "cannot make the company: %s\n", e.text.toUtf8().constData());
        return 2;
    }
    std::printf("company: %lld voucher lines, %.1f MB, the lines %s\n", lines, QFileInfo(pristine).size() / 1048576.0,
                rewrite ? "written anew" : "kept as stored");

    auto fresh = [&] {
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        QFile::remove(company);
        QFile::copy(pristine, company);
    };
    std::vector<Run> program;
    std::vector<Run> bare;
    for (int r = 0; r < runs; ++r) {
        fresh();
        Run run;
        voz::UpgradeOutcome out;
        {
            Phases phases(&run);
            voz::UpgradeHooks hooks;
            hooks.beforeStep = [&](voz::UpgradeStep step, const QString&) {
                phases.enter(voz::stepName(step));
                return true;
            };
            phases.enter(QStringLiteral("decision"));
            out = voz::upgradeDatabaseFile(company, model, backups, hooks);
            phases.end();
        }
        if (!out.upgraded) {
            std::fprintf(stderr, "upgrade failed: %s\n", out.message().toUtf8().constData());
            return 1;
        }
        if (!upgradedWhole(company, out.backupPath, lines))
            return 1;
        program.push_back(run);

        fresh();
        bare.push_back(bareUpgrade(company, model, backups, rewrite));
        if (bare.back().ms < 0) {
            std::fprintf(stderr, "the bare engine's upgrade failed\n");
            return 1;
        }
        if (!upgradedWhole(company, backups + QStringLiteral("/GLS$0001.MDB"), lines))
            return 1;
    }
    printPhases("upgrade", program.back());
    printPhases("bare engine", bare.back());

    const auto programMs = figures(program, &Run::ms), bareMs = figures(bare, &Run::ms);
    const auto programCpu = figures(program, &Run::cpuMs), bareCpu = figures(bare, &Run::cpuMs);
    const bench::Spread wall = bench::pairRatios(programMs, bareMs);
    const bench::Spread cpu = bench::pairRatios(programCpu, bareCpu);
    std::printf("%-48s %10s %10s\n", "medians of runs", "wall ms", "CPU ms");
    std::printf("%-48s %10.1f %10.1f\n", "upgrade (decision, backup, conversion, key check)", bench::median(programMs),
                bench::median(programCpu));
    std::printf("%-48s %10.1f %10.1f\n", "bare engine doing the same", bench::median(bareMs), bench::median(bareCpu));
    std::printf("per-pair ratio, wall: %.2f (%.2f-%.2f); CPU: %.2f (%.2f-%.2f)\n", wall.median, wall.min, wall.max, cpu.median,
                cpu.min, cpu.max);
    bench::tableRow(QStringLiteral("upgrade%1, %2 voucher lines").arg(rewrite ? QStringLiteral(" --rewrite") : QString()).arg(lines),
                    bench::median(programMs), bench::median(bareMs), wall, cpu);
    return 0;
}
