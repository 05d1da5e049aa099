#pragma once

#include "OdbcHandle.h"

#include "../DbError.h"
#include "../Dialect.h"

#include <QString>

namespace dao::odbc {

// One connection to a server through the driver manager: its handles, what
// the server is, and whether a transaction is open. The statements run on it
// are OdbcStatements' business.
class OdbcConnection {
public:
    OdbcConnection() = default;
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // `connect` is "[ODBC;]DSN=...;" or "[ODBC;]DRIVER={...};SERVER=...;";
    // user and password are added unless it names them. No message ever
    // carries the password.
    bool connect(const QString& connect, const QString& user, const QString& password, DbError* error);
    // Ends an open transaction first. Every statement handle must be gone.
    void disconnect();
    bool connected() const { return m_connected; }
    // Connected, and the driver has not found the connection lost.
    bool isAlive() const;
    bool ensureOpen(DbError* error) const;
    bool newStatement(Handle& stmt, DbError* error, const QString& sql) const;

    Dialect dialect() const { return m_dialect; }
    QString dbmsName() const { return m_dbmsName; }
    // The schema the catalog calls look in; empty until OdbcCatalog asks the server.
    QString schema() const { return m_schema; }
    void setSchema(const QString& schema) { m_schema = schema; }
    // A name as a catalog argument, which the driver reads as a LIKE pattern.
    QString pattern(const QString& name) const;

    bool inTransaction() const { return m_inTx; }
    bool begin(DbError* error);
    // Opens a transaction for the backend's own work, without begin()'s checks.
    bool beginOwn(DbError* error);
    bool commit(DbError* error) { return endTransaction(SQL_COMMIT, error); }
    bool rollback(DbError* error) { return endTransaction(SQL_ROLLBACK, error); }
    // Rolls back the backend's own transaction after a failure, quietly.
    void abandonOwn();

    // The savepoint "voz_stmt" exists in the open transaction.
    bool savepointSet() const { return m_savepointSet; }
    void setSavepointSet() { m_savepointSet = true; }

private:
    bool setAutocommit(bool on, DbError* error);
    bool endTransaction(SQLSMALLINT how, DbError* error);
    void readDbms();

    Handle m_env;
    Handle m_dbc;
    bool m_connected = false;
    bool m_inTx = false;
    bool m_savepointSet = false;
    Dialect m_dialect = Dialect::PostgreSQL;
    QString m_dbmsName;
    QString m_schema;
    QString m_escape;  // search pattern escape of the catalog calls
};

}  // namespace dao::odbc
