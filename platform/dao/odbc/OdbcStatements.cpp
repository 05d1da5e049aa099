#include "OdbcStatements.h"

#include "OdbcErrors.h"
#include "OdbcResult.h"
#include "OdbcValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace dao::odbc {

bool OdbcStatements::run(Handle& stmt, const QString& sql, const QVariantList& params, DbError* error)
{
    if (!m_connection.newStatement(stmt, error, sql))
        return false;
    std::vector<ParamSlot> bound;
    if (!bindParameters(stmt, params, bound, error, sql))
        return false;
    const SQLRETURN r = SQLExecDirectW(stmt.get(), wide(sql), SQL_NTS);
    if (succeeded(r) || r == SQL_NO_DATA)
        return true;
    failOn(error, stmt, sql, QStringLiteral("ODBC call failed"));
    return false;
}

// Statements with parameters are the ones run again and again (a row at a
// time): each keeps its handle, prepared once on the server, for the next
// run. The least recently used goes when the cache is full.
Handle* OdbcStatements::preparedHandle(const QString& text, DbError* error, const QString& sql)
{
    auto it = m_prepared.find(text);
    if (it != m_prepared.end()) {
        it->second.used = ++m_useClock;
        SQLFreeStmt(it->second.stmt.get(), SQL_CLOSE);
        SQLFreeStmt(it->second.stmt.get(), SQL_RESET_PARAMS);
        return &it->second.stmt;
    }
    if (qsizetype(m_prepared.size()) >= kPreparedLimit) {
        auto oldest = std::min_element(m_prepared.begin(), m_prepared.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        });
        m_prepared.erase(oldest);
    }
    Prepared fresh;
    if (!m_connection.newStatement(fresh.stmt, error, sql))
        return nullptr;
    if (!succeeded(SQLPrepareW(fresh.stmt.get(), wide(text), SQL_NTS))) {
        failOn(error, fresh.stmt, sql, QStringLiteral("ODBC call failed"));
        return nullptr;
    }
    fresh.used = ++m_useClock;
    return &m_prepared.emplace(text, std::move(fresh)).first->second.stmt;
}

Handle* OdbcStatements::prepared(const QString& text, DbError* error)
{
    return m_connection.ensureOpen(error) ? preparedHandle(text, error, text) : nullptr;
}

bool OdbcStatements::runPrepared(const QString& text, const QVariantList& params, qint64* rowsAffected,
                                 DbError* error)
{
    if (rowsAffected)
        *rowsAffected = 0;
    Handle* stmt = prepared(text, error);
    if (!stmt)
        return false;
    std::vector<ParamSlot> bound;
    bool ok = bindParameters(*stmt, params, bound, error, text);
    if (ok) {
        const SQLRETURN r = SQLExecute(stmt->get());
        ok = succeeded(r) || r == SQL_NO_DATA;
        if (!ok)
            failOn(error, *stmt, text, QStringLiteral("ODBC call failed"));
    }
    SQLLEN count = 0;
    if (ok && rowsAffected && succeeded(SQLRowCount(stmt->get(), &count)) && count > 0)
        *rowsAffected = count;
    SQLFreeStmt(stmt->get(), SQL_CLOSE);
    return ok;
}

bool OdbcStatements::firstSavepoint(DbError* error)
{
    if (m_connection.savepointSet())
        return true;
    Handle mark;
    if (!run(mark, QStringLiteral("SAVEPOINT voz_stmt"), {}, error))
        return false;
    m_connection.setSavepointSet();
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
bool OdbcStatements::statement(const QString& sql, const QVariantList& params, ResultTable* out,
                               qint64* rowsAffected, DbError* error, bool retried)
{
    if (!out)
        return statement(sql, params, Reader(), rowsAffected, error, retried);
    return statement(sql, params, [out](const Handle& stmt, DbError* e, const QString& text) {
        return fetchAll(stmt, out, e, text);
    }, rowsAffected, error, retried);
}

bool OdbcStatements::statementEach(const QString& sql, const QVariantList& params, const ColumnsSink& columns,
                                   const RowSink& row, DbError* error)
{
    return statement(sql, params, [&](const Handle& stmt, DbError* e, const QString& text) {
        return fetchEach(stmt, columns, row, e, text);
    }, nullptr, error, false);
}

bool OdbcStatements::statement(const QString& sql, const QVariantList& params, const Reader& read,
                               qint64* rowsAffected, DbError* error, bool retried)
{
    if (rowsAffected)
        *rowsAffected = 0;
    const bool guard = m_connection.inTransaction() && m_connection.dialect() == Dialect::PostgreSQL;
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
    if (!params.isEmpty() && m_connection.ensureOpen(error)) {
        stmt = preparedHandle(text, error, sql);
        std::vector<ParamSlot> bound;
        ok = stmt && bindParameters(*stmt, params, bound, error, sql);
        if (ok) {
            const SQLRETURN r = SQLExecute(stmt->get());
            ok = succeeded(r) || r == SQL_NO_DATA;
            if (!ok)
                failOn(error, *stmt, sql, QStringLiteral("ODBC call failed"));
        }

    } else if (params.isEmpty()) {
        ok = run(own, text, params, error);
    }
    if (ok && read)
        ok = read(*stmt, error, sql);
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
        m_prepared.erase(text);
    // A kept plan whose table changed shape since (another session's
    // structure change) is refused once; made again, it runs.
    if (!ok && wasPrepared && !retried && error && error->nativeCode == QLatin1String("0A000"))
        return statement(sql, params, read, rowsAffected, error, true);
    // Our own structure changes make the kept plans stale at once.
    if (ok && params.isEmpty() && !m_prepared.empty()) {
        static const QRegularExpression ddl(QStringLiteral("^\\s*(ALTER|CREATE|DROP)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (ddl.match(sql).hasMatch())
            m_prepared.clear();
    }
    return ok;
}

bool OdbcStatements::catalog(const std::function<SQLRETURN(SQLHSTMT)>& call, ResultTable* out, DbError* error,
                             const QString& what)
{
    Handle stmt;
    if (!m_connection.newStatement(stmt, error, what))
        return false;
    if (!succeeded(call(stmt.get()))) {
        failOn(error, stmt, what, QStringLiteral("Cannot read the structure"));
        return false;
    }
    return fetchAll(stmt, out, error, what);
}

bool OdbcStatements::execAll(const QStringList& statements, DbError* error)
{
    // A structure change either happens whole or not at all.
    const bool own = !m_connection.inTransaction();
    if (own && !m_connection.beginOwn(error))
        return false;
    for (const auto& sql : statements) {
        if (!statement(sql, {}, nullptr, nullptr, error)) {
            if (own)
                m_connection.abandonOwn();
            return false;
        }
    }
    return own ? m_connection.commit(error) : true;
}

}  // namespace dao::odbc
