/*
 * Builds the access layer's DbError from ODBC diagnostic records or from the backend's own text,
 * writing nothing when `error` is null. fillError joins every non-empty message into engineText
 * and takes its state and class from the primary record.
 */
#include "OdbcErrors.h"

#include <QStringList>

namespace dao::odbc {

void fillError(DbError* error, const QList<DiagRecord>& records, const QString& sql, const QString& what,
               std::optional<ErrorClass> forced)
{
    if (!error)
        return;
    const DiagRecord main = primaryRecord(records);
    QStringList texts;
    for (const auto& r : records)
        if (!r.message.isEmpty())
            texts << r.message;
    DbError e;
    e.number = err::OdbcCallFailed;
    // A forced class overrides the one classify() derives.
    e.kind = forced ? *forced : classify(main.state, main.native, main.message);
    e.nativeCode = main.state;
    e.engineText = texts.join(u'\n');
    e.sql = sql;
    // "Cannot connect to X" with the message "login failed" gives "Cannot connect to X: login
    // failed".
    e.text = what + (main.message.isEmpty() ? QString() : QLatin1String(": ") + main.message);
    *error = e;
}

void failOn(DbError* error, const Handle& h, const QString& sql, const QString& what)
{
    fillError(error, diagnostics(h.type(), h.get()), sql, what);
}

void failText(DbError* error, ErrorClass kind, const QString& text, const QString& sql)
{
    if (!error)
        return;
    DbError e = DbError::make(err::OdbcCallFailed, text, kind);
    e.engineText = text;
    e.sql = sql;
    *error = e;
}

}  // namespace dao::odbc
