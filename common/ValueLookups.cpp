/*
 * Answers single-value questions with one snapshot query each. IsKeyAbsent selects the key field
 * under its own equality condition, or under `extra` when that brings a WHERE, and reports absence
 * when the result is empty. FirstOrLastValue sorts by `order` and reads the first column of the
 * first or last row. A failed open is passed back through the optional error.
 */
#include "ValueLookups.h"

#include "RuntimeError.h"
#include "Values.h"
#include "dao/SqlText.h"

#include <QDate>

namespace voz {

bool IsKeyAbsent(dao::Database& db, const QString& table, const QString& field, QVariant& key,
                 const QString& extra, dao::DbError* error)
{
    // The key is normalised before it is quoted, and the caller sees the normalised form.
    NormalizeValue(key);
    QString sql = QStringLiteral("SELECT ") + table + QLatin1Char('.') + field + QStringLiteral(" FROM ") + table
                  + QLatin1Char(' ');
    // Only the exact upper-case word replaces the generated condition.
    if (extra.left(5) != QLatin1String("WHERE"))
        sql += QStringLiteral("WHERE ") + table + QLatin1Char('.') + field + QStringLiteral(" ='")
               + dao::sqlValue(key.toString()) + QStringLiteral("' ");
    sql += extra + QLatin1Char(';');
    dao::DbError err;
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, &err);
    if (!rs)
        return failWith(error, err);
    // A snapshot that is at both start and end has no rows.
    return rs->bof() && rs->eof();
}

bool IsKeyAbsent(dao::Database& db, const QString& table, const QString& field, QString& key,
                 const QString& extra, dao::DbError* error)
{
    QVariant v(key);
    const bool absent = IsKeyAbsent(db, table, field, v, extra, error);
    // Writes the normalised key back into the caller's string.
    key = v.toString();
    return absent;
}

QString FirstOrLastValue(dao::Database& db, const QString& table, const QString& which, const QString& field,
                         const QString& order, const QString& where, bool dateMode, dao::DbError* error)
{
    const QString sql = QStringLiteral("SELECT ") + table + QLatin1Char('.') + field + QStringLiteral(" FROM ")
                        + table + QLatin1Char(' ') + where + QStringLiteral("ORDER BY ") + order
                        + QLatin1Char(';');
    // This is the fallback for no row or a null value. A failed open gives an empty string
    // instead, even in date mode.
    const QString none = dateMode ? dao::shortDate(QDate::currentDate()) : QString(QLatin1String(""));
    dao::DbError err;
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot, &err);
    if (!rs) {
        failWith(error, err);
        return {};
    }
    if (rs->bof() && rs->eof())
        return none;
    if (which == QLatin1String("Max"))
        rs->moveLast();
    else
        rs->moveFirst();
    const QVariant v = rs->value(0);
    if (!v.isValid() || v.isNull())
        return none;
    return ValueText(v);
}

}  // namespace voz
