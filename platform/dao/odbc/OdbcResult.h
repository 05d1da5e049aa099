#pragma once

#include "OdbcHandle.h"

#include "../Backend.h"

#include <QString>

namespace dao::odbc {

// Reads the first result of an executed statement that has columns, all of
// its rows; an empty table when none has.
bool fetchAll(const Handle& stmt, ResultTable* out, DbError* error, const QString& sql);

}  // namespace dao::odbc
