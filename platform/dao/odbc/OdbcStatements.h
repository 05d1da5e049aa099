#pragma once

#include "OdbcConnection.h"
#include "OdbcHandle.h"
#include "OdbcResult.h"

#include "../Backend.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

namespace dao::odbc {

// Statements on one connection. Inside a transaction on PostgreSQL a failed
// statement undoes only itself, as on the desktop engine; statements with
// parameters keep their prepared handles for the next run.
class OdbcStatements {
public:
    explicit OdbcStatements(OdbcConnection& connection) : m_connection(connection) {}
    OdbcStatements(const OdbcStatements&) = delete;
    OdbcStatements& operator=(const OdbcStatements&) = delete;

    // One statement: its first result with columns into `out` when given, the
    // rows it changed into `rowsAffected` when given.
    bool statement(const QString& sql, const QVariantList& params, ResultTable* out, qint64* rowsAffected,
                   DbError* error, bool retried = false);
    // The same, the rows of its first result with columns handed over one by one (see fetchEach).
    bool statementEach(const QString& sql, const QVariantList& params, const ColumnsSink& columns, const RowSink& row,
                       DbError* error);
    // Runs `sql` on a handle of its own; true also when an UPDATE or DELETE matched nothing.
    bool run(Handle& stmt, const QString& sql, const QVariantList& params, DbError* error);
    // Statements that happen whole or not at all: in the open transaction, or in one of their own.
    bool execAll(const QStringList& statements, DbError* error);
    // A catalog call and all the rows it returns.
    bool catalog(const std::function<SQLRETURN(SQLHSTMT)>& call, ResultTable* out, DbError* error, const QString& what);

    // `text` as it stands (no savepoint of its own), on the handle kept
    // prepared for it; the rows it changed into `rowsAffected` when given.
    // A handle that failed stays until forget().
    bool runPrepared(const QString& text, const QVariantList& params, qint64* rowsAffected, DbError* error);
    // Sets the statement savepoint in the open transaction, once.
    bool firstSavepoint(DbError* error);
    // The handle kept prepared for `text`, its parameters reset; null with
    // `error` filled when it cannot be prepared.
    Handle* prepared(const QString& text, DbError* error);
    // Drops the handle kept for `text` (one that failed, once the transaction is usable again).
    void forget(const QString& text) { m_prepared.erase(text); }
    // Frees the prepared handles (before the connection goes).
    void clear() { m_prepared.clear(); }
    // Leaves the prepared handles to the disconnect that follows, which frees
    // them with the session: freed one by one, each would cost an exchange.
    void leaveToDisconnect()
    {
        for (auto& [text, kept] : m_prepared)
            kept.stmt.release();
        m_prepared.clear();
    }

private:
    using Reader = std::function<bool(const Handle& stmt, DbError* error, const QString& sql)>;
    bool statement(const QString& sql, const QVariantList& params, const Reader& read, qint64* rowsAffected,
                   DbError* error, bool retried);
    Handle* preparedHandle(const QString& text, DbError* error, const QString& sql);

    struct Prepared {
        Handle stmt;
        quint64 used = 0;
    };
    static constexpr qsizetype kPreparedLimit = 48;

    OdbcConnection& m_connection;
    std::map<QString, Prepared> m_prepared;
    quint64 m_useClock = 0;
};

}  // namespace dao::odbc
