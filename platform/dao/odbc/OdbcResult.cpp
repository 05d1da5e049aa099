#include "OdbcResult.h"

#include "OdbcErrors.h"
#include "OdbcValues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <climits>
#include <cstring>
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

// How a kind of fixed width travels from the driver: its C type and size.
// Texts and binaries have no fixed width (size 0).
struct FixedLayout {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN size = 0;
};

FixedLayout fixedLayout(ReadAs how)
{
    switch (how) {
    case ReadAs::Integer: case ReadAs::BigInt:
        return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case ReadAs::Double:
        return {SQL_C_DOUBLE, sizeof(SQLDOUBLE)};
    case ReadAs::Bool:
        return {SQL_C_BIT, 1};
    case ReadAs::Date:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case ReadAs::Timestamp:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case ReadAs::Time:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case ReadAs::Text: case ReadAs::Binary:
        break;
    }
    return {};
}

// The value of a fixed-width kind from the bytes the driver wrote for it.
QVariant fixedValue(ReadAs how, const char* at)
{
    const auto get = [at](auto v) {
        std::memcpy(&v, at, sizeof v);
        return v;
    };
    switch (how) {
    case ReadAs::Integer: case ReadAs::BigInt: {
        const SQLBIGINT v = get(SQLBIGINT(0));
        if (how == ReadAs::Integer && v >= INT_MIN && v <= INT_MAX)
            return int(v);
        return qlonglong(v);
    }
    case ReadAs::Double:
        return double(get(SQLDOUBLE(0)));
    case ReadAs::Bool:
        return *at != 0;
    case ReadAs::Date: {
        const auto v = get(SQL_DATE_STRUCT{});
        return QDate(v.year, v.month, v.day);
    }
    case ReadAs::Timestamp: {
        const auto v = get(SQL_TIMESTAMP_STRUCT{});
        return QDateTime(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000u)));
    }
    case ReadAs::Time: {
        const auto v = get(SQL_TIME_STRUCT{});
        return QDateTime(TimeOnlyDate, QTime(v.hour, v.minute, v.second));
    }
    case ReadAs::Text: case ReadAs::Binary:
        break;
    }
    return {};
}

bool readValue(const Handle& stmt, SQLUSMALLINT col, ReadAs how, QVariant* out)
{
    if (how == ReadAs::Text)
        return readText(stmt, col, out);
    if (how == ReadAs::Binary)
        return readBinary(stmt, col, out);
    const FixedLayout layout = fixedLayout(how);
    alignas(SQL_TIMESTAMP_STRUCT) char bytes[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
    SQLLEN ind = 0;
    if (!succeeded(SQLGetData(stmt.get(), col, layout.cType, bytes, layout.size, &ind)))
        return false;
    *out = ind == SQL_NULL_DATA ? QVariant() : fixedValue(how, bytes);
    return true;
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

// Columns of fixed width are fetched many rows at a time into bound arrays:
// one driver call per block instead of one per cell.
constexpr SQLULEN kBlockRows = 1024;
constexpr qsizetype kBlockBytes = 1 << 20;
// Texts declared longer go cell by cell: their buffers would be mostly empty.
constexpr SQLULEN kBoundTextUnits = 1024;
constexpr SQLULEN kUnknownBlockRows = 64;

struct BoundColumn {
    ReadAs read = ReadAs::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN stride = 0;
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
};

bool boundLayout(const std::vector<ReadAs>& reads, const std::vector<SQLULEN>& sizes, std::vector<BoundColumn>* out)
{
    out->clear();
    for (size_t c = 0; c < reads.size(); ++c) {
        BoundColumn col;
        col.read = reads[c];
        if (reads[c] == ReadAs::Binary)
            return false;
        if (reads[c] == ReadAs::Text) {
            if (sizes[c] == 0 || sizes[c] > kBoundTextUnits)
                return false;
            col.stride = SQLLEN(sizes[c] + 1) * SQLLEN(sizeof(SQLWCHAR));
        } else {
            const FixedLayout layout = fixedLayout(reads[c]);
            col.cType = layout.cType;
            col.stride = layout.size;
        }
        out->push_back(std::move(col));
    }
    return true;
}

QVariant boundValue(const BoundColumn& col, size_t row)
{
    const SQLLEN ind = col.indicators[row];
    if (ind == SQL_NULL_DATA)
        return {};
    const char* at = col.data.data() + col.stride * SQLLEN(row);
    if (col.read == ReadAs::Text)
        return fromWide(reinterpret_cast<const SQLWCHAR*>(at), qsizetype(ind / SQLLEN(sizeof(SQLWCHAR))));
    return fixedValue(col.read, at);
}

// Fetches the rest of the result in blocks into `cols`; false when the driver
// refuses the block layout before any row was read (`started` false then).
bool fetchBlocks(const Handle& stmt, std::vector<BoundColumn>& cols, const RowSink& row, DbError* error,
                 const QString& sql, bool* started)
{
    *started = false;
    qsizetype rowBytes = 0;
    for (const BoundColumn& col : cols)
        rowBytes += qsizetype(col.stride) + qsizetype(sizeof(SQLLEN));
    SQLULEN rows = qBound<SQLULEN>(1, SQLULEN(kBlockBytes / qMax<qsizetype>(1, rowBytes)), kBlockRows);
    // No larger than the result, where the driver tells its size: most
    // results are a few rows, and their buffers would be mostly unused.
    SQLLEN total = 0;
    if (succeeded(SQLRowCount(stmt.get(), &total)) && total >= 0)
        rows = qBound<SQLULEN>(1, SQLULEN(total), rows);
    else
        rows = qMin<SQLULEN>(rows, kUnknownBlockRows);
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(rows, SQL_ROW_NOROW);
    const auto set = [&](SQLINTEGER attr, SQLPOINTER value) {
        return succeeded(SQLSetStmtAttrW(stmt.get(), attr, value, 0));
    };
    // The handle may be kept prepared for another run: it leaves as it came.
    struct Restore {
        SQLHSTMT h;
        ~Restore()
        {
            SQLFreeStmt(h, SQL_UNBIND);
            SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        }
    } restore{stmt.get()};
    if (!set(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)))
        || !set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows))
        || !set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched) || !set(SQL_ATTR_ROW_STATUS_PTR, status.data()))
        return false;
    for (size_t c = 0; c < cols.size(); ++c) {
        BoundColumn& col = cols[c];
        col.data.assign(size_t(col.stride) * rows, '\0');
        col.indicators.assign(rows, 0);
        if (!succeeded(SQLBindCol(stmt.get(), SQLUSMALLINT(c + 1), col.cType, col.data.data(), col.stride,
                                  col.indicators.data())))
            return false;
    }
    *started = true;
    QVariantList values;
    for (;;) {
        fetched = 0;
        const SQLRETURN r = SQLFetch(stmt.get());
        if (r == SQL_NO_DATA)
            return true;
        if (!succeeded(r)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot fetch a row"));
            return false;
        }
        for (SQLULEN i = 0; i < fetched; ++i) {
            if (status[i] == SQL_ROW_ERROR) {
                failOn(error, stmt, sql, QStringLiteral("Cannot fetch a row"));
                return false;
            }
            values.clear();
            for (size_t c = 0; c < cols.size(); ++c) {
                const BoundColumn& col = cols[c];
                const SQLLEN ind = col.indicators[i];
                // A text longer than the driver declared its column: the cell whole, cell by cell.
                if (col.read == ReadAs::Text && ind != SQL_NULL_DATA
                    && (ind == SQL_NO_TOTAL || ind > col.stride - SQLLEN(sizeof(SQLWCHAR)))) {
                    QVariant v;
                    if (!succeeded(SQLSetPos(stmt.get(), SQLSETPOSIROW(i + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))
                        || !readText(stmt, SQLUSMALLINT(c + 1), &v)) {
                        failOn(error, stmt, sql, QStringLiteral("Cannot read column %1").arg(c + 1));
                        return false;
                    }
                    values.append(v);
                    continue;
                }
                values.append(boundValue(col, i));
            }
            row(values);
        }
    }
}

}  // namespace

bool fetchEach(const Handle& stmt, const ColumnsSink& columns, const RowSink& row, DbError* error, const QString& sql)
{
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
            QList<FieldInfo> none;
            columns(none);
            return true;
        }
        if (!succeeded(more)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot read the result"));
            return false;
        }
    }

    QList<FieldInfo> described;
    std::vector<ReadAs> reads;
    std::vector<SQLULEN> sizes;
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
        described.append(info);
        reads.push_back(kind.read);
        sizes.push_back(size);
    }
    columns(described);

    std::vector<BoundColumn> bound;
    if (boundLayout(reads, sizes, &bound)) {
        bool started = false;
        if (fetchBlocks(stmt, bound, row, error, sql, &started))
            return true;
        if (started)
            return false;
    }

    QVariantList values;
    for (;;) {
        const SQLRETURN r = SQLFetch(stmt.get());
        if (r == SQL_NO_DATA)
            break;
        if (!succeeded(r)) {
            failOn(error, stmt, sql, QStringLiteral("Cannot fetch a row"));
            return false;
        }
        values.clear();
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
            QVariant v;
            if (!readValue(stmt, c, reads[c - 1], &v)) {
                failOn(error, stmt, sql, QStringLiteral("Cannot read column %1").arg(c));
                return false;
            }
            values.append(v);
        }
        row(values);
    }
    return true;
}

// Reads the first result that has columns, all of its rows.
bool fetchAll(const Handle& stmt, ResultTable* out, DbError* error, const QString& sql)
{
    ResultTable result;
    if (!fetchEach(
            stmt, [&](QList<FieldInfo>& columns) { result.columns = columns; },
            [&](const QVariantList& values) { result.rows.push_back(values); }, error, sql))
        return false;
    if (out)
        *out = std::move(result);
    return true;
}

}  // namespace dao::odbc
