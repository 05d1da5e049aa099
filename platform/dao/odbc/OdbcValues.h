#pragma once

#include "OdbcHandle.h"

#include "../DbError.h"
#include "../FieldType.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

// Values between the program and the driver: what a column of the server's
// type becomes, and how a value is bound as a parameter.
namespace dao::odbc {

// How a result column is read and what the program sees.
enum class ReadAs { Text, Integer, BigInt, Double, Bool, Date, Timestamp, Time, Binary };

struct ColumnKind {
    FieldType type = FieldType::Text;
    int size = 0;
    ReadAs read = ReadAs::Text;
};

ColumnKind kindOf(SQLSMALLINT sqlType, const QString& typeName, SQLULEN size, SQLSMALLINT digits);

// The date the desktop engine gives a bare time of day.
inline const QDate TimeOnlyDate{1899, 12, 30};

SQL_TIMESTAMP_STRUCT toTimestamp(const QDateTime& dt);
// A date, time or timestamp value as the timestamp it is bound as.
QDateTime stampOf(const QVariant& value);

// Bound parameter values stay here until the statement has run.
struct ParamSlot {
    QByteArray bytes;
    SQLBIGINT bigint = 0;
    SQLINTEGER integer = 0;
    SQLDOUBLE real = 0;
    unsigned char bit = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
};

// Binds `params` in order; `bound` must outlive the execution.
bool bindParameters(const Handle& stmt, const QVariantList& params, std::vector<ParamSlot>& bound, DbError* error,
                    const QString& sql);

}  // namespace dao::odbc
