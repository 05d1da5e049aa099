#pragma once

#include "Backend.h"
#include "Database.h"
#include "DbError.h"
#include "Schema.h"

#include <QList>
#include <QString>

namespace dao {

// A linked table: a table of another database file that statements on this
// database read and write by its name, as if it were its own. The links are
// kept in a catalog table inside the file, so they last across closing and
// reopening; every opening attaches the files they name.
struct LinkDef {
    QString name;          // the name statements use here
    QString connect;       // ";DATABASE=" + path of the source file
    QString sourceTable;   // the table's name in the source file
};

// The catalog's name; introspection reports it as a system table.
QString linkCatalogName();

// The path a connect text names (";DATABASE=path"), or empty.
QString linkedFilePath(const QString& connect);

// Adds a link (outside a transaction: the source file is attached at once).
bool createLink(Database& db, const LinkDef& link, DbError* error);
QList<LinkDef> links(Database& db, DbError* error = nullptr);

namespace sqlite {
// Attaches the source files of the file's links; run on every opening. A link
// whose file is missing stays unresolved and fails when used.
bool attachLinks(Backend& backend, DbError* error);
// Marks the catalog as a system table and adds the links to a table list.
void addLinkedTables(Backend& backend, QList<TableInfo>* tables);
}  // namespace sqlite

}  // namespace dao
