/*
 * Creates per-test databases on SQLite or a PostgreSQL server, reopens them and prints query
 * results as compact text for comparison. makeDatabase either compacts the template file into a
 * temporary folder or creates a uniquely named scratch database on the server and builds its
 * tables there. Each scratch name goes into one process-wide list that dropServerDatabases
 * empties. The location it hands back, a file path or a connect string, is what openAgain needs
 * for a second connection.
 */
#include "Engines.h"

#include "ServerEnv.h"
#include "dao/SqlText.h"
#include "templates/Templates.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// A function-local static list, made on first use and shared by every test in the process.
QStringList& scratchNames()
{
    static QStringList names;
    return names;
}

// Any name not listed, "GLS" among them, falls to the general-ledger kind.
templates::Kind kindOf(const QString& kind)
{
    if (kind == QLatin1String("ICS"))
        return templates::Kind::Ics;
    if (kind == QLatin1String("VAT"))
        return templates::Kind::Vat;
    if (kind == QLatin1String("AIS"))
        return templates::Kind::Ais;
    if (kind == QLatin1String("ErrorMsg"))
        return templates::Kind::ErrorMsg;
    return templates::Kind::Gls;
}

}  // namespace

QString engineName(Engine e)
{
    return e == Engine::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

bool engineAvailable(Engine e)
{
    return e == Engine::SQLite || serverParams().has_value();
}

QString templateKvDbs()
{
    return QStringLiteral(VOZ_BINARY_DIR) + QStringLiteral("/suite/KvDbs");
}

QString templatePath(const QString& fileName)
{
    // AIS.MDB, in any letter case, sits in the KvDbs folder itself; every other template is in its
    // Corvane subfolder.
    if (fileName.compare(QLatin1String("AIS.MDB"), Qt::CaseInsensitive) == 0)
        return templateKvDbs() + QLatin1Char('/') + fileName;
    return templateKvDbs() + QStringLiteral("/Corvane/") + fileName;
}

std::unique_ptr<dao::Database> makeDatabase(Engine e, const QString& kind, const QTemporaryDir& dir, QString* location)
{
    dao::DbError err;
    if (e == Engine::SQLite) {
        const QString path = dir.filePath(kind + QStringLiteral(".MDB"));
        // Any file left from an earlier use of the folder is removed first, so the compacted copy
        // starts from nothing.
        QFile::remove(path);
        // A company database is a compacted copy of its template.
        if (!dao::Database::compact(templatePath(templates::fileName(kindOf(kind))), path, &err)) {
            ADD_FAILURE() << "compact: " << err.text.toStdString();
            return nullptr;
        }
        if (location)
            *location = path;
        auto db = dao::Database::openFile(path, &err);
        if (!db)
            ADD_FAILURE() << "open: " << err.text.toStdString();
        return db;
    }
    const auto params = serverParams();
    if (!params)
        return nullptr;
    // The process id and a counter keep names apart across tests and concurrent test programs: the
    // third database of kind GLS in process 4321 is voz_gls_4321_3.
    static int serial = 0;
    const QString name = QStringLiteral("voz_%1_%2_%3")
                             .arg(kind.toLower())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++serial);
    QString connect;
    if (!createScratchDatabase(name, &connect)) {
        ADD_FAILURE() << "cannot create scratch database " << name.toStdString();
        return nullptr;
    }
    // Recorded straight after creation, before connecting or building can fail, so the database is
    // dropped even when a later step fails.
    scratchNames() << name;
    auto db = dao::Database::openConnect(connect, params->user, params->password, &err);
    if (!db) {
        ADD_FAILURE() << "connect: " << err.text.toStdString();
        return nullptr;
    }
    // On the server the tables are built from the template definitions instead of being copied
    // from a file.
    if (!templates::build(*db, kindOf(kind), &err)) {
        ADD_FAILURE() << "build: " << err.text.toStdString() << " " << err.engineText.toStdString();
        return nullptr;
    }
    if (location)
        *location = connect;
    return db;
}

std::unique_ptr<dao::Database> openAgain(Engine e, const QString& location)
{
    dao::DbError err;
    std::unique_ptr<dao::Database> db;
    // location is the file path for SQLite and the connect string for the server.
    if (e == Engine::SQLite) {
        db = dao::Database::openFile(location, &err);
    } else if (const auto params = serverParams()) {
        db = dao::Database::openConnect(location, params->user, params->password, &err);
    }
    if (!db)
        ADD_FAILURE() << "second connection: " << err.text.toStdString();
    return db;
}

void dropServerDatabases()
{
    for (const QString& n : scratchNames())
        dropScratchDatabase(n);
    scratchNames().clear();
}

QString valueText(const QVariant& v)
{
    // An invalid value and a null both print as "~", so the two are not told apart.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("~");
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return dao::plainNumber(v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight prints as the date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        // Booleans print as 1 and 0, the same whichever way an engine reports them.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return v.toString();
    }
}

QString rowsText(dao::Database& db, const QString& select)
{
    dao::DbError err;
    auto rs = db.openRecordset(select, dao::RecordsetType::Snapshot, &err);
    // A failing query returns its error as text, so a comparison shows the error in place of rows.
    if (!rs)
        return QStringLiteral("ERROR %1: %2").arg(err.number).arg(err.text);
    QStringList rows;
    // Cells joined by '|' and rows by ';': rows (1, 'a') and (2, null) give "1|a;2|~", and an
    // empty result gives an empty string.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->fieldCount(); ++i)
            cells << valueText(rs->value(i));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

}  // namespace testsupport
