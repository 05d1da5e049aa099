/*
 * Holds one ODBC environment and connection handle pair, finds out after connecting which server
 * dialect it speaks, and tracks whether a transaction and its savepoint are open. connect()
 * allocates the environment as ODBC 3, then the connection, adds PostgreSQL options when the
 * driver is known beforehand, and reconnects with them when the dialect is only learned from the
 * server. Transactions run through the driver: begin() turns autocommit off, commit() and
 * rollback() end the work with SQLEndTran and turn autocommit back on, and disconnect() rolls back
 * anything still open. Failures become DbError values through the OdbcErrors helpers.
 */
#include "OdbcConnection.h"

#include "OdbcErrors.h"

#include <iterator>
#include <vector>

namespace dao::odbc {
namespace {

// Whether the data source the string names is served by a PostgreSQL driver,
// as the driver manager's list of data sources tells without connecting.
bool dataSourceIsPostgres(SQLHENV env, const QString& connect)
{
    // When the string names DSN more than once, the last one wins.
    QString dsn;
    for (const auto& attr : parseConnect(connect))
        if (attr.key.trimmed().compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            dsn = attr.value.trimmed();
    // A string without a DSN, such as a DRIVER= one, is never taken as PostgreSQL here.
    if (dsn.isEmpty())
        return false;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // Enumeration starts at SQL_FETCH_FIRST and goes on with SQL_FETCH_NEXT; the end of the list
    // or any error returns false.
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
        // The reported length can exceed the buffer when the name was cut, so it is clamped to
        // what was written.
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
    // Every occurrence of a password of three or more characters is replaced with "***"; shorter
    // ones are left as they are.
    if (password.size() >= 3)
        text.replace(password, QLatin1String("***"));
    return text;
}

}  // namespace

OdbcConnection::~OdbcConnection()
{
    disconnect();
}

bool OdbcConnection::connect(const QString& connect, const QString& user, const QString& password, DbError* error)
{
    // Messages name the connection by this scrubbed string, never the one given.
    const QString shown = scrubConnect(connect);
    // Driver messages can echo the connection string, so each is scrubbed before the error is
    // built, and the error class is always Connection.
    const auto failed = [&](const QList<DiagRecord>& records, const QString& what) {
        QList<DiagRecord> clean = records;
        for (auto& r : clean)
            r.message = scrubbed(r.message, password);
        fillError(error, clean, {}, what, ErrorClass::Connection);
        return false;
    };

    if (!succeeded(m_env.allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE)))
        return failed({}, QStringLiteral("The ODBC driver manager is not available"));
    // ODBC requires the version on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(m_env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!succeeded(m_dbc.allocate(SQL_HANDLE_DBC, m_env.get())))
        return failed(diagnostics(SQL_HANDLE_ENV, m_env.get()), QStringLiteral("Cannot allocate a connection"));
    // A 20-second login timeout, which has to be set before the connection is made.
    SQLSetConnectAttrW(m_dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(20)), 0);

    const auto attempt = [&](const QString& full) {
        // The completed connection string the driver writes back is not used.
        std::vector<SQLWCHAR> completed(2048);
        SQLSMALLINT completedLen = 0;
        return SQLDriverConnectW(m_dbc.get(), nullptr, wide(full), SQL_NTS, completed.data(),
                                 SQLSMALLINT(completed.size()), &completedLen, SQL_DRIVER_NOPROMPT);
    };

    QString full = buildConnect(connect, user, password);
    const bool knownPostgres = namesPostgresDriver(full) || dataSourceIsPostgres(m_env.get(), full);
    if (knownPostgres)
        full = withPostgresOptions(full);
    if (!succeeded(attempt(full)))
        return failed(diagnostics(SQL_HANDLE_DBC, m_dbc.get()), QStringLiteral("Cannot connect to %1").arg(shown));
    m_connected = true;
    readDbms();
    if (m_dialect == Dialect::PostgreSQL && !knownPostgres) {
        // The driver manager could not tell the driver behind the name: now it
        // is known, connect again with our option.
        SQLDisconnect(m_dbc.get());
        // Cleared first, so a failed second attempt leaves the object closed.
        m_connected = false;
        if (!succeeded(attempt(withPostgresOptions(full))))
            return failed(diagnostics(SQL_HANDLE_DBC, m_dbc.get()), QStringLiteral("Cannot connect to %1").arg(shown));
        m_connected = true;
        readDbms();
    }

    SQLWCHAR info[256] = {};
    SQLSMALLINT len = 0;
    // The length comes back in bytes; halved to UTF-16 units. When the call fails, m_escape stays
    // empty and pattern() passes names through unchanged.
    if (succeeded(SQLGetInfoW(m_dbc.get(), SQL_SEARCH_PATTERN_ESCAPE, info, sizeof(info), &len)))
        m_escape = fromWide(info, len / SQLSMALLINT(sizeof(SQLWCHAR)));
    return true;
}

void OdbcConnection::readDbms()
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT len = 0;
    // Cleared so that a failed SQLGetInfo leaves no stale name and yields the PostgreSQL dialect.
    m_dbmsName.clear();
    if (succeeded(SQLGetInfoW(m_dbc.get(), SQL_DBMS_NAME, name, sizeof(name), &len)))
        m_dbmsName = fromWide(name, len / SQLSMALLINT(sizeof(SQLWCHAR)));
    // Anything that is not SQL Server gets the PostgreSQL statements.
    m_dialect = m_dbmsName.contains(QLatin1String("SQL Server"), Qt::CaseInsensitive) ? Dialect::SqlServer
                                                                                       : Dialect::PostgreSQL;
}

void OdbcConnection::disconnect()
{
    if (m_connected) {
        // SQLDisconnect fails while a manual-commit transaction is still open, hence the rollback
        // first.
        if (m_inTx)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
        SQLDisconnect(m_dbc.get());
    }
    m_connected = false;
    m_inTx = false;
    m_savepointSet = false;
    // The connection handle goes before the environment it was allocated from. All flags and
    // handles are reset, so a second call does nothing.
    m_dbc.reset();
    m_env.reset();
}

bool OdbcConnection::isAlive() const
{
    if (!m_connected)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    // A driver that does not support SQL_ATTR_CONNECTION_DEAD leaves the connection assumed alive.
    if (succeeded(SQLGetConnectAttrW(m_dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)))
        return dead != SQL_CD_TRUE;
    return true;
}

bool OdbcConnection::ensureOpen(DbError* error) const
{
    if (m_connected)
        return true;
    failText(error, ErrorClass::Connection, QStringLiteral("The server connection is closed"));
    return false;
}

bool OdbcConnection::newStatement(Handle& stmt, DbError* error, const QString& sql) const
{
    if (!ensureOpen(error))
        return false;
    if (!succeeded(stmt.allocate(SQL_HANDLE_STMT, m_dbc.get()))) {
        failOn(error, m_dbc, sql, QStringLiteral("Cannot allocate a statement"));
        return false;
    }
    return true;
}

QString OdbcConnection::pattern(const QString& name) const
{
    if (m_escape.isEmpty())
        return name;
    QString out;
    for (const QChar c : name) {
        // With escape "\" the name "my_t%" becomes "my\_t\%", and the escape character itself is
        // doubled.
        if (c == u'_' || c == u'%' || QString(c) == m_escape)
            out += m_escape;
        out += c;
    }
    return out;
}

bool OdbcConnection::setAutocommit(bool on, DbError* error)
{
    const auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    // ODBC passes integer attribute values in the pointer argument.
    const SQLRETURN r = SQLSetConnectAttrW(m_dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)), SQL_IS_UINTEGER);
    if (succeeded(r))
        return true;
    failOn(error, m_dbc, {}, QStringLiteral("Cannot switch autocommit"));
    return false;
}

bool OdbcConnection::begin(DbError* error)
{
    if (!ensureOpen(error))
        return false;
    // Transactions do not nest; a second begin() fails and leaves the first one open.
    if (m_inTx) {
        failText(error, ErrorClass::Other, QStringLiteral("A transaction is already open"));
        return false;
    }
    return beginOwn(error);
}

bool OdbcConnection::beginOwn(DbError* error)
{
    // With autocommit off the driver starts a transaction at the next statement, so nothing is
    // sent to the server here.
    if (!setAutocommit(false, error))
        return false;
    m_inTx = true;
    return true;
}

void OdbcConnection::abandonOwn()
{
    // Errors are ignored throughout, including a failure to turn autocommit back on.
    SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    m_inTx = false;
    m_savepointSet = false;
    setAutocommit(true, nullptr);
}

bool OdbcConnection::endTransaction(SQLSMALLINT how, DbError* error)
{
    if (!ensureOpen(error))
        return false;
    if (!m_inTx) {
        failText(error, ErrorClass::Other, QStringLiteral("No transaction is open"));
        return false;
    }
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), how);
    // `how` is SQL_COMMIT or SQL_ROLLBACK; the statement text in the error names which one failed.
    bool ok = succeeded(r);
    if (!ok) {
        failOn(error, m_dbc, how == SQL_COMMIT ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"),
               QStringLiteral("The transaction could not end"));
        // A failed commit has already been undone by the server; make sure
        // the driver does not keep a half-open transaction around.
        if (how == SQL_COMMIT)
            SQLEndTran(SQL_HANDLE_DBC, m_dbc.get(), SQL_ROLLBACK);
    }
    // The transaction state is cleared even when ending it failed.
    m_inTx = false;
    m_savepointSet = false;
    DbError autoError;
    // An autocommit failure is reported only when the end itself succeeded, so the end's own error
    // is never overwritten.
    if (!setAutocommit(true, &autoError) && ok) {
        if (error)
            *error = autoError;
        ok = false;
    }
    return ok;
}

}  // namespace dao::odbc
