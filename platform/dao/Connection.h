#pragma once

#include "Backend.h"
#include "DbError.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace dao {

class Recordset;
enum class RecordsetType;

// What a record set needs of the database it was opened on: its writes and
// reads by key in the engine's dialect, the engine's failures numbered as the
// program knows them, and its statement read again. The record sets hold this
// and nothing more of their database.
class Connection {
public:
    virtual ~Connection() = default;

    // A name quoted for the engine.
    virtual QString identifier(const QString& name) const = 0;
    virtual bool execNative(const QString& sql, const QVariantList& params, DbError* error,
                            qint64* rowsAffected = nullptr) = 0;
    virtual bool queryNative(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error) = 0;
    virtual bool queryKeysNative(const QString& sql, const QVariantList& params, const Backend::TakeKeyRow& take,
                                 DbError* error) = 0;
    // `verb` is the statement's first keyword, `table` the table it writes.
    virtual DbError mapError(DbError raw, const QString& verb, const QString& table) = 0;
    virtual std::unique_ptr<Recordset> openRecordset(const QString& sql, RecordsetType type, DbError* error = nullptr) = 0;

    // "column = ?" with the value added to `params`, or "column IS NULL".
    static QString nullSafeEquals(const QString& column, const QVariant& value, QVariantList* params)
    {
        if (value.isNull() || !value.isValid())
            return column + QLatin1String(" IS NULL");
        params->append(value);
        return column + QLatin1String(" = ?");
    }
};

}  // namespace dao
