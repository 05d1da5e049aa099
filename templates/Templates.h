#pragma once

#include "dao/Database.h"
#include "dao/DbError.h"
#include "dao/Schema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

// The suite's template databases. One set of definitions makes the shipped
// template files and, on a server, each company's databases, so both engines
// always agree on tables, keys and starting rows.
namespace templates {

enum class Kind { Gls, Ics, Vat, ErrorMsg, Ais, Menu };

// Every kind, in the order the files are written.
QList<Kind> allKinds();

// The suite's file name of a kind ("GLS.MDB", ...).
QString fileName(Kind kind);

// Tables in creation order (a parent always comes before its children).
QList<dao::TableDef> tables(Kind kind);
QList<dao::RelationDef> relations(Kind kind);

// The rows a new database starts with, per table, columns as in the data file.
struct TableRows {
    QString table;
    QStringList columns;
    std::vector<QVariantList> rows;
};
// A malformed data file yields no rows and the reason in `problem`.
QList<TableRows> rows(Kind kind, QString* problem = nullptr);

// Creates every table, index, relation and row on an open, empty database, all
// in one transaction: a failure leaves the database as it was.
bool build(dao::Database& db, Kind kind, dao::DbError* error);

// Builds one kind into a new, compacted SQLite file at `path`, replacing it.
bool writeFile(Kind kind, const QString& path, dao::DbError* error);

// Where the suite keeps a kind's template: the company templates under
// kvdbsDir/Corvane, AIS.MDB in kvdbsDir, the menu beside the program.
QString templatePath(Kind kind, const QString& kvdbsDir, const QString& programDir);

// kvdbsDir/Corvane/{GLS,ICS,VAT,ErrorMsg}.MDB, kvdbsDir/AIS.MDB and
// programDir/GLSMenu.MDB, replacing existing files.
bool writeTemplateFiles(const QString& kvdbsDir, const QString& programDir, dao::DbError* error);

}  // namespace templates
