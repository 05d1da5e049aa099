/*
 * Maps ODBC column descriptions to the program's field types and read modes, turns Qt dates and
 * times into ODBC timestamps, and binds a list of QVariant parameters to a statement handle.
 * bindParameters stores each value and its length indicator in the caller's ParamSlot vector and
 * gives the driver their addresses. The driver reads them only at execute time, so the vector must
 * outlive the execute call, as the callers in OdbcStatements arrange.
 */
#include "OdbcValues.h"

#include "OdbcErrors.h"

#include <QTime>

namespace dao::odbc {

ColumnKind kindOf(SQLSMALLINT sqlType, const QString& typeName, SQLULEN size, SQLSMALLINT digits)
{
    // Some drivers hand booleans over as characters; the type name still tells.
    const QString tn = typeName.toLower();
    // The boolean test comes before the switch, so a driver that reports a bool column as a
    // character type still maps to Boolean.
    if (tn == u"bool" || tn == u"boolean" || sqlType == SQL_BIT)
        return {FieldType::Boolean, 0, ReadAs::Bool};
    switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
        // A size of 0 or one past 0x7fffffff means no usable bound, so the column is Memo;
        // varchar(50) gives Text of size 50.
        if (size == 0 || size > 0x7fffffff)
            return {FieldType::Memo, 0, ReadAs::Text};
        return {FieldType::Text, int(size), ReadAs::Text};
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR:
        return {FieldType::Memo, 0, ReadAs::Text};
    case SQL_DOUBLE: case SQL_FLOAT:
        return {FieldType::Double, 0, ReadAs::Double};
    case SQL_REAL:
        return {FieldType::Single, 0, ReadAs::Double};
    case SQL_NUMERIC: case SQL_DECIMAL:
        // numeric(19,4) is what a Currency field becomes.
        if (size == 19 && digits == 4)
            return {FieldType::Currency, 0, ReadAs::Double};
        return {FieldType::Double, 0, ReadAs::Double};
    case SQL_INTEGER:
        return {FieldType::Long, 0, ReadAs::Integer};
    case SQL_SMALLINT: case SQL_TINYINT:
        return {FieldType::Integer, 0, ReadAs::Integer};
    // bigint keeps the Long field type but is read as BigInt, so values beyond 32 bits are not
    // cut.
    case SQL_BIGINT:
        return {FieldType::Long, 0, ReadAs::BigInt};
    case SQL_TYPE_DATE: case SQL_DATE:
        return {FieldType::Date, 0, ReadAs::Date};
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        return {FieldType::Date, 0, ReadAs::Timestamp};
    case SQL_TYPE_TIME: case SQL_TIME:
        return {FieldType::Date, 0, ReadAs::Time};
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
        return {FieldType::Binary, 0, ReadAs::Binary};
    default:
        break;
    }
    // For unknown types, a size from 1 to 255 gives Text of that size; a size of 0 or more than
    // 255 gives Memo.
    if (size > 0 && size <= 255)
        return {FieldType::Text, int(size), ReadAs::Text};
    return {FieldType::Memo, 0, ReadAs::Text};
}

SQL_TIMESTAMP_STRUCT toTimestamp(const QDateTime& dt)
{
    SQL_TIMESTAMP_STRUCT ts{};
    const QDate d = dt.date();
    const QTime t = dt.time();
    ts.year = SQLSMALLINT(d.year());
    ts.month = SQLUSMALLINT(d.month());
    ts.day = SQLUSMALLINT(d.day());
    ts.hour = SQLUSMALLINT(t.hour());
    ts.minute = SQLUSMALLINT(t.minute());
    ts.second = SQLUSMALLINT(t.second());
    // ODBC wants the fraction in nanoseconds, so 250 ms becomes 250000000; anything below a
    // millisecond is lost.
    ts.fraction = SQLUINTEGER(t.msec()) * 1000000u;
    return ts;
}

QDateTime stampOf(const QVariant& v)
{
    // A bare date becomes midnight of that day, and a bare time goes on TimeOnlyDate.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(TimeOnlyDate, v.toTime());
    return v.toDateTime();
}

bool bindParameters(const Handle& stmt, const QVariantList& params, std::vector<ParamSlot>& bound, DbError* error,
                    const QString& sql)
{
    // Sizing the vector once, before any binding, keeps every slot's address fixed for the driver.
    // Resetting drops the bindings left on a reused prepared handle.
    bound.assign(params.size(), ParamSlot{});
    SQLFreeStmt(stmt.get(), SQL_RESET_PARAMS);
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        ParamSlot& s = bound[size_t(i)];
        const auto number = SQLUSMALLINT(i + 1);
        // These defaults apply to the text case, which sends wide varchar.
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 1;
        SQLSMALLINT digits = 0;
        SQLPOINTER value = nullptr;
        SQLLEN bufferLength = 0;
        const int typeId = v.isValid() ? v.typeId() : QMetaType::UnknownType;

        switch (typeId) {
        case QMetaType::Bool:
            cType = SQL_C_BIT;
            sqlType = SQL_BIT;
            s.bit = v.toBool() ? 1 : 0;
            value = &s.bit;
            break;
        case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            s.integer = v.toInt();
            value = &s.integer;
            columnSize = 10;
            break;
        // UInt goes out as bigint because its range exceeds a 32-bit signed integer.
        case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::ULong:
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            s.bigint = v.toLongLong();
            value = &s.bigint;
            columnSize = 19;
            break;
        case QMetaType::Double: case QMetaType::Float:
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            s.real = v.toDouble();
            value = &s.real;
            columnSize = 15;
            break;
        case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime: {
            const QDateTime dt = stampOf(v);
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            s.timestamp = toTimestamp(dt);
            value = &s.timestamp;
            columnSize = 23;
            digits = 3;
            // An invalid date or time is sent as NULL, not as a zeroed timestamp.
            if (!dt.isValid())
                s.indicator = SQL_NULL_DATA;
            break;
        }
        case QMetaType::QByteArray: {
            s.bytes = v.toByteArray();
            cType = SQL_C_BINARY;
            // Above 8000 bytes the value is sent as long varbinary. An empty array declares column
            // size 1 but sends length 0.
            sqlType = s.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            columnSize = SQLULEN(qMax<qsizetype>(1, s.bytes.size()));
            value = s.bytes.data();
            bufferLength = s.bytes.size();
            s.indicator = s.bytes.size();
            break;
        }
        default: {
            const QString text = v.toString();
            // Text is sent as raw UTF-16, so the indicator counts bytes: "abc" is 6. Above 4000
            // characters it is sent as long text.
            s.bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            columnSize = SQLULEN(qMax<qsizetype>(1, text.size()));
            value = s.bytes.data();
            bufferLength = s.bytes.size();
            s.indicator = s.bytes.size();
            break;
        }
        }
        // A null QVariant of any type is sent as NULL, while the SQL type still follows the
        // variant's type.
        if (v.isNull())
            s.indicator = SQL_NULL_DATA;
        const SQLRETURN r = SQLBindParameter(stmt.get(), number, SQL_PARAM_INPUT, cType, sqlType, columnSize,
                                             digits, value, bufferLength, &s.indicator);
        if (!succeeded(r)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot bind parameter %1").arg(number));
            return false;
        }
    }
    return true;
}

}  // namespace dao::odbc
