#include "OdbcResult.h"

#include "OdbcErrors.h"
#include "OdbcValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <climits>
#include <iterator>
#include <vector>

namespace dao::odbc {
namespace {

constexpr SQLLEN kTextChunkUnits = 4096;
constexpr SQLLEN kBinaryChunkBytes = 16384;

bool readText(const Handle& stmt, SQLUSMALLINT col, QVariant* out)
{
    QString text(QLatin1String(""));
    // Most values fit a small buffer on the stack; a long one goes on in a
    // larger one, so a cell costs no allocation of its own.
    SQLWCHAR small[256];
    std::vector<SQLWCHAR> large;
    SQLWCHAR* buf = small;
    size_t size = std::size(small);
    for (;;) {
        const auto bytes = SQLLEN(size * sizeof(SQLWCHAR));
        SQLLEN ind = 0;
        const SQLRETURN r = SQLGetData(stmt.get(), col, SQL_C_WCHAR, buf, bytes, &ind);
        if (r == SQL_NO_DATA)
            break;
        if (!succeeded(r))
            return false;
        if (ind == SQL_NULL_DATA) {
            *out = QVariant();
            return true;
        }
        const bool truncated = r == SQL_SUCCESS_WITH_INFO
                               && (ind == SQL_NO_TOTAL || ind > bytes - SQLLEN(sizeof(SQLWCHAR)));
        const qsizetype units = truncated ? qsizetype(size) - 1 : qsizetype(ind / SQLLEN(sizeof(SQLWCHAR)));
        text.append(fromWide(buf, units));
        if (!truncated)
            break;
        // The rest in one more call when the driver says how much is left.
        size_t want = size_t(kTextChunkUnits);
        if (ind != SQL_NO_TOTAL)
            want = qMax(want, size_t(ind) / sizeof(SQLWCHAR) - size_t(units) + 1);
        if (large.size() < want)
            large.resize(want);
        buf = large.data();
        size = large.size();
    }
    *out = text;
    return true;
}

bool readBinary(const Handle& stmt, SQLUSMALLINT col, QVariant* out)
{
    QByteArray data(0, '\0');
    QByteArray buf(kBinaryChunkBytes, Qt::Uninitialized);
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN r = SQLGetData(stmt.get(), col, SQL_C_BINARY, buf.data(), buf.size(), &ind);
        if (r == SQL_NO_DATA)
            break;
        if (!succeeded(r))
            return false;
        if (ind == SQL_NULL_DATA) {
            *out = QVariant();
            return true;
        }
        const bool truncated = r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind > buf.size());
        data.append(buf.constData(), truncated ? buf.size() : qsizetype(ind));
        if (!truncated)
            break;
    }
    *out = data;
    return true;
}

template <typename T>
bool readFixed(const Handle& stmt, SQLUSMALLINT col, SQLSMALLINT cType, T* value, bool* isNull)
{
    SQLLEN ind = 0;
    const SQLRETURN r = SQLGetData(stmt.get(), col, cType, value, sizeof(T), &ind);
    if (!succeeded(r))
        return false;
    *isNull = ind == SQL_NULL_DATA;
    return true;
}

bool readValue(const Handle& stmt, SQLUSMALLINT col, ReadAs how, QVariant* out)
{
    bool isNull = false;
    switch (how) {
    case ReadAs::Text:
        return readText(stmt, col, out);
    case ReadAs::Binary:
        return readBinary(stmt, col, out);
    case ReadAs::Integer: case ReadAs::BigInt: {
        SQLBIGINT v = 0;
        if (!readFixed(stmt, col, SQL_C_SBIGINT, &v, &isNull))
            return false;
        if (isNull)
            *out = QVariant();
        else if (how == ReadAs::Integer && v >= INT_MIN && v <= INT_MAX)
            *out = int(v);
        else
            *out = qlonglong(v);
        return true;
    }
    case ReadAs::Double: {
        SQLDOUBLE v = 0;
        if (!readFixed(stmt, col, SQL_C_DOUBLE, &v, &isNull))
            return false;
        *out = isNull ? QVariant() : QVariant(double(v));
        return true;
    }
    case ReadAs::Bool: {
        unsigned char v = 0;
        if (!readFixed(stmt, col, SQL_C_BIT, &v, &isNull))
            return false;
        *out = isNull ? QVariant() : QVariant(v != 0);
        return true;
    }
    case ReadAs::Date: {
        SQL_DATE_STRUCT v{};
        if (!readFixed(stmt, col, SQL_C_TYPE_DATE, &v, &isNull))
            return false;
        *out = isNull ? QVariant() : QVariant(QDate(v.year, v.month, v.day));
        return true;
    }
    case ReadAs::Timestamp: {
        SQL_TIMESTAMP_STRUCT v{};
        if (!readFixed(stmt, col, SQL_C_TYPE_TIMESTAMP, &v, &isNull))
            return false;
        if (isNull)
            *out = QVariant();
        else
            *out = QDateTime(QDate(v.year, v.month, v.day),
                             QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000u)));
        return true;
    }
    case ReadAs::Time: {
        SQL_TIME_STRUCT v{};
        if (!readFixed(stmt, col, SQL_C_TYPE_TIME, &v, &isNull))
            return false;
        *out = isNull ? QVariant() : QVariant(QDateTime(TimeOnlyDate, QTime(v.hour, v.minute, v.second)));
        return true;
    }
    }
    return false;
}

QString columnText(const Handle& stmt, SQLUSMALLINT col, SQLUSMALLINT field)
{
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!succeeded(SQLColAttributeW(stmt.get(), col, field, buf, sizeof(buf), &len, nullptr)))
        return {};
    return fromWide(buf, qMin<qsizetype>(len / SQLSMALLINT(sizeof(SQLWCHAR)), 255));
}

// The column's SQL type, asked so that the driver need not learn it from the
// server's catalog: the PostgreSQL driver reads a table's columns there for a
// described type or nullability, one more exchange per table and connection,
// but not for the verbose type and the local type name.
SQLSMALLINT columnType(const Handle& stmt, SQLUSMALLINT col, const QString& localName)
{
    SQLLEN type = 0;
    if (succeeded(SQLColAttributeW(stmt.get(), col, SQL_DESC_TYPE, nullptr, 0, nullptr, &type))) {
        if (type != SQL_DATETIME)
            return SQLSMALLINT(type);
        const QString name = localName.toLower();
        if (name == QLatin1String("date"))
            return SQL_TYPE_DATE;
        if (name.startsWith(QLatin1String("timestamp")))
            return SQL_TYPE_TIMESTAMP;
    }
    type = 0;
    SQLColAttributeW(stmt.get(), col, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
    return SQLSMALLINT(type);
}

}  // namespace

// Reads the first result that has columns, all of its rows.
bool fetchAll(const Handle& stmt, ResultTable* out, DbError* error, const QString& sql)
{
    ResultTable result;
    SQLSMALLINT count = 0;
    for (;;) {
        if (!succeeded(SQLNumResultCols(stmt.get(), &count))) {
            failOn(error, stmt, sql, QStringLiteral("Cannot read the result"));
            return false;
        }
        if (count > 0)
            break;
        const SQLRETURN more = SQLMoreResults(stmt.get());
        if (more == SQL_NO_DATA) {
            if (out)
                *out = std::move(result);
            return true;
        }
        if (!succeeded(more)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot read the result"));
            return false;
        }
    }

    std::vector<ReadAs> reads;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
        std::vector<SQLWCHAR> name(256);
        SQLSMALLINT nameLen = 0, digits = 0;
        SQLULEN size = 0;
        SQLRETURN r = SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()), &nameLen, nullptr, &size,
                                      &digits, nullptr);
        if (succeeded(r) && size_t(nameLen) >= name.size()) {
            name.resize(size_t(nameLen) + 1);
            r = SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()), &nameLen, nullptr, &size, &digits,
                                nullptr);
        }
        if (!succeeded(r)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot describe the result"));
            return false;
        }
        const QString typeName = columnText(stmt, c, SQL_DESC_LOCAL_TYPE_NAME);
        const ColumnKind kind = kindOf(columnType(stmt, c, typeName), typeName, size, digits);
        FieldInfo info;
        info.name = fromWide(name.data(), nameLen);
        info.type = kind.type;
        info.size = kind.size;
        // The base table is left unknown: the driver would ask the server's
        // catalog for it, one more exchange per result, and nothing reads it.
        result.columns.append(info);
        reads.push_back(kind.read);
    }

    for (;;) {
        const SQLRETURN r = SQLFetch(stmt.get());
        if (r == SQL_NO_DATA)
            break;
        if (!succeeded(r)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot fetch a row"));
            return false;
        }
        QVariantList row;
        row.reserve(count);
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
            QVariant v;
            if (!readValue(stmt, c, reads[c - 1], &v)) {
                failOn(error, stmt, sql, QStringLiteral("Cannot read column %1").arg(c));
                return false;
            }
            row.append(v);
        }
        result.rows.push_back(std::move(row));
    }
    if (out)
        *out = std::move(result);
    return true;
}

}  // namespace dao::odbc
