#pragma once

#include "Engines.h"
#include "dao/Database.h"
#include "db/Upgrade.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dbtest {

// A template and a company in a temporary folder, both copies of the built
// template; each test makes the company older (or the template newer) with
// the access layer's own structure changes.
class UpgradeFixture : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new folder with a new template and company, for each row of a table of cases.
    void fresh()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        QDir().mkpath(root() + QStringLiteral("/Corvane"));
        QDir().mkpath(root() + QStringLiteral("/t.01"));
        QDir().mkpath(backups());
        ASSERT_TRUE(QFile::copy(testsupport::templatePath(QStringLiteral("GLS.MDB")), model()));
        QFile::setPermissions(model(), QFile::ReadOwner | QFile::WriteOwner);
        dao::DbError e;
        ASSERT_TRUE(dao::Database::compact(model(), company(), &e)) << e.text.toStdString();
    }

    QString root() const { return m_dir->path(); }
    QString model() const { return root() + QStringLiteral("/Corvane/GLS.MDB"); }
    QString company() const { return root() + QStringLiteral("/t.01/GLS.MDB"); }
    QString backups() const { return root() + QStringLiteral("/BackUP/A.01"); }

    std::unique_ptr<dao::Database> open(const QString& path)
    {
        dao::DbError e;
        auto db = dao::Database::openFile(path, &e);
        EXPECT_TRUE(db) << e.text.toStdString();
        return db;
    }

    // Runs program-dialect statements on a file, failing the test on an error.
    void run(const QString& path, const QStringList& statements)
    {
        auto db = open(path);
        for (const QString& s : statements) {
            dao::DbError e;
            EXPECT_TRUE(db->execute(s, dao::ExecOption::FailOnError, &e)) << s.toStdString() << "\n" << e.text.toStdString();
        }
    }

    void setVersions(const QString& path, const QList<int>& versions)
    {
        QStringList s = {QStringLiteral("DELETE FROM xVersion")};
        for (int v : versions)
            s << QStringLiteral("INSERT INTO xVersion (xVersion, VersionValue) VALUES (%1, '%1.0')").arg(v);
        run(path, s);
    }

    voz::UpgradeOutcome upgrade(const voz::UpgradeHooks& hooks = {})
    {
        return voz::upgradeDatabaseFile(company(), model(), backups(), hooks);
    }

    QStringList backupFiles() const { return QDir(backups()).entryList(QDir::Files); }

    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every table's definition and rows, in a stable order, as text.
    QString dump(const QString& path)
    {
        auto db = open(path);
        if (!db)
            return {};
        QString out;
        dao::ResultTable r;
        dao::DbError e;
        db->queryNative(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"), {}, &r, &e);
        for (const auto& row : r.rows) {
            out += row[2].toString() + QLatin1Char('\n');
            if (row[0].toString() != QLatin1String("table"))
                continue;
            dao::ResultTable rows;
            db->queryNative(QStringLiteral("SELECT * FROM \"%1\"").arg(row[1].toString()), {}, &rows, &e);
            QStringList lines;
            for (const auto& values : rows.rows) {
                QStringList cells;
                for (const QVariant& v : values)
                    cells << testsupport::valueText(v);
                lines << cells.join(QLatin1Char('|'));
            }
            lines.sort();
            out += lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
        return out;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

}  // namespace dbtest
