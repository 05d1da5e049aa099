#pragma once

// Single values looked up in a table: whether a key is free, and the first or
// last value in an order.

#include "dao/Database.h"

#include <QString>
#include <QVariant>

namespace voz {

// True when no row of `table` has `field` equal to the key (normalised in
// place). `extra` continues the condition ("AND ..."), or, when it starts
// with "WHERE", replaces it altogether. A failed lookup gives false and the
// error: a code is never taken as free when it could not be checked.
bool IsKeyAbsent(dao::Database& db, const QString& table, const QString& field, QVariant& key,
                 const QString& extra, dao::DbError* error = nullptr);
bool IsKeyAbsent(dao::Database& db, const QString& table, const QString& field, QString& key,
                 const QString& extra, dao::DbError* error = nullptr);

// The first field of the last row ("Max") or of the first row (anything
// else) in `order`, as text; `where` is empty or ends with a blank. With no
// row, or a null value, the result is today's date in date mode, else empty.
// Dates come in the short date form yyyy/MM/dd.
QString FirstOrLastValue(dao::Database& db, const QString& table, const QString& which, const QString& field,
                         const QString& order, const QString& where, bool dateMode,
                         dao::DbError* error = nullptr);

}  // namespace voz
