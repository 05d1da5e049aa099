#pragma once

#include "Database.h"
#include "DbError.h"
#include "Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dao {

// Structure changes an engine cannot make in place, done by writing the table
// anew: create the new form under a scratch name, copy the rows, drop the old
// table, take its name. Inside the caller's transaction when there is one
// (the caller then switches reference checks off); otherwise in one of its own.
struct RebuildPlan {
    TableDef target;                 // fields, primary key and the indexes to put back
    QList<RelationDef> asChild;      // references this table makes
    QStringList expressions;         // per target field, SQL over the old columns; empty: the default
    QString where;                   // rows to keep; empty: all
};

bool rebuildTable(Database& db, const QString& table, const RebuildPlan& plan, DbError* error);

// Changes a table's definition without writing its rows, where the rows as
// stored stay valid under the new one: the same fields in the same order with
// the same kind of storage (declared sizes may differ), new fields appended
// (existing rows read their default), other references. The caller's
// transaction is required; whether the rows fit is the caller's to check.
bool redefineTable(Database& db, const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                   DbError* error);

// Gives a field a new definition, values cast to the new type; indexes and
// references of the table stay.
bool alterField(Database& db, const QString& table, const FieldDef& field, DbError* error);

// The table's definition as the engine reports it: fields, primary key, indexes.
TableDef readTableDef(Database& db, const QString& table, DbError* error);

}  // namespace dao
