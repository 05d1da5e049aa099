/*
 * Maps each Kind to its file name, table definitions and relations, and writes each template
 * database from them. writeTemplateFiles calls writeFile for every kind in allKinds order.
 * writeFile builds the database in a work file through build and then compacts it. build reads
 * seed rows with rows, which parses tab-separated resource files through parseRows and convert. It
 * then creates tables with their primary keys and child relations, then secondary indexes, then
 * rows, all in one transaction. A failing step returns false and fills the DbError when one is
 * given.
 */
#include "Templates.h"

#include "Defs.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace templates {

using dao::DbError;
using dao::FieldType;
using dao::TableDef;

QList<Kind> allKinds()
{
    // writeTemplateFiles follows this order and stops at the first failure, so files written
    // before it stay in place.
    return {Kind::Gls, Kind::Ics, Kind::Vat, Kind::ErrorMsg, Kind::Ais, Kind::Menu};
}

QString fileName(Kind kind)
{
    switch (kind) {
    case Kind::Gls: return QStringLiteral("GLS.MDB");
    case Kind::Ics: return QStringLiteral("ICS.MDB");
    case Kind::Vat: return QStringLiteral("VAT.MDB");
    case Kind::ErrorMsg: return QStringLiteral("ErrorMsg.MDB");
    case Kind::Ais: return QStringLiteral("AIS.MDB");
    case Kind::Menu: return QStringLiteral("GLSMenu.MDB");
    }
    // Reached only for a value outside the named cases, and gives an empty name.
    return {};
}

QList<TableDef> tables(Kind kind)
{
    switch (kind) {
    case Kind::Gls: return defs::glsTables();
    case Kind::Ics: return defs::icsTables();
    case Kind::Vat: return defs::vatTables();
    case Kind::ErrorMsg: return defs::errorMsgTables();
    case Kind::Ais: return defs::aisTables();
    case Kind::Menu: return defs::menuTables();
    }
    return {};
}

QList<dao::RelationDef> relations(Kind kind)
{
    return kind == Kind::Gls ? defs::glsRelations() : QList<dao::RelationDef>{};
}

namespace {

// The data folder of a kind is its file name without the extension.
QString dataDir(Kind kind)
{
    // For example Kind::ErrorMsg gives "ErrorMsg.MDB", whose base name yields
    // ":/templates/ErrorMsg".
    return QStringLiteral(":/templates/") + QFileInfo(fileName(kind)).completeBaseName();
}

bool convert(const QString& cell, const dao::FieldDef& field, QVariant* out)
{
    // An empty or missing cell becomes a null value for any column type and never fails.
    if (cell.isEmpty()) {
        *out = QVariant();
        return true;
    }
    if (dao::isTextual(field.type)) {
        // Because an empty cell means null, a cell holding just two double quotes stands for the
        // empty string.
        const QString value = cell == QLatin1String("\"\"") ? QString(QLatin1String("")) : cell;
        // The length limit applies only to Text with a positive size. For example, an 11-character
        // AcCode against size 10 fails.
        if (field.type == FieldType::Text && field.size > 0 && value.size() > field.size)
            return false;
        *out = value;
        return true;
    }
    bool ok = false;
    switch (field.type) {
    case FieldType::Boolean:
        // Only 1/0 or true/false in any letter case are accepted. A cell such as "yes" fails.
        if (cell == QLatin1String("1") || cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            *out = true;
        else if (cell == QLatin1String("0") || cell.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            *out = false;
        else
            return false;
        return true;
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
        *out = cell.toInt(&ok);
        return ok;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        *out = cell.toDouble(&ok);
        return ok;
    case FieldType::Date: {
        // A date-only ISO cell is tried first. Failing that, a date-time is tried, and an invalid
        // one fails while leaving the invalid value in out.
        const QDate d = QDate::fromString(cell, Qt::ISODate);
        if (d.isValid()) {
            *out = d;
            return true;
        }
        const QDateTime dt = QDateTime::fromString(cell, Qt::ISODate);
        *out = dt;
        return dt.isValid();
    }
    default:
        // Any type not listed above fails.
        return false;
    }
}

bool parseRows(const QString& path, const TableDef& def, TableRows* out, QString* problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1: cannot read").arg(path);
        return false;
    }
    // The file is read as UTF-8 and split on line feeds. A trailing carriage return is dropped per
    // line, so CRLF files parse the same.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QList<const dao::FieldDef*> fields;
    int lineNo = 0;
    for (QString line : lines) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines and lines starting with '#' are skipped. lineNo still counts them, so
        // messages name real file lines.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // The first line that is kept is the header. Every name must be a column of the
        // definition, and out->columns records the definition's name for it.
        if (out->columns.isEmpty()) {
            for (const QString& name : cells) {
                const dao::FieldDef* f = def.field(name);
                if (!f) {
                    *problem = QStringLiteral("%1: %2 has no column %3").arg(path, def.name, name);
                    return false;
                }
                out->columns << f->name;
                fields << f;
            }
            continue;
        }
        // A row with more cells than header columns fails. A shorter row is padded with nulls by
        // the loop below.
        if (cells.size() > fields.size()) {
            *problem = QStringLiteral("%1:%2: %3 cells for %4 columns")
                           .arg(path).arg(lineNo).arg(cells.size()).arg(fields.size());
            return false;
        }
        QVariantList row;
        for (int i = 0; i < fields.size(); ++i) {
            QVariant v;
            const QString cell = i < cells.size() ? cells.at(i) : QString();
            if (!convert(cell, *fields.at(i), &v)) {
                *problem = QStringLiteral("%1:%2: bad value for %3: %4").arg(path).arg(lineNo).arg(fields.at(i)->name, cell);
                return false;
            }
            row << v;
        }
        out->rows.push_back(row);
    }
    return true;
}

bool fail(DbError* error, const DbError& e)
{
    if (error)
        *error = e;
    return false;
}

bool removeIfThere(const QString& path, DbError* error)
{
    // A target that is not there is not an error.
    if (QFile::exists(path) && !QFile::remove(path))
        return fail(error, DbError::make(dao::err::Generic, QStringLiteral("Cannot replace %1").arg(path)));
    return true;
}

}  // namespace

QList<TableRows> rows(Kind kind, QString* problem)
{
    QList<TableRows> result;
    QString why;
    for (const TableDef& def : tables(kind)) {
        // For example, GLF010 of Kind::Gls is read from ":/templates/GLS/GLF010.tsv". A table
        // without a file simply gets no rows.
        const QString path = dataDir(kind) + QLatin1Char('/') + def.name + QStringLiteral(".tsv");
        if (!QFile::exists(path))
            continue;
        TableRows t;
        t.table = def.name;
        // The first bad file stops the read and returns an empty list. Because no files also gives
        // an empty list, callers must test problem.
        if (!parseRows(path, def, &t, &why)) {
            if (problem)
                *problem = why;
            return {};
        }
        result << t;
    }
    return result;
}

bool build(dao::Database& db, Kind kind, DbError* error)
{
    QString problem;
    const QList<TableRows> data = rows(kind, &problem);
    if (!problem.isEmpty())
        return fail(error, DbError::make(dao::err::Generic, problem));

    const QList<TableDef> defs = tables(kind);
    const QList<dao::RelationDef> rels = relations(kind);

    // Everything below happens in one transaction, and any false return rolls it all back.
    if (!db.beginTrans(error))
        return false;
    const bool ok = [&] {
        // Secondary indexes go on separately so the table is created the same
        // way whether or not the engine would take them with it.
        for (const TableDef& def : defs) {
            // The copy keeps only primary keys.
            TableDef bare = def;
            bare.indexes.clear();
            for (const auto& i : def.indexes)
                if (i.primary)
                    bare.indexes << i;
            // Relations naming this table as the child, matched without regard to case, are
            // created along with it.
            QList<dao::RelationDef> asChild;
            for (const auto& r : rels)
                if (r.foreignTable.compare(def.name, Qt::CaseInsensitive) == 0)
                    asChild << r;
            if (!db.createTable(bare, asChild, error))
                return false;
        }
        for (const TableDef& def : defs)
            for (const auto& i : def.indexes)
                if (!i.primary && !db.createIndex(def.name, i, error))
                    return false;
        // Rows go in after all indexes exist. Tables with no rows are skipped.
        for (const TableRows& t : data)
            if (!t.rows.empty() && !db.appendRows(t.table, t.columns, t.rows, error))
                return false;
        return true;
    }();
    if (!ok) {
        // error still holds the failing step's message.
        db.rollback();
        return false;
    }
    return db.commitTrans(error);
}

bool writeFile(Kind kind, const QString& path, DbError* error)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, DbError::make(dao::err::Generic, QStringLiteral("Cannot create folder %1").arg(target.absolutePath())));

    // Build and compact beside the target, so a failure never leaves a half
    // file under the suite's name.
    const QString work = path + QStringLiteral(".build");
    const QString compacted = path + QStringLiteral(".compact");
    // Removes the work and compacted files and any side file with a -journal, -wal or -shm suffix.
    auto cleanUp = [&] {
        for (const QString& p : {work, compacted})
            for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(p + suffix);
    };
    // Clearing first keeps leftovers from an earlier run out of this build.
    cleanUp();
    {
        auto db = dao::Database::openFile(work, error, true);
        if (!db) {
            cleanUp();
            return false;
        }
        if (!build(*db, kind, error)) {
            // Dropping the handle closes the database before its files are removed.
            db.reset();
            cleanUp();
            return false;
        }
        // Closed before compact reads the work file.
        db->close();
    }
    if (!dao::Database::compact(work, compacted, error)) {
        cleanUp();
        return false;
    }
    // The existing target is removed only after compaction has succeeded.
    if (!removeIfThere(path, error)) {
        cleanUp();
        return false;
    }
    if (!QFile::rename(compacted, path)) {
        cleanUp();
        return fail(error, DbError::make(dao::err::Generic, QStringLiteral("Cannot write %1").arg(path)));
    }
    cleanUp();
    return true;
}

QString templatePath(Kind kind, const QString& kvdbsDir, const QString& programDir)
{
    // Ais goes straight into kvdbsDir and Menu into programDir. Every other kind goes under
    // Corvane, e.g. Gls becomes kvdbsDir/Corvane/GLS.MDB.
    switch (kind) {
    case Kind::Ais:
        return QDir(kvdbsDir).filePath(fileName(kind));
    case Kind::Menu:
        return QDir(programDir).filePath(fileName(kind));
    default:
        return QDir(kvdbsDir).filePath(QStringLiteral("Corvane/") + fileName(kind));
    }
}

bool writeTemplateFiles(const QString& kvdbsDir, const QString& programDir, DbError* error)
{
    for (Kind kind : allKinds())
        if (!writeFile(kind, templatePath(kind, kvdbsDir, programDir), error))
            return false;
    return true;
}

}  // namespace templates
