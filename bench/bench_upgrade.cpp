// Times the structure upgrade of a company whose voucher lines are many,
// against the bare engine copying the same tables (rows and indexes) in one
// transaction, in the same run, on the same file.
//
//   bench_upgrade [--lines N] [--runs R] [--rewrite]
//
// The company is one version older than the template: the voucher lines have a
// narrower remark and lack two amounts, the chart has a field too many. Those
// lines keep their stored rows; with --rewrite they have a field too many as
// well, so that they are written anew. Each
// run starts from a fresh copy. Prints the median of each and their ratio;
// exits non-zero when an upgrade fails or loses a line.

#include "BenchTable.h"
#include "dao/Database.h"
#include "db/Upgrade.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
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

// The bare engine: every ordinary table copied with its rows and indexes in one transaction.
qint64 bareCopy(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
    QElapsedTimer t;
    t.start();
    std::vector<std::pair<QString, QString>> tables;
    std::vector<QString> indexes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, sql, tbl_name FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        if (type == QLatin1String("table"))
            tables.emplace_back(name, sql);
        else
            indexes.push_back(sql.replace(QLatin1Char('"') + name + QLatin1Char('"'), QLatin1Char('"') + name + QStringLiteral("_copy\""))
                                  .replace(QLatin1Char('"') + table + QLatin1Char('"'), QLatin1Char('"') + table + QStringLiteral("_copy\"")));
    }
    sqlite3_finalize(st);
    bool ok = exec(db, QStringLiteral("BEGIN"));
    for (auto& [name, sql] : tables) {
        const QString copy = name + QStringLiteral("_copy");
        ok = ok && exec(db, sql.replace(QLatin1Char('"') + name + QLatin1Char('"'), QLatin1Char('"') + copy + QLatin1Char('"')))
             && exec(db, QStringLiteral("INSERT INTO \"%1\" SELECT * FROM \"%2\"").arg(copy, name));
    }
    for (const QString& sql : indexes)
        ok = ok && exec(db, sql);
    ok = ok && exec(db, QStringLiteral("COMMIT"));
    const qint64 ms = t.elapsed();
    sqlite3_close(db);
    return ok ? ms : -1;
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

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

    std::vector<qint64> upgradeMs;
    std::vector<qint64> bareMs;
    for (int r = 0; r < runs; ++r) {
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        QFile::remove(company);
        QFile::copy(pristine, company);
        QElapsedTimer t;
        t.start();
        // Where the time goes, by step (the wait and the backup count from the start).
        voz::UpgradeHooks hooks;
        QMap<int, qint64> stepMs;
        int current = -1;
        qint64 since = 0;
        hooks.beforeStep = [&](voz::UpgradeStep step, const QString&) {
            const qint64 now = t.elapsed();
            stepMs[current] += now - since;
            current = int(step);
            since = now;
            return true;
        };
        const voz::UpgradeOutcome out = voz::upgradeDatabaseFile(company, model, backups, hooks);
        upgradeMs.push_back(t.elapsed());
        stepMs[current] += t.elapsed() - since;
        if (r == runs - 1)
            for (auto it = stepMs.cbegin(); it != stepMs.cend(); ++it)
                std::printf("  %-24s %6lld ms\n",
                            it.key() < 0 ? "decision" : voz::stepName(voz::UpgradeStep(it.key())).toUtf8().constData(), it.value());
        if (!out.upgraded) {
            std::fprintf(stderr, "upgrade failed: %s\n", out.message().toUtf8().constData());
            return 1;
        }
        if (count(company, "SELECT COUNT(*) FROM GLF030") != lines
            || count(company, "SELECT COUNT(*) FROM pragma_table_info('GLF030') WHERE name = 'ForeignDebit'") != 1) {
            std::fprintf(stderr, "the upgraded company is not the expected one\n");
            return 1;
        }
        QFile::remove(company);
        QFile::copy(pristine, company);
        bareMs.push_back(bareCopy(company));
        if (bareMs.back() < 0)
            return 1;
    }
    const qint64 u = median(upgradeMs);
    const qint64 b = std::max<qint64>(1, median(bareMs));
    std::printf("upgrade (backup + conversion): %lld ms\n", u);
    std::printf("bare engine copying the tables in one transaction: %lld ms\n", b);
    std::printf("ratio: %.2f\n", double(u) / double(b));
    bench::tableRow(QStringLiteral("upgrade%1, %2 voucher lines").arg(rewrite ? QStringLiteral(" --rewrite") : QString()).arg(lines), double(u), double(b));
    return 0;
}
