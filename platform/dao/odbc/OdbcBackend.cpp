#include "OdbcBackend.h"

#include "PostgresFunctions.h"

#include "OdbcHandle.h"
#include "OdbcSql.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace dao {

using namespace odbc;

namespace {

constexpr SQLLEN kTextChunkUnits = 4096;
constexpr SQLLEN kBinaryChunkBytes = 16384;

// How a result column is read and what the program sees.
enum class ReadAs { Text, Integer, BigInt, Double, Bool, Date, Timestamp, Time, Binary };

struct ColumnKind {
    FieldType type = FieldType::Text;
    int size = 0;
    ReadAs read = ReadAs::Text;
};

ColumnKind kindOf(SQLSMALLINT sqlType, const QString& typeName, SQLULEN size, SQLSMALLINT digits)
{
    // Some drivers hand booleans over as characters; the type name still tells.
    const QString tn = typeName.toLower();
    if (tn == u"bool" || tn == u"boolean" || sqlType == SQL_BIT)
        return {FieldType::Boolean, 0, ReadAs::Bool};
    switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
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
    if (size > 0 && size <= 255)
        return {FieldType::Text, int(size), ReadAs::Text};
    return {FieldType::Memo, 0, ReadAs::Text};
}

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
    ts.fraction = SQLUINTEGER(t.msec()) * 1000000u;
    return ts;
}

// The date the desktop engine gives a bare time of day.
const QDate kTimeOnlyDate(1899, 12, 30);

// Whether the data source the string names is served by a PostgreSQL driver,
// as the driver manager's list of data sources tells without connecting.
bool dataSourceIsPostgres(SQLHENV env, const QString& connect)
{
    QString dsn;
    for (const auto& attr : parseConnect(connect))
        if (attr.key.trimmed().compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            dsn = attr.value.trimmed();
    if (dsn.isEmpty())
        return false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLWCHAR driver[512] = {};
        SQLSMALLINT nameLen = 0;
        SQLSMALLINT driverLen = 0;
        const SQLRETURN r = SQLDataSourcesW(env, direction, name, SQLSMALLINT(std::size(name)), &nameLen, driver,
                                            SQLSMALLINT(std::size(driver)), &driverLen);
        if (!succeeded(r))
            return false;
        direction = SQL_FETCH_NEXT;
        const QString found = fromWide(name, qMin<qsizetype>(nameLen, SQL_MAX_DSN_LENGTH));
        if (found.compare(dsn, Qt::CaseInsensitive) != 0)
            continue;
        const QString what = fromWide(driver, qMin<qsizetype>(driverLen, 511));
        return what.contains(QLatin1String("postgres"), Qt::CaseInsensitive)
               || what.contains(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
    }
}

QString scrubbed(QString text, const QString& password)
{
    if (password.size() >= 3)
        text.replace(password, QLatin1String("***"));
    return text;
}

}  // namespace

struct OdbcBackend::Impl {
    Handle env;
    Handle dbc;
    bool connected = false;
    bool inTx = false;
    bool savepointSet = false;  // "voz_stmt" exists in the open transaction
    Dialect dialect = Dialect::PostgreSQL;
    QString dbmsName;
    QString schema;
    QString escape;  // search pattern escape of the catalog calls

    ~Impl() { disconnect(); }

    void disconnect()
    {
        prepared.clear();
        if (connected) {
            if (inTx)
                SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
            SQLDisconnect(dbc.get());
        }
        connected = false;
        inTx = false;
        savepointSet = false;
        dbc.reset();
        env.reset();
    }

    static void fill(DbError* error, const QList<DiagRecord>& records, const QString& sql, const QString& what,
                     std::optional<ErrorClass> forced = std::nullopt)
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
        e.kind = forced ? *forced : classify(main.state, main.native, main.message);
        e.nativeCode = main.state;
        e.engineText = texts.join(u'\n');
        e.sql = sql;
        e.text = what + (main.message.isEmpty() ? QString() : QLatin1String(": ") + main.message);
        *error = e;
    }

    static void fail(DbError* error, const Handle& h, const QString& sql, const QString& what)
    {
        fill(error, diagnostics(h.type(), h.get()), sql, what);
    }

    static void failText(DbError* error, ErrorClass kind, const QString& text, const QString& sql = {})
    {
        if (!error)
            return;
        DbError e = DbError::make(err::OdbcCallFailed, text, kind);
        e.engineText = text;
        e.sql = sql;
        *error = e;
    }

    bool ensureOpen(DbError* error)
    {
        if (connected)
            return true;
        failText(error, ErrorClass::Connection, QStringLiteral("The server connection is closed"));
        return false;
    }

    bool newStatement(Handle& stmt, DbError* error, const QString& sql)
    {
        if (!ensureOpen(error))
            return false;
        if (!succeeded(stmt.allocate(SQL_HANDLE_STMT, dbc.get()))) {
            fail(error, dbc, sql, QStringLiteral("Cannot allocate a statement"));
            return false;
        }
        return true;
    }

    // Binds `params` in order; the bound must outlive the execution.
    bool bind(Handle& stmt, const QVariantList& params, std::vector<ParamSlot>& bound, DbError* error,
              const QString& sql)
    {
        bound.assign(params.size(), ParamSlot{});
        SQLFreeStmt(stmt.get(), SQL_RESET_PARAMS);
        for (qsizetype i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            ParamSlot& s = bound[size_t(i)];
            const auto number = SQLUSMALLINT(i + 1);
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
                QDateTime dt;
                if (typeId == QMetaType::QDate)
                    dt = v.toDate().startOfDay();
                else if (typeId == QMetaType::QTime)
                    dt = QDateTime(kTimeOnlyDate, v.toTime());
                else
                    dt = v.toDateTime();
                cType = SQL_C_TYPE_TIMESTAMP;
                sqlType = SQL_TYPE_TIMESTAMP;
                s.timestamp = toTimestamp(dt);
                value = &s.timestamp;
                columnSize = 23;
                digits = 3;
                if (!dt.isValid())
                    s.indicator = SQL_NULL_DATA;
                break;
            }
            case QMetaType::QByteArray: {
                s.bytes = v.toByteArray();
                cType = SQL_C_BINARY;
                sqlType = s.bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
                columnSize = SQLULEN(qMax<qsizetype>(1, s.bytes.size()));
                value = s.bytes.data();
                bufferLength = s.bytes.size();
                s.indicator = s.bytes.size();
                break;
            }
            default: {
                const QString text = v.toString();
                s.bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                sqlType = text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                columnSize = SQLULEN(qMax<qsizetype>(1, text.size()));
                value = s.bytes.data();
                bufferLength = s.bytes.size();
                s.indicator = s.bytes.size();
                break;
            }
            }
            if (v.isNull())
                s.indicator = SQL_NULL_DATA;
            const SQLRETURN r = SQLBindParameter(stmt.get(), number, SQL_PARAM_INPUT, cType, sqlType, columnSize,
                                                 digits, value, bufferLength, &s.indicator);
            if (!succeeded(r)) {
                fail(error, stmt, sql, QStringLiteral("Cannot bind parameter %1").arg(number));
                return false;
            }
        }
        return true;
    }

    // Runs `sql`; true also when an UPDATE or DELETE matched nothing.
    bool run(Handle& stmt, const QString& sql, const QVariantList& params, DbError* error)
    {
        if (!newStatement(stmt, error, sql))
            return false;
        std::vector<ParamSlot> bound;
        if (!bind(stmt, params, bound, error, sql))
            return false;
        const SQLRETURN r = SQLExecDirectW(stmt.get(), wide(sql), SQL_NTS);
        if (succeeded(r) || r == SQL_NO_DATA)
            return true;
        fail(error, stmt, sql, QStringLiteral("ODBC call failed"));
        return false;
    }

    // Statements with parameters are the ones run again and again (a row at a
    // time): each keeps its handle, prepared once on the server, for the next
    // run. The least recently used goes when the cache is full.
    struct Prepared {
        Handle stmt;
        quint64 used = 0;
    };
    static constexpr qsizetype kPreparedLimit = 48;
    std::map<QString, Prepared> prepared;
    quint64 useClock = 0;

    Handle* preparedHandle(const QString& text, DbError* error, const QString& sql)
    {
        auto it = prepared.find(text);
        if (it != prepared.end()) {
            it->second.used = ++useClock;
            SQLFreeStmt(it->second.stmt.get(), SQL_CLOSE);
            SQLFreeStmt(it->second.stmt.get(), SQL_RESET_PARAMS);
            return &it->second.stmt;
        }
        if (qsizetype(prepared.size()) >= kPreparedLimit) {
            auto oldest = std::min_element(prepared.begin(), prepared.end(), [](const auto& a, const auto& b) {
                return a.second.used < b.second.used;
            });
            prepared.erase(oldest);
        }
        Prepared fresh;
        if (!newStatement(fresh.stmt, error, sql))
            return nullptr;
        if (!succeeded(SQLPrepareW(fresh.stmt.get(), wide(text), SQL_NTS))) {
            fail(error, fresh.stmt, sql, QStringLiteral("ODBC call failed"));
            return nullptr;
        }
        fresh.used = ++useClock;
        return &prepared.emplace(text, std::move(fresh)).first->second.stmt;
    }

    bool firstSavepoint(DbError* error)
    {
        if (savepointSet)
            return true;
        Handle mark;
        if (!run(mark, QStringLiteral("SAVEPOINT voz_stmt"), {}, error))
            return false;
        savepointSet = true;
        return true;
    }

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
    static ValueKind kindOfValue(const QVariant& v, bool typedNull = false)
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
    static bool arrayColumns(const std::vector<QVariantList>& rows, size_t b, size_t e,
                             std::vector<ArrayColumn>* out)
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
                if (k == ValueKind::Text)
                    longest = qMax(longest, v.toString().size());
                else if (k == ValueKind::Binary)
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
                    QDateTime dt;
                    if (v.typeId() == QMetaType::QDate)
                        dt = v.toDate().startOfDay();
                    else if (v.typeId() == QMetaType::QTime)
                        dt = QDateTime(kTimeOnlyDate, v.toTime());
                    else
                        dt = v.toDateTime();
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

    // Many rows of one statement inside a transaction, a batch of rows per
    // exchange. A batch that fails is undone and run again row by row, so the
    // outcome is the one of running the rows one at a time.
    static constexpr size_t kArrayBatch = 500;

    bool execArray(const QString& sql, const std::vector<QVariantList>& rows, qint64* rowsAffected, DbError* error,
                   bool* tried)
    {
        *tried = false;
        std::vector<ArrayColumn> columns;
        if (rows.empty() || rows.front().isEmpty() || !arrayColumns(rows, 0, qMin(rows.size(), kArrayBatch), &columns))
            return false;
        if (!firstSavepoint(error))
            return *tried = true, false;
        Handle stmt;
        if (!newStatement(stmt, error, sql) || !succeeded(SQLPrepareW(stmt.get(), wide(sql), SQL_NTS))) {
            if (stmt)
                fail(error, stmt, sql, QStringLiteral("ODBC call failed"));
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
                if (!run(move, QStringLiteral("RELEASE SAVEPOINT voz_stmt;SAVEPOINT voz_stmt"), {}, error))
                    return false;
                continue;
            }
            if (ok) {
                Handle undo;
                DbError ignored;
                run(undo, QStringLiteral("ROLLBACK TO SAVEPOINT voz_stmt"), {}, &ignored);
            }
            // Row by row the failing row is found, and the rows before it stay.
            for (size_t r = b; r < e; ++r) {
                qint64 one = 0;
                if (!statement(sql, rows[r], nullptr, &one, error)) {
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

    // PostgreSQL spoils the whole transaction on any failed statement; the
    // program expects only that statement to be undone, as on the desktop
    // engine. So inside a transaction every statement leaves a savepoint
    // behind it: the statement goes first and the savepoint is moved past it
    // in the same round trip, so a failure, even one the server finds while
    // parsing, stops before the move and the savepoint still marks the state
    // before the statement. Only the first statement of a transaction needs
    // a round trip of its own for the first savepoint.
    bool statement(const QString& sql, const QVariantList& params, ResultTable* out, qint64* rowsAffected,
                   DbError* error, bool retried = false)
    {
        if (rowsAffected)
            *rowsAffected = 0;
        const bool guard = inTx && dialect == Dialect::PostgreSQL;
        if (guard && !firstSavepoint(error))
            return false;
        // A line break ends a trailing "--" comment before the savepoint's turn.
        const QString text = guard ? sql + QStringLiteral("\n;RELEASE SAVEPOINT voz_stmt;SAVEPOINT voz_stmt") : sql;
        DbError local;
        if (!error)
            error = &local;
        Handle own;
        Handle* stmt = &own;
        bool ok = false;
        if (!params.isEmpty() && ensureOpen(error)) {
            stmt = preparedHandle(text, error, sql);
            std::vector<ParamSlot> bound;
            ok = stmt && bind(*stmt, params, bound, error, sql);
            if (ok) {
                const SQLRETURN r = SQLExecute(stmt->get());
                ok = succeeded(r) || r == SQL_NO_DATA;
                if (!ok)
                    fail(error, *stmt, sql, QStringLiteral("ODBC call failed"));
            }

        } else if (params.isEmpty()) {
            ok = run(own, text, params, error);
        }
        if (ok && out)
            ok = fetchAll(*stmt, out, error, sql);
        if (ok && rowsAffected) {
            SQLLEN count = 0;
            if (succeeded(SQLRowCount(stmt->get(), &count)) && count > 0)
                *rowsAffected = count;
        }
        if (stmt && stmt != &own)
            SQLFreeStmt(stmt->get(), SQL_CLOSE);
        if (!ok && guard) {
            Handle undo;
            DbError ignored;
            run(undo, QStringLiteral("ROLLBACK TO SAVEPOINT voz_stmt"), {}, &ignored);
        }
        // A handle that failed is not trusted again; it goes only now, once the
        // transaction is usable, because freeing it may talk to the server.
        const bool wasPrepared = stmt && stmt != &own;
        if (!ok && wasPrepared)
            prepared.erase(text);
        // A kept plan whose table changed shape since (another session's
        // structure change) is refused once; made again, it runs.
        if (!ok && wasPrepared && !retried && error && error->nativeCode == QLatin1String("0A000"))
            return statement(sql, params, out, rowsAffected, error, true);
        // Our own structure changes make the kept plans stale at once.
        if (ok && params.isEmpty() && !prepared.empty()) {
            static const QRegularExpression ddl(QStringLiteral("^\\s*(ALTER|CREATE|DROP)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
            if (ddl.match(sql).hasMatch())
                prepared.clear();
        }
        return ok;
    }

    bool readText(const Handle& stmt, SQLUSMALLINT col, QVariant* out)
    {
        QString text(QLatin1String(""));
        std::vector<SQLWCHAR> buf(static_cast<size_t>(kTextChunkUnits));
        for (;;) {
            const auto bytes = SQLLEN(buf.size() * sizeof(SQLWCHAR));
            SQLLEN ind = 0;
            const SQLRETURN r = SQLGetData(stmt.get(), col, SQL_C_WCHAR, buf.data(), bytes, &ind);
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
            const qsizetype units = truncated ? qsizetype(buf.size()) - 1 : qsizetype(ind / SQLLEN(sizeof(SQLWCHAR)));
            text.append(fromWide(buf.data(), units));
            if (!truncated)
                break;
            // The rest in one more call when the driver says how much is left.
            if (ind != SQL_NO_TOTAL) {
                const size_t rest = size_t(ind) / sizeof(SQLWCHAR) - size_t(units) + 1;
                if (rest > buf.size())
                    buf.resize(rest);
            }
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
            *out = isNull ? QVariant() : QVariant(QDateTime(kTimeOnlyDate, QTime(v.hour, v.minute, v.second)));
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

    // Reads the first result that has columns, all of its rows.
    bool fetchAll(Handle& stmt, ResultTable* out, DbError* error, const QString& sql)
    {
        ResultTable result;
        SQLSMALLINT count = 0;
        for (;;) {
            if (!succeeded(SQLNumResultCols(stmt.get(), &count))) {
                fail(error, stmt, sql, QStringLiteral("Cannot read the result"));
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
                fail(error, stmt, sql, QStringLiteral("Cannot read the result"));
                return false;
            }
        }

        std::vector<ReadAs> reads;
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
            std::vector<SQLWCHAR> name(256);
            SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLRETURN r = SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()), &nameLen, &sqlType,
                                          &size, &digits, &nullable);
            if (succeeded(r) && size_t(nameLen) >= name.size()) {
                name.resize(size_t(nameLen) + 1);
                r = SQLDescribeColW(stmt.get(), c, name.data(), SQLSMALLINT(name.size()), &nameLen, &sqlType, &size,
                                    &digits, &nullable);
            }
            if (!succeeded(r)) {
                fail(error, stmt, sql, QStringLiteral("Cannot describe the result"));
                return false;
            }
            const ColumnKind kind = kindOf(sqlType, columnText(stmt, c, SQL_DESC_TYPE_NAME), size, digits);
            FieldInfo info;
            info.name = fromWide(name.data(), nameLen);
            info.type = kind.type;
            info.size = kind.size;
            info.table = columnText(stmt, c, SQL_DESC_BASE_TABLE_NAME);
            result.columns.append(info);
            reads.push_back(kind.read);
        }

        for (;;) {
            const SQLRETURN r = SQLFetch(stmt.get());
            if (r == SQL_NO_DATA)
                break;
            if (!succeeded(r)) {
                fail(error, stmt, sql, QStringLiteral("Cannot fetch a row"));
                return false;
            }
            QVariantList row;
            row.reserve(count);
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(count); ++c) {
                QVariant v;
                if (!readValue(stmt, c, reads[c - 1], &v)) {
                    fail(error, stmt, sql, QStringLiteral("Cannot read column %1").arg(c));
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

    bool setAutocommit(bool on, DbError* error)
    {
        const auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        const SQLRETURN r = SQLSetConnectAttrW(dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                               reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)),
                                               SQL_IS_UINTEGER);
        if (succeeded(r))
            return true;
        fail(error, dbc, {}, QStringLiteral("Cannot switch autocommit"));
        return false;
    }

    bool endTransaction(SQLSMALLINT how, DbError* error)
    {
        if (!ensureOpen(error))
            return false;
        if (!inTx) {
            failText(error, ErrorClass::Other, QStringLiteral("No transaction is open"));
            return false;
        }
        const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc.get(), how);
        bool ok = succeeded(r);
        if (!ok) {
            fail(error, dbc, how == SQL_COMMIT ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"),
                 QStringLiteral("The transaction could not end"));
            // A failed commit has already been undone by the server; make sure
            // the driver does not keep a half-open transaction around.
            if (how == SQL_COMMIT)
                SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
        }
        inTx = false;
        savepointSet = false;
        DbError autoError;
        if (!setAutocommit(true, &autoError) && ok) {
            if (error)
                *error = autoError;
            ok = false;
        }
        return ok;
    }

    // Catalog argument that the driver reads as a LIKE pattern.
    QString pattern(const QString& name) const
    {
        if (escape.isEmpty())
            return name;
        QString out;
        for (const QChar c : name) {
            if (c == u'_' || c == u'%' || QString(c) == escape)
                out += escape;
            out += c;
        }
        return out;
    }

    bool catalog(const std::function<SQLRETURN(SQLHSTMT)>& call, ResultTable* out, DbError* error,
                 const QString& what)
    {
        Handle stmt;
        if (!newStatement(stmt, error, what))
            return false;
        if (!succeeded(call(stmt.get()))) {
            fail(error, stmt, what, QStringLiteral("Cannot read the structure"));
            return false;
        }
        return fetchAll(stmt, out, error, what);
    }

    bool execAll(const QStringList& statements, DbError* error)
    {
        // A structure change either happens whole or not at all.
        const bool own = !inTx;
        if (own) {
            if (!setAutocommit(false, error))
                return false;
            inTx = true;
        }
        for (const auto& sql : statements) {
            if (!statement(sql, {}, nullptr, nullptr, error)) {
                if (own) {
                    SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
                    inTx = false;
                    savepointSet = false;
                    setAutocommit(true, nullptr);
                }
                return false;
            }
        }
        return own ? endTransaction(SQL_COMMIT, error) : true;
    }

    struct RawIndex {
        QString physical;
        IndexDef def;
    };

    bool rawIndexes(const QString& table, QList<RawIndex>* out, DbError* error)
    {
        const QString name = storedName(table, dialect);
        ResultTable pk;
        if (!catalog(
                [&](SQLHSTMT h) {
                    return SQLPrimaryKeysW(h, nullptr, 0, wide(schema), SQL_NTS, wide(name), SQL_NTS);
                },
                &pk, error, QStringLiteral("SQLPrimaryKeys(%1)").arg(name)))
            return false;
        QString pkName;
        for (const auto& row : pk.rows)
            if (row.size() > 5 && !row[5].isNull())
                pkName = row[5].toString();

        ResultTable stats;
        if (!catalog(
                [&](SQLHSTMT h) {
                    return SQLStatisticsW(h, nullptr, 0, wide(schema), SQL_NTS, wide(name), SQL_NTS, SQL_INDEX_ALL,
                                          SQL_QUICK);
                },
                &stats, error, QStringLiteral("SQLStatistics(%1)").arg(name)))
            return false;

        QList<RawIndex> result;
        QHash<QString, std::map<int, QString>> columns;
        for (const auto& row : stats.rows) {
            if (row.size() < 9 || row[6].toInt() == SQL_TABLE_STAT || row[5].isNull() || row[8].isNull())
                continue;
            const QString physical = row[5].toString();
            auto it = std::find_if(result.begin(), result.end(),
                                   [&](const RawIndex& r) { return r.physical == physical; });
            if (it == result.end()) {
                RawIndex raw;
                raw.physical = physical;
                raw.def.name = logicalIndexName(table, physical, dialect);
                raw.def.primary = !pkName.isEmpty() && physical == pkName;
                raw.def.unique = raw.def.primary || row[3].toInt() == 0;
                result.append(raw);
            }
            columns[physical][row[7].toInt()] = row[8].toString();
        }
        for (auto& raw : result)
            for (const auto& [pos, column] : columns[raw.physical])
                raw.def.fields << column;
        *out = result;
        return true;
    }
};

OdbcBackend::OdbcBackend() : d(std::make_unique<Impl>()) {}

OdbcBackend::~OdbcBackend() = default;

std::unique_ptr<OdbcBackend> OdbcBackend::open(const QString& connect, const QString& user, const QString& password,
                                               DbError* error)
{
    std::unique_ptr<OdbcBackend> backend(new OdbcBackend());
    Impl& d = *backend->d;
    const QString shown = scrubConnect(connect);
    const auto failed = [&](const QList<DiagRecord>& records, const QString& what) {
        QList<DiagRecord> clean = records;
        for (auto& r : clean)
            r.message = scrubbed(r.message, password);
        Impl::fill(error, clean, {}, what, ErrorClass::Connection);
        return nullptr;
    };

    if (!succeeded(d.env.allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE)))
        return failed({}, QStringLiteral("The ODBC driver manager is not available"));
    SQLSetEnvAttr(d.env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(d.dbc.allocate(SQL_HANDLE_DBC, d.env.get())))
        return failed(diagnostics(SQL_HANDLE_ENV, d.env.get()), QStringLiteral("Cannot allocate a connection"));
    SQLSetConnectAttrW(d.dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(20)), 0);

    const auto attempt = [&](const QString& full) {
        std::vector<SQLWCHAR> completed(2048);
        SQLSMALLINT completedLen = 0;
        return SQLDriverConnectW(d.dbc.get(), nullptr, wide(full), SQL_NTS, completed.data(),
                                 SQLSMALLINT(completed.size()), &completedLen, SQL_DRIVER_NOPROMPT);
    };
    const auto readDbms = [&] {
        SQLWCHAR name[256] = {};
        SQLSMALLINT len = 0;
        d.dbmsName.clear();
        if (succeeded(SQLGetInfoW(d.dbc.get(), SQL_DBMS_NAME, name, sizeof(name), &len)))
            d.dbmsName = fromWide(name, len / SQLSMALLINT(sizeof(SQLWCHAR)));
        // Anything that is not SQL Server gets the PostgreSQL statements.
        d.dialect = d.dbmsName.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive) ? Dialect::SqlServer
                                                                                          : Dialect::PostgreSQL;
    };

    QString full = buildConnect(connect, user, password);
    const bool knownPostgres = namesPostgresDriver(full) || dataSourceIsPostgres(d.env.get(), full);
    if (knownPostgres)
        full = withoutDriverRollback(full);
    if (!succeeded(attempt(full)))
        return failed(diagnostics(SQL_HANDLE_DBC, d.dbc.get()), QStringLiteral("Cannot connect to %1").arg(shown));
    d.connected = true;
    readDbms();
    if (d.dialect == Dialect::PostgreSQL && !knownPostgres) {
        // The driver manager could not tell the driver behind the name: now it
        // is known, connect again with our option.
        SQLDisconnect(d.dbc.get());
        d.connected = false;
        if (!succeeded(attempt(withoutDriverRollback(full))))
            return failed(diagnostics(SQL_HANDLE_DBC, d.dbc.get()),
                          QStringLiteral("Cannot connect to %1").arg(shown));
        d.connected = true;
        readDbms();
    }

    SQLWCHAR info[256] = {};
    SQLSMALLINT len = 0;
    if (succeeded(SQLGetInfoW(d.dbc.get(), SQL_SEARCH_PATTERN_ESCAPE, info, sizeof(info), &len)))
        d.escape = fromWide(info, len / SQLSMALLINT(sizeof(SQLWCHAR)));

    ResultTable schema;
    DbError ignored;
    const QString schemaSql = d.dialect == Dialect::SqlServer ? QStringLiteral("SELECT SCHEMA_NAME()")
                                                              : QStringLiteral("SELECT current_schema()");
    if (backend->query(schemaSql, {}, &schema, &ignored) && !schema.rows.empty() && !schema.rows[0].isEmpty())
        d.schema = schema.rows[0][0].toString();
    if (d.schema.isEmpty())
        d.schema = d.dialect == Dialect::SqlServer ? QStringLiteral("dbo") : QStringLiteral("public");
    // Without them only the statements that call them fail, with the server's message.
    if (d.dialect == Dialect::PostgreSQL)
        for (const QString& sql : postgresSessionFunctions())
            backend->exec(sql, {}, nullptr, &ignored);
    return backend;
}

Dialect OdbcBackend::dialect() const { return d->dialect; }
QString OdbcBackend::dbmsName() const { return d->dbmsName; }
QString OdbcBackend::currentSchema() const { return d->schema; }

bool OdbcBackend::isOpen() const
{
    if (!d->connected)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (succeeded(SQLGetConnectAttrW(d->dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)))
        return dead != SQL_CD_TRUE;
    return true;
}

void OdbcBackend::close() { d->disconnect(); }

bool OdbcBackend::exec(const QString& sql, const QVariantList& params, qint64* rowsAffected, DbError* error)
{
    return d->statement(sql, params, nullptr, rowsAffected, error);
}

bool OdbcBackend::query(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error)
{
    ResultTable result;
    if (!d->statement(sql, params, &result, nullptr, error))
        return false;
    if (out)
        *out = std::move(result);
    return true;
}

bool OdbcBackend::execRows(const QString& sql, const std::vector<QVariantList>& rows, qint64* rowsAffected,
                           DbError* error)
{
    // Arrays only where a failed batch can be undone to a savepoint, and,
    // when the caller wants the count, where each row writes exactly one.
    static const QRegularExpression plainInsert(
        QStringLiteral("^\\s*INSERT\\s+INTO\\s[^;]*\\bVALUES\\s*\\([^;]*\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression counted(QStringLiteral("\\b(SELECT|CONFLICT|RETURNING)\\b|\\)\\s*,\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    const bool eachWritesOne = plainInsert.match(sql).hasMatch() && !counted.match(sql).hasMatch();
    if (d->inTx && d->dialect == Dialect::PostgreSQL && rows.size() > 1 && d->connected
        && (eachWritesOne || !rowsAffected)) {
        bool tried = false;
        const bool ok = d->execArray(sql, rows, rowsAffected, error, &tried);
        if (tried)
            return ok;
    }
    return Backend::execRows(sql, rows, rowsAffected, error);
}

bool OdbcBackend::begin(DbError* error)
{
    if (!d->ensureOpen(error))
        return false;
    if (d->inTx) {
        Impl::failText(error, ErrorClass::Other, QStringLiteral("A transaction is already open"));
        return false;
    }
    if (!d->setAutocommit(false, error))
        return false;
    d->inTx = true;
    return true;
}

bool OdbcBackend::commit(DbError* error) { return d->endTransaction(SQL_COMMIT, error); }
bool OdbcBackend::rollback(DbError* error) { return d->endTransaction(SQL_ROLLBACK, error); }
bool OdbcBackend::inTransaction() const { return d->inTx; }

bool OdbcBackend::deferForeignKeys(DbError* error)
{
    if (d->dialect == Dialect::SqlServer) {
        Impl::failText(error, ErrorClass::Unsupported,
                       QStringLiteral("This server cannot check foreign keys at commit"));
        return false;
    }
    if (!d->inTx) {
        Impl::failText(error, ErrorClass::Other, QStringLiteral("Foreign keys can only be deferred in a transaction"));
        return false;
    }
    return exec(QStringLiteral("SET CONSTRAINTS ALL DEFERRED"), {}, nullptr, error);
}

QList<TableInfo> OdbcBackend::tables(DbError* error)
{
    ResultTable t;
    const QString schema = d->pattern(d->schema);
    const QString all = QStringLiteral("%");
    const QString type = QStringLiteral("TABLE");
    if (!d->catalog(
            [&](SQLHSTMT h) {
                return SQLTablesW(h, nullptr, 0, wide(schema), SQL_NTS, wide(all), SQL_NTS, wide(type), SQL_NTS);
            },
            &t, error, QStringLiteral("SQLTables")))
        return {};
    QList<TableInfo> out;
    for (const auto& row : t.rows)
        if (row.size() > 2 && !row[2].isNull())
            out.append(TableInfo{row[2].toString(), tableattr::Ordinary});
    return out;
}

QList<FieldDef> OdbcBackend::fields(const QString& table, DbError* error)
{
    const QString name = storedName(table, d->dialect);
    const QString schema = d->pattern(d->schema);
    const QString tablePattern = d->pattern(name);
    const QString all = QStringLiteral("%");
    ResultTable t;
    if (!d->catalog(
            [&](SQLHSTMT h) {
                return SQLColumnsW(h, nullptr, 0, wide(schema), SQL_NTS, wide(tablePattern), SQL_NTS, wide(all),
                                   SQL_NTS);
            },
            &t, error, QStringLiteral("SQLColumns(%1)").arg(name)))
        return {};
    std::map<int, FieldDef> ordered;
    int fallback = 1 << 20;
    for (const auto& row : t.rows) {
        if (row.size() < 17 || row[3].isNull())
            continue;
        const ColumnKind kind = kindOf(SQLSMALLINT(row[4].toInt()), row[5].toString(), SQLULEN(row[6].toLongLong()),
                                       SQLSMALLINT(row[8].toInt()));
        FieldDef f;
        f.name = row[3].toString();
        f.type = kind.type;
        f.size = kind.type == FieldType::Text ? kind.size : 0;
        f.required = !row[10].isNull() && row[10].toInt() == SQL_NO_NULLS;
        if (!row[12].isNull())
            f.defaultValue = parseDefault(row[12].toString(), f.type);
        const int pos = row[16].isNull() ? fallback++ : row[16].toInt();
        ordered[pos] = f;
    }
    if (ordered.empty()) {
        Impl::failText(error, ErrorClass::NoSuchTable, QStringLiteral("No table named %1").arg(table));
        return {};
    }
    QList<FieldDef> out;
    for (const auto& [pos, f] : ordered)
        out.append(f);
    return out;
}

QList<IndexDef> OdbcBackend::indexes(const QString& table, DbError* error)
{
    QList<Impl::RawIndex> raw;
    if (!d->rawIndexes(table, &raw, error))
        return {};
    QList<IndexDef> out;
    for (const auto& r : raw)
        out.append(r.def);
    return out;
}

QList<RelationDef> OdbcBackend::relations(DbError* error)
{
    DbError e;
    const QList<TableInfo> all = tables(&e);
    if (e.isError()) {
        if (error)
            *error = e;
        return {};
    }
    QList<RelationDef> out;
    for (const auto& t : all) {
        ResultTable keys;
        if (!d->catalog(
                [&](SQLHSTMT h) {
                    return SQLForeignKeysW(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, wide(d->schema),
                                           SQL_NTS, wide(t.name), SQL_NTS);
                },
                &keys, error, QStringLiteral("SQLForeignKeys(%1)").arg(t.name)))
            return {};
        QList<RelationDef> own;
        QHash<QString, std::map<int, std::pair<QString, QString>>> pairs;
        for (const auto& row : keys.rows) {
            if (row.size() < 12)
                continue;
            const QString name = row[11].toString();
            auto it = std::find_if(own.begin(), own.end(), [&](const RelationDef& r) { return r.name == name; });
            if (it == own.end()) {
                RelationDef rel;
                rel.name = name;
                rel.table = row[2].toString();
                rel.foreignTable = row[6].toString();
                if (!row[9].isNull() && row[9].toInt() == SQL_CASCADE)
                    rel.attributes |= relattr::UpdateCascade;
                if (!row[10].isNull() && row[10].toInt() == SQL_CASCADE)
                    rel.attributes |= relattr::DeleteCascade;
                own.append(rel);
            }
            pairs[name][row[8].toInt()] = {row[3].toString(), row[7].toString()};
        }
        for (auto& rel : own) {
            for (const auto& [seq, cols] : pairs[rel.name]) {
                rel.fields << cols.first;
                rel.foreignFields << cols.second;
            }
            out.append(rel);
        }
    }
    return out;
}

bool OdbcBackend::createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error)
{
    return d->execAll(createTableStatements(def, asChild, d->dialect), error);
}

bool OdbcBackend::dropTable(const QString& table, DbError* error)
{
    return exec(QLatin1String("DROP TABLE ") + ident(table, d->dialect), {}, nullptr, error);
}

bool OdbcBackend::addField(const QString& table, const FieldDef& field, DbError* error)
{
    const QString add = d->dialect == Dialect::SqlServer ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN ");
    return exec(QLatin1String("ALTER TABLE ") + ident(table, d->dialect) + add + columnDefinition(field, d->dialect),
                {}, nullptr, error);
}

bool OdbcBackend::dropField(const QString& table, const QString& field, DbError* error)
{
    return exec(QLatin1String("ALTER TABLE ") + ident(table, d->dialect) + QLatin1String(" DROP COLUMN ")
                    + ident(field, d->dialect),
                {}, nullptr, error);
}

bool OdbcBackend::renameField(const QString& table, const QString& from, const QString& to, DbError* error)
{
    if (d->dialect == Dialect::SqlServer)
        return exec(QStringLiteral("EXEC sp_rename ?, ?, 'COLUMN'"),
                    {QString(d->schema + u'.' + table + u'.' + from), to}, nullptr, error);
    return exec(QLatin1String("ALTER TABLE ") + ident(table, d->dialect) + QLatin1String(" RENAME COLUMN ")
                    + ident(from, d->dialect) + QLatin1String(" TO ") + ident(to, d->dialect),
                {}, nullptr, error);
}

bool OdbcBackend::createIndex(const QString& table, const IndexDef& index, DbError* error)
{
    return exec(createIndexStatement(table, index, d->dialect), {}, nullptr, error);
}

bool OdbcBackend::dropIndex(const QString& table, const QString& index, DbError* error)
{
    QList<Impl::RawIndex> raw;
    if (!d->rawIndexes(table, &raw, error))
        return false;
    const auto it = std::find_if(raw.begin(), raw.end(), [&](const Impl::RawIndex& r) {
        return r.def.name.compare(index, Qt::CaseInsensitive) == 0
               || r.physical.compare(index, Qt::CaseInsensitive) == 0;
    });
    if (it == raw.end()) {
        Impl::failText(error, ErrorClass::Other, QStringLiteral("No index named %1 on %2").arg(index, table));
        return false;
    }
    QString sql;
    if (it->def.primary)
        sql = QLatin1String("ALTER TABLE ") + ident(table, d->dialect) + QLatin1String(" DROP CONSTRAINT ")
              + exactIdent(it->physical, d->dialect);
    else if (d->dialect == Dialect::SqlServer)
        sql = QLatin1String("DROP INDEX ") + exactIdent(it->physical, d->dialect) + QLatin1String(" ON ") + ident(table, d->dialect);
    else
        sql = QLatin1String("DROP INDEX ") + exactIdent(it->physical, d->dialect);
    return exec(sql, {}, nullptr, error);
}

bool OdbcBackend::createRelation(const RelationDef& relation, DbError* error)
{
    return exec(addRelationStatement(relation, d->dialect), {}, nullptr, error);
}

bool OdbcBackend::dropRelation(const RelationDef& relation, DbError* error)
{
    // The constraint keeps the case it was made with; find it as stored.
    DbError e;
    QString name = relation.name;
    for (const auto& r : relations(&e))
        if (r.name.compare(relation.name, Qt::CaseInsensitive) == 0
            && r.foreignTable.compare(storedName(relation.foreignTable, d->dialect), Qt::CaseInsensitive) == 0)
            name = r.name;
    return exec(QLatin1String("ALTER TABLE ") + ident(relation.foreignTable, d->dialect)
                    + QLatin1String(" DROP CONSTRAINT ") + exactIdent(name, d->dialect),
                {}, nullptr, error);
}

std::unique_ptr<Backend> makeOdbcBackend(const QString& connect, const QString& user, const QString& password,
                                         DbError* error)
{
    return OdbcBackend::open(connect, user, password, error);
}

}  // namespace dao
