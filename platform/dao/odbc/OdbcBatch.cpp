#include "OdbcBatch.h"

#include "OdbcErrors.h"
#include "OdbcValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dao::odbc {
namespace {

// One column of an array of rows, bound as one C type for all of them.
struct ArrayColumn {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 1;
    SQLSMALLINT digits = 0;
    SQLLEN stride = 0;
    QByteArray data;
    std::vector<SQLLEN> indicators;
};

enum class ValueKind { Null, Bit, Int, BigInt, Double, Stamp, Binary, Text };

// A null counts as no kind unless `typedNull`: then it has the kind of
// its type, as the row-by-row binding gives it.
ValueKind kindOfValue(const QVariant& v, bool typedNull = false)
{
    if (!v.isValid() || (v.isNull() && !typedNull))
        return ValueKind::Null;
    switch (v.typeId()) {
    case QMetaType::Bool: return ValueKind::Bit;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: return ValueKind::Int;
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: return ValueKind::BigInt;
    case QMetaType::Double: case QMetaType::Float: return ValueKind::Double;
    case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime: return ValueKind::Stamp;
    case QMetaType::QByteArray: return ValueKind::Binary;
    default: return ValueKind::Text;
    }
}

// Column buffers for rows [b, e); false when a column mixes kinds of
// values that one C type would not carry as the row-by-row binding does.
// Without `withData` only each column's type is worked out.
bool arrayColumns(const std::vector<QVariantList>& rows, size_t b, size_t e, std::vector<ArrayColumn>* out,
                  bool withData = true)
{
    const qsizetype width = rows[b].size();
    out->assign(size_t(width), ArrayColumn{});
    const size_t n = e - b;
    for (qsizetype c = 0; c < width; ++c) {
        ValueKind kind = ValueKind::Null;
        qsizetype longest = 1;
        for (size_t r = b; r < e; ++r) {
            if (rows[r].size() != width)
                return false;
            const QVariant& v = rows[r][c];
            ValueKind k = kindOfValue(v);
            if (withData && k == ValueKind::Text)
                longest = qMax(longest, v.toString().size());
            else if (withData && k == ValueKind::Binary)
                longest = qMax(longest, v.toByteArray().size());
            if (k == ValueKind::Null || k == kind)
                continue;
            if (kind == ValueKind::Null)
                kind = k;
            else if ((kind == ValueKind::Int && k == ValueKind::BigInt)
                     || (kind == ValueKind::BigInt && k == ValueKind::Int))
                kind = ValueKind::BigInt;
            else
                return false;
        }
        if (kind == ValueKind::Null)
            kind = kindOfValue(rows[b][c], true);
        ArrayColumn& col = (*out)[size_t(c)];
        if (withData)
            col.indicators.assign(n, 0);
        switch (kind) {
        case ValueKind::Bit:
            col.cType = SQL_C_BIT; col.sqlType = SQL_BIT; col.stride = 1;
            break;
        case ValueKind::Int:
            col.cType = SQL_C_SLONG; col.sqlType = SQL_INTEGER; col.columnSize = 10;
            col.stride = sizeof(SQLINTEGER);
            break;
        case ValueKind::BigInt:
            col.cType = SQL_C_SBIGINT; col.sqlType = SQL_BIGINT; col.columnSize = 19;
            col.stride = sizeof(SQLBIGINT);
            break;
        case ValueKind::Double:
            col.cType = SQL_C_DOUBLE; col.sqlType = SQL_DOUBLE; col.columnSize = 15;
            col.stride = sizeof(SQLDOUBLE);
            break;
        case ValueKind::Stamp:
            col.cType = SQL_C_TYPE_TIMESTAMP; col.sqlType = SQL_TYPE_TIMESTAMP; col.columnSize = 23;
            col.digits = 3; col.stride = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case ValueKind::Binary:
            col.cType = SQL_C_BINARY; col.sqlType = longest > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
            col.columnSize = SQLULEN(longest); col.stride = longest;
            break;
        case ValueKind::Null: case ValueKind::Text:
            col.sqlType = longest > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            col.columnSize = SQLULEN(longest);
            col.stride = SQLLEN(longest + 1) * SQLLEN(sizeof(SQLWCHAR));
            break;
        }
        if (!withData)
            continue;
        col.data = QByteArray(qsizetype(col.stride) * qsizetype(n), '\0');
        for (size_t r = b; r < e; ++r) {
            const QVariant& v = rows[r][c];
            char* at = col.data.data() + col.stride * SQLLEN(r - b);
            SQLLEN& ind = col.indicators[r - b];
            if (!v.isValid() || v.isNull()) {
                ind = SQL_NULL_DATA;
                continue;
            }
            switch (kind) {
            case ValueKind::Bit: *reinterpret_cast<unsigned char*>(at) = v.toBool() ? 1 : 0; break;
            case ValueKind::Int: { const SQLINTEGER x = v.toInt(); std::memcpy(at, &x, sizeof x); break; }
            case ValueKind::BigInt: { const SQLBIGINT x = v.toLongLong(); std::memcpy(at, &x, sizeof x); break; }
            case ValueKind::Double: { const SQLDOUBLE x = v.toDouble(); std::memcpy(at, &x, sizeof x); break; }
            case ValueKind::Stamp: {
                const QDateTime dt = stampOf(v);
                if (!dt.isValid()) {
                    ind = SQL_NULL_DATA;
                    break;
                }
                const SQL_TIMESTAMP_STRUCT ts = toTimestamp(dt);
                std::memcpy(at, &ts, sizeof ts);
                break;
            }
            case ValueKind::Binary: {
                const QByteArray bytes = v.toByteArray();
                std::memcpy(at, bytes.constData(), size_t(bytes.size()));
                ind = bytes.size();
                break;
            }
            case ValueKind::Null: case ValueKind::Text: {
                const QString text = v.toString();
                std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(SQLWCHAR));
                ind = SQLLEN(text.size()) * SQLLEN(sizeof(SQLWCHAR));
                break;
            }
            }
        }
    }
    return true;
}

// Rows per exchange.
constexpr size_t kArrayBatch = 500;

}  // namespace

bool execArray(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
               const std::vector<QVariantList>& rows, qint64* rowsAffected, DbError* error, bool* tried)
{
    *tried = false;
    std::vector<ArrayColumn> columns;
    if (rows.empty() || rows.front().isEmpty() || !arrayColumns(rows, 0, qMin(rows.size(), kArrayBatch), &columns))
        return false;
    if (!statements.firstSavepoint(error))
        return *tried = true, false;
    Handle stmt;
    if (!connection.newStatement(stmt, error, sql) || !succeeded(SQLPrepareW(stmt.get(), wide(sql), SQL_NTS))) {
        if (stmt)
            failOn(error, stmt, sql, QStringLiteral("ODBC call failed"));
        return *tried = true, false;
    }
    *tried = true;
    SQLSetStmtAttrW(stmt.get(), SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_PARAM_BIND_BY_COLUMN)), 0);
    qint64 total = 0;
    for (size_t b = 0; b < rows.size(); b += kArrayBatch) {
        const size_t e = qMin(rows.size(), b + kArrayBatch);
        const size_t n = e - b;
        bool ok = b == 0 || arrayColumns(rows, b, e, &columns);
        std::vector<SQLUSMALLINT> status(n, SQL_PARAM_UNUSED);
        SQLULEN processed = 0;
        if (ok) {
            SQLFreeStmt(stmt.get(), SQL_RESET_PARAMS);
            SQLSetStmtAttrW(stmt.get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(n)), 0);
            SQLSetStmtAttrW(stmt.get(), SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
            SQLSetStmtAttrW(stmt.get(), SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
            for (size_t c = 0; ok && c < columns.size(); ++c) {
                ArrayColumn& col = columns[c];
                ok = succeeded(SQLBindParameter(stmt.get(), SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, col.cType,
                                                col.sqlType, col.columnSize, col.digits, col.data.data(),
                                                col.stride, col.indicators.data()));
            }
        }
        bool ran = false;
        if (ok) {
            const SQLRETURN r = SQLExecute(stmt.get());
            ran = succeeded(r) || r == SQL_NO_DATA;
            for (size_t i = 0; ran && i < n; ++i)
                ran = status[i] == SQL_PARAM_SUCCESS || status[i] == SQL_PARAM_SUCCESS_WITH_INFO;
            // The driver counts only the last row of an array: each row of
            // a plain INSERT ... VALUES writes one (the only kind counted).
            if (ran)
                total += qint64(n);
            SQLFreeStmt(stmt.get(), SQL_CLOSE);
        }
        if (ran) {
            // The savepoint moves past the batch for the next statement.
            Handle move;
            if (!statements.run(move, QStringLiteral("RELEASE SAVEPOINT voz_stmt;SAVEPOINT voz_stmt"), {}, error))
                return false;
            continue;
        }
        if (ok) {
            Handle undo;
            DbError ignored;
            statements.run(undo, QStringLiteral("ROLLBACK TO SAVEPOINT voz_stmt"), {}, &ignored);
        }
        // Row by row the failing row is found, and the rows before it stay.
        for (size_t r = b; r < e; ++r) {
            qint64 one = 0;
            if (!statements.statement(sql, rows[r], nullptr, &one, error)) {
                if (rowsAffected)
                    *rowsAffected = total;
                return false;
            }
            total += one;
        }
    }
    if (rowsAffected)
        *rowsAffected = total;
    return true;
}

}  // namespace dao::odbc

namespace dao::odbc {
namespace {

// Rows per statement: a few hundred, and few enough parameters and little
// enough text that every server and driver takes them (the PostgreSQL driver
// drops the connection on a statement of 8,000 parameters, some 60 kB once
// it numbers them).
constexpr int kRowsPerInsert = 250;
constexpr int kParamsPerInsert = 4000;
constexpr int kTextPerInsert = 32000;

// The values of all rows laid out once, typed per column as the arrays are.
// A statement of many rows is bound once to a buffer of as many rows, and
// each batch's values are copied into it: no binding call per value and batch.
class BoundRows {
public:
    bool build(const std::vector<QVariantList>& rows, size_t perStatement)
    {
        if (!arrayColumns(rows, 0, rows.size(), &m_all))
            return false;
        m_batch = m_all;
        for (ArrayColumn& col : m_batch) {
            col.data = QByteArray(qsizetype(col.stride) * qsizetype(perStatement), '\0');
            col.indicators.assign(perStatement, 0);
        }
        return true;
    }

    // The parameters of a statement of `count` rows, row after row, to the buffer.
    bool bind(SQLHSTMT stmt, size_t count)
    {
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        const size_t width = m_batch.size();
        for (size_t r = 0; r < count; ++r)
            for (size_t c = 0; c < width; ++c) {
                ArrayColumn& col = m_batch[c];
                if (!succeeded(SQLBindParameter(stmt, SQLUSMALLINT(r * width + c + 1), SQL_PARAM_INPUT, col.cType,
                                                col.sqlType, col.columnSize, col.digits,
                                                col.data.data() + col.stride * SQLLEN(r), col.stride,
                                                &col.indicators[r])))
                    return false;
            }
        return true;
    }

    void fill(size_t first, size_t count)
    {
        for (size_t c = 0; c < m_all.size(); ++c) {
            const ArrayColumn& from = m_all[c];
            ArrayColumn& to = m_batch[c];
            std::memcpy(to.data.data(), from.data.constData() + from.stride * SQLLEN(first),
                        size_t(from.stride) * count);
            std::memcpy(to.indicators.data(), from.indicators.data() + first, sizeof(SQLLEN) * count);
        }
    }

    const std::vector<ArrayColumn>& columns() const { return m_all; }

private:
    std::vector<ArrayColumn> m_all;
    std::vector<ArrayColumn> m_batch;
};

// Rows per statement when every row of a column goes as one array.
constexpr size_t kRowsPerArrayStatement = RowsPerExchange;

QString serverArrayType(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_BIT: return QStringLiteral("boolean");
    case SQL_C_SLONG: return QStringLiteral("integer");
    case SQL_C_SBIGINT: return QStringLiteral("bigint");
    case SQL_C_DOUBLE: return QStringLiteral("double precision");
    case SQL_C_TYPE_TIMESTAMP: return QStringLiteral("timestamp");
    case SQL_C_BINARY: return QStringLiteral("bytea");
    default: return QStringLiteral("text");
    }
}

void appendQuotedElement(QString* out, QStringView text)
{
    *out += u'"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == u'"' || ch == u'\\') {
            out->append(text.mid(from, i - from));
            *out += u'\\';
            from = i;
        }
    }
    out->append(text.mid(from));
    *out += u'"';
}

void appendAscii(QString* out, const char* begin, const char* end)
{
    out->append(QLatin1StringView(begin, qsizetype(end - begin)));
}

// Column `c` of rows [b, e) as the server's array literal, each value written
// as the server reads it back exactly (a number in its shortest exact form).
// Written straight into one text: no text of its own per value.
QString arrayLiteral(const std::vector<QVariantList>& rows, size_t b, size_t e, qsizetype c, SQLSMALLINT cType)
{
    QString out;
    out.reserve(qsizetype(e - b) * 12 + 2);
    out += u'{';
    char buf[64];
    for (size_t r = b; r < e; ++r) {
        if (r > b)
            out += u',';
        const QVariant& v = rows[r][c];
        if (!v.isValid() || v.isNull()) {
            out += QLatin1String("NULL");
            continue;
        }
        switch (cType) {
        case SQL_C_BIT:
            out += v.toBool() ? u't' : u'f';
            break;
        case SQL_C_SLONG: case SQL_C_SBIGINT: {
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.toLongLong());
            appendAscii(&out, buf, end);
            break;
        }
        case SQL_C_DOUBLE: {
            const double d = v.toDouble();
            if (std::isnan(d)) {
                out += QLatin1String("NaN");
            } else if (std::isinf(d)) {
                out += d > 0 ? QLatin1String("Infinity") : QLatin1String("-Infinity");
            } else {
                const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
                appendAscii(&out, buf, end);
            }
            break;
        }
        case SQL_C_TYPE_TIMESTAMP: {
            const QDateTime dt = stampOf(v);
            if (!dt.isValid()) {
                out += QLatin1String("NULL");
                break;
            }
            const QDate day = dt.date();
            const QTime time = dt.time();
            const int n = std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", day.year(),
                                        day.month(), day.day(), time.hour(), time.minute(), time.second(),
                                        time.msec());
            appendAscii(&out, buf, buf + qBound(0, n, int(sizeof buf) - 1));
            break;
        }
        case SQL_C_BINARY:
            appendQuotedElement(&out, QString(QStringLiteral("\\x") + QString::fromLatin1(v.toByteArray().toHex())));
            break;
        default:
            if (v.typeId() == QMetaType::QString)
                appendQuotedElement(&out, *static_cast<const QString*>(v.constData()));
            else
                appendQuotedElement(&out, v.toString());
            break;
        }
    }
    out += u'}';
    return out;
}

QStringList serverArrayTypes(const std::vector<ArrayColumn>& columns)
{
    QStringList types;
    for (const ArrayColumn& col : columns)
        types << serverArrayType(col.cType);
    return types;
}

// Runs `text` once per ten thousand rows, each column's values as one array
// parameter: one exchange for them all. With `eachRowOne` every row must
// change one. False, with all since the savepoint undone, when the server
// refuses (a key, or values it reads otherwise as arrays): the caller goes
// on with rows of parameters. True with the savepoint moved past the rows.
bool runAsArrays(OdbcStatements& statements, QString text, const std::vector<ArrayColumn>& columns,
                 const std::vector<QVariantList>& rows, bool eachRowOne, qint64* changed)
{
    *changed = 0;
    text = text.trimmed();
    while (text.endsWith(u';'))
        text.chop(1);
    for (size_t b = 0; b < rows.size(); b += kRowsPerArrayStatement) {
        const size_t e = qMin(rows.size(), b + kRowsPerArrayStatement);
        QVariantList arrays;
        for (qsizetype c = 0; c < qsizetype(columns.size()); ++c)
            arrays << arrayLiteral(rows, b, e, c, columns[size_t(c)].cType);
        // A row short fails the statement itself (a division by zero), so that
        // the savepoint can move past the rows in the same exchange: it moves
        // only if everything before it went through.
        QString sql = eachRowOne ? QStringLiteral("WITH voz_rows AS (%1 RETURNING 1) SELECT 1 / (count(*) = %2)::int "
                                                  "FROM voz_rows")
                                       .arg(text, QString::number(e - b))
                                 : text;
        if (e == rows.size())
            sql += QStringLiteral("\n;RELEASE SAVEPOINT voz_stmt;SAVEPOINT voz_stmt");
        // Run directly: prepared apart, the statement would cost an exchange of its own.
        qint64 n = 0;
        DbError ignored;
        Handle stmt;
        const bool ok = statements.run(stmt, sql, arrays, &ignored);
        SQLLEN count = 0;
        if (eachRowOne)
            n = qint64(e - b);
        else if (ok && succeeded(SQLRowCount(stmt.get(), &count)) && count > 0)
            n = count;
        if (!ok) {
            Handle undo;
            statements.run(undo, QStringLiteral("ROLLBACK TO SAVEPOINT voz_stmt"), {}, &ignored);
            *changed = 0;
            return false;
        }
        *changed += n;
    }
    return true;
}

}  // namespace

bool execMultiRow(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
                  const std::vector<QVariantList>& rows, qint64* rowsAffected, DbError* error, bool* tried)
{
    *tried = false;
    InsertRow insert;
    if (rows.empty() || !connection.connected() || !splitInsertRow(sql, &insert) || insert.marks == 0)
        return false;
    for (const QVariantList& r : rows)
        if (r.size() != insert.marks)
            return false;
    *tried = true;
    if (rowsAffected)
        *rowsAffected = 0;
    if (!statements.firstSavepoint(error))
        return false;
    // Each mark becomes a number of up to five digits in the driver's text.
    const int rowText = int(insert.row.size()) + 1 + 4 * insert.marks;
    const size_t perStatement = qMin(
        rows.size(),
        size_t(qBound(1, qMin(kParamsPerInsert / insert.marks, kTextPerInsert / rowText), kRowsPerInsert)));
    const auto textFor = [&](size_t count) {
        QString text = insert.head;
        text.reserve(insert.head.size() + qsizetype(count) * (insert.row.size() + 1));
        for (size_t i = 0; i < count; ++i) {
            if (i)
                text += u',';
            text += insert.row;
        }
        return text;
    };
    // Rows whose columns each hold one kind of value go as arrays, or
    // through the buffer; others are bound value by value.
    std::vector<ArrayColumn> kinds;
    const bool typed = arrayColumns(rows, 0, rows.size(), &kinds, false);
    qint64 total = 0;
    if (typed && connection.dialect() == Dialect::PostgreSQL && rows.size() > 1
        && runAsArrays(statements, unnestInsert(insert, serverArrayTypes(kinds)), kinds, rows, true, &total)) {
        if (rowsAffected)
            *rowsAffected = total;
        return true;
    }
    const QString full = textFor(perStatement);
    BoundRows buffer;
    const bool buffered = typed && buffer.build(rows, perStatement);
    Handle* handle = nullptr;  // bound to the buffer for statements of `handleRows` rows
    size_t handleRows = 0;
    QString failedText;
    QVariantList params;
    for (size_t b = 0; b < rows.size(); b += perStatement) {
        const size_t count = qMin(rows.size(), b + perStatement) - b;
        const QString text = count == perStatement ? full : textFor(count);
        qint64 n = 0;
        bool ok = true;
        DbError ignored;
        if (buffered) {
            if (!handle || handleRows != count) {
                handle = statements.prepared(text, &ignored);
                handleRows = count;
                ok = handle && buffer.bind(handle->get(), count);
            }
            if (ok) {
                buffer.fill(b, count);
                const SQLRETURN r = SQLExecute(handle->get());
                ok = succeeded(r) || r == SQL_NO_DATA;
                SQLLEN changed = 0;
                if (ok && succeeded(SQLRowCount(handle->get(), &changed)) && changed > 0)
                    n = changed;
                SQLFreeStmt(handle->get(), SQL_CLOSE);
            }
        } else {
            params.clear();
            for (size_t r = b; r < b + count; ++r)
                params += rows[r];
            ok = statements.runPrepared(text, params, &n, &ignored);
        }
        if (!ok) {
            failedText = text;
            break;
        }
        total += n;
    }
    if (failedText.isEmpty()) {
        if (rowsAffected)
            *rowsAffected = total;
        // The savepoint moves past the rows for the next statement.
        Handle move;
        return statements.run(move, QStringLiteral("RELEASE SAVEPOINT voz_stmt;SAVEPOINT voz_stmt"), {}, error);
    }
    Handle undo;
    DbError ignored;
    statements.run(undo, QStringLiteral("ROLLBACK TO SAVEPOINT voz_stmt"), {}, &ignored);
    statements.forget(failedText);
    // Row by row the failing row is found, and the rows before it stay.
    total = 0;
    bool ok = true;
    for (size_t r = 0; ok && r < rows.size(); ++r) {
        qint64 one = 0;
        ok = statements.statement(sql, rows[r], nullptr, &one, error);
        total += one;
    }
    if (rowsAffected)
        *rowsAffected = total;
    return ok;
}

bool execKeyedUpdate(OdbcConnection& connection, OdbcStatements& statements, const QString& sql,
                     const std::vector<QVariantList>& rows, DbError* error, bool* tried)
{
    *tried = false;
    KeyedUpdate update;
    std::vector<ArrayColumn> columns;
    if (rows.size() < 2 || !connection.connected() || connection.dialect() != Dialect::PostgreSQL
        || !splitKeyedUpdate(sql, &update) || update.marks != rows.front().size()
        || !arrayColumns(rows, 0, rows.size(), &columns, false))
        return false;
    // Each row must pick rows of its own: run one after the other, a later
    // row would otherwise overwrite what an earlier one set.
    QSet<QString> keys;
    for (const QVariantList& r : rows) {
        QString key;
        for (int m : update.keyMarks)
            key += r[m].toString() + u'\x1e';  // one kind per column: alike values read alike
        if (keys.contains(key))
            return false;
        keys.insert(key);
    }
    if (!statements.firstSavepoint(error)) {
        *tried = true;
        return false;
    }
    qint64 changed = 0;
    if (!runAsArrays(statements, unnestUpdate(update, serverArrayTypes(columns)), columns, rows, false, &changed))
        return false;  // undone whole: the rows go as before
    *tried = true;
    return true;
}

}  // namespace dao::odbc
