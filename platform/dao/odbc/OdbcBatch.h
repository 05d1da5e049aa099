#pragma once

#include "OdbcConnection.h"
#include "OdbcStatements.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace dao::odbc {

// Many rows of one statement inside a transaction, a batch of rows per
// exchange (arrays of parameters). A batch that fails is undone and run again
// row by row, so the outcome is the one of running the rows one at a time.
// `tried` is false when the rows cannot go as arrays: nothing was run then.
bool execArray(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
               const std::vector<QVariantList>& rows, qint64* rowsAffected, DbError* error, bool* tried);

// Many rows of a one-row INSERT inside a transaction. On PostgreSQL first
// in one statement per ten thousand rows, each column's values as one array
// parameter; should the server refuse that, as INSERTs of a few hundred rows
// each with their values as parameters, prepared once per size. Should any of
// those fail, all are undone and the rows run again one at a time, so the
// outcome is the one of running them one at a time. No value becomes part of
// the statement's text. `tried` is false when the statement is not such an
// INSERT: nothing was run then.
bool execMultiRow(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
                  const std::vector<QVariantList>& rows, qint64* rowsAffected, DbError* error, bool* tried);

// Many rows of an UPDATE that picks rows by "column = ?" terms, inside a
// transaction on PostgreSQL, in one statement per ten thousand rows with each
// mark's values as one array; only when no two rows pick the same keys, so
// that the outcome is the one of running them one after the other. `tried`
// is false when it does not apply or the server refuses it: nothing stays
// done then.
bool execKeyedUpdate(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
                     const std::vector<QVariantList>& rows, DbError* error, bool* tried);

}  // namespace dao::odbc
