#pragma once

#include "OdbcHandle.h"

#include "../DbError.h"

#include <QList>
#include <QString>

#include <optional>

// A failed ODBC call as the access layer's error: every diagnostic record is
// collected first, then the error is built from the one that explains it.
namespace dao::odbc {

// `what` says which call failed; the class comes from the records unless `forced`.
void fillError(DbError* error, const QList<DiagRecord>& records, const QString& sql, const QString& what,
               std::optional<ErrorClass> forced = std::nullopt);
// From the records of the handle the call failed on.
void failOn(DbError* error, const Handle& handle, const QString& sql, const QString& what);
// A failure found by the backend itself, without a call to the driver.
void failText(DbError* error, ErrorClass kind, const QString& text, const QString& sql = {});

}  // namespace dao::odbc
