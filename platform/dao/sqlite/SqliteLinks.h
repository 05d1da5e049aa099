#pragma once

#include "../Backend.h"

#include <QList>
#include <QString>

namespace dao::sqlite {

// The catalog of a file's links, a table inside it; introspection reports it
// as a system table.
QString linkCatalogName();
// The path a connect text names (";DATABASE=path"), or empty.
QString linkedFilePath(const QString& connect);

// Adds a link (outside a transaction: the source file is attached at once).
bool createLink(Backend& backend, const LinkDef& link, DbError* error);
QList<LinkDef> readLinks(Backend& backend, DbError* error);
// Attaches the source files of the file's links; run on every opening. A link
// whose file is missing stays unresolved and fails when used.
bool attachLinks(Backend& backend, DbError* error);
// Marks the catalog as a system table and adds the links to a table list.
void addLinkedTables(Backend& backend, QList<TableInfo>* tables);

}  // namespace dao::sqlite
