#pragma once

#include "OdbcHandle.h"

#include "../Backend.h"

#include <QString>

#include <functional>

namespace dao::odbc {

// Reads the first result of an executed statement that has columns, all of
// its rows; an empty table when none has.
bool fetchAll(const Handle& stmt, ResultTable* out, DbError* error, const QString& sql);

// The same, each row handed over as it is read and not kept: `columns` sees
// the described columns first (none when no result has any), `row` gets each
// row's values (the list is reused between rows).
using ColumnsSink = std::function<void(QList<FieldInfo>& columns)>;
using RowSink = std::function<void(const QVariantList& values)>;
bool fetchEach(const Handle& stmt, const ColumnsSink& columns, const RowSink& row, DbError* error, const QString& sql);

}  // namespace dao::odbc
