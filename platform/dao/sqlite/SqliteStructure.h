#pragma once

#include "../Backend.h"

#include <QList>
#include <QString>

#include <optional>

// The structure changes of a database file that write a table anew or its
// definition in place, and the check of references made with checks off.
namespace dao::sqlite {

bool rebuildTable(Backend& backend, const QString& table, const RebuildPlan& plan, DbError* error);
bool redefineTable(Backend& backend, const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                   DbError* error);
bool alterField(Backend& backend, const QString& table, const FieldDef& field, DbError* error);
bool findBrokenReference(Backend& backend, const QString& table, const QString& parent, std::optional<qint64>* row,
                         DbError* error);

}  // namespace dao::sqlite
