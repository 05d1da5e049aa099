/*
 * Implements the backend over an ODBC connection, branching on its dialect with special cases for
 * PostgreSQL and SQL Server. Statements, batched row writes, transactions, catalog reads and
 * schema changes are turned into dialect-specific SQL and run through the statement layer. Impl
 * holds the connection, the statements that run on it and the catalog that reads through both.
 * Every statement path first calls makeFunctionsFor, which installs PostgreSQL session helpers on
 * first need, and commit or rollback reset that state when a rollback could have removed them.
 */
#include "OdbcBackend.h"

#include "OdbcBatch.h"
#include "OdbcCatalog.h"
#include "OdbcConnection.h"
#include "OdbcErrors.h"
#include "OdbcStatements.h"
#include "PostgresFunctions.h"

#include <algorithm>

namespace dao {

using namespace odbc;

// Declared in this order so that the prepared statements go before the connection.
struct OdbcBackend::Impl {
    // The statements and catalog are built from this member, so it is declared first.
    OdbcConnection connection;
    OdbcStatements statements{connection};
    OdbcCatalog catalog{connection, statements};
    // The translator's helper functions exist in the session; made in the
    // open transaction, they go with it if it is rolled back.
    bool functionsMade = false;
    // True while the functions were made inside a transaction that has not ended; endOfTransaction
    // uses it to forget them after a rollback.
    bool functionsInTransaction = false;
};

OdbcBackend::OdbcBackend() : d(std::make_unique<Impl>()) {}

OdbcBackend::~OdbcBackend()
{
    close();
}

std::unique_ptr<OdbcBackend> OdbcBackend::open(const QString& connect, const QString& user, const QString& password,
                                               DbError* error)
{
    std::unique_ptr<OdbcBackend> backend(new OdbcBackend());
    OdbcConnection& c = backend->d->connection;
    // On a failed connect the new backend is destroyed here, so its destructor's close runs on an
    // unconnected connection.
    if (!c.connect(connect, user, password, error))
        return nullptr;
    return backend;
}

Dialect OdbcBackend::dialect() const { return d->connection.dialect(); }
QString OdbcBackend::dbmsName() const { return d->connection.dbmsName(); }
QString OdbcBackend::currentSchema() const { return d->catalog.schema(); }
bool OdbcBackend::isOpen() const { return d->connection.isAlive(); }

void OdbcBackend::close()
{
    // A new session would not have the helper functions, so they must be made again.
    d->functionsMade = false;
    // The statements are released one of two ways, depending on whether the connection is still
    // up; both happen before disconnect.
    if (d->connection.connected())
        d->statements.leaveToDisconnect();
    else
        d->statements.clear();
    d->connection.disconnect();
}

// The helper functions are made in the session when a statement first calls
// them, in one exchange, instead of on every connect. Without them only the
// statements that call them fail, with the server's message.
void OdbcBackend::makeFunctionsFor(const QString& sql)
{
    // Skips when they are already made, on any dialect but PostgreSQL, or when the text lacks the
    // pg_temp.voz_ prefix. This is a plain substring test, so a literal containing it also
    // triggers the install.
    if (d->functionsMade || d->connection.dialect() != Dialect::PostgreSQL
        || !sql.contains(QLatin1String("pg_temp.voz_")))
        return;
    // A failure is swallowed and functionsMade stays false, so the next statement naming them
    // tries again.
    DbError ignored;
    if (d->statements.statement(postgresSessionFunctions().join(QStringLiteral(";\n")), {}, nullptr, nullptr,
                                &ignored)) {
        d->functionsMade = true;
        d->functionsInTransaction = d->connection.inTransaction();
    }
}

bool OdbcBackend::exec(const QString& sql, const QVariantList& params, qint64* rowsAffected, DbError* error)
{
    makeFunctionsFor(sql);
    return d->statements.statement(sql, params, nullptr, rowsAffected, error);
}

bool OdbcBackend::query(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error)
{
    makeFunctionsFor(sql);
    ResultTable result;
    // The result is moved into out only on success, so a failed query leaves *out untouched; out
    // may be null to run the query alone.
    if (!d->statements.statement(sql, params, &result, nullptr, error))
        return false;
    if (out)
        *out = std::move(result);
    return true;
}

bool OdbcBackend::queryEach(const QString& sql, const QVariantList& params, const PickColumns& pick,
                            const TakeRow& row, DbError* error)
{
    makeFunctionsFor(sql);
    QList<int> wanted;
    bool all = true;
    QVariantList picked;
    return d->statements.statementEach(
        sql, params,
        [&](QList<FieldInfo>& columns) {
            // pick chooses the wanted columns from the result's columns. all is true only when it
            // returns every column in order, e.g. {0,1,2} of three, so rows are then passed
            // through without copying.
            wanted = pick(columns);
            all = wanted.size() == columns.size();
            for (int i = 0; all && i < wanted.size(); ++i)
                all = wanted[i] == i;
        },
        [&](const QVariantList& values) {
            if (all)
                return row(values);
            // Otherwise picked, reused across rows, is rebuilt from the chosen columns;
            // values.value gives an invalid QVariant for an index out of range.
            picked.clear();
            for (int c : wanted)
                picked.append(values.value(c));
            row(picked);
        },
        error);
}

bool OdbcBackend::execRows(const QString& sql, const std::vector<QVariantList>& rows, qint64* rowsAffected,
                           DbError* error)
{
    makeFunctionsFor(sql);
    const OdbcConnection& c = d->connection;
    // Batches only where a failed one can be undone to a savepoint.
    if (c.inTransaction() && c.dialect() == Dialect::PostgreSQL && rows.size() > 1 && c.connected()) {
        // Each strategy sets tried when it took the statement; ok is only meaningful then.
        bool tried = false;
        bool ok = execMultiRow(d->connection, d->statements, sql, rows, rowsAffected, error, &tried);
        // Other statements where the count is not asked (the driver counts
        // only the last row of an array): keyed updates at once, or as arrays.
        if (!tried && !rowsAffected)
            ok = execKeyedUpdate(d->connection, d->statements, sql, rows, error, &tried);
        if (!tried && !rowsAffected)
            ok = execArray(d->connection, d->statements, sql, rows, rowsAffected, error, &tried);
        // When no strategy took the statement, it falls to Backend::execRows. The same happens
        // outside a transaction, on another dialect, or for a single row.
        if (tried)
            return ok;
    }
    return Backend::execRows(sql, rows, rowsAffected, error);
}

bool OdbcBackend::begin(DbError* error) { return d->connection.begin(error); }
bool OdbcBackend::commit(DbError* error)
{
    const bool ok = d->connection.commit(error);
    // A failed commit counts as not committed, so functions made in the transaction are forgotten.
    endOfTransaction(ok);
    return ok;
}

bool OdbcBackend::rollback(DbError* error)
{
    const bool ok = d->connection.rollback(error);
    endOfTransaction(false);
    return ok;
}

void OdbcBackend::endOfTransaction(bool committed)
{
    // If the functions are made after begin and then rolled back, functionsMade goes false and the
    // next statement naming them installs them again. If they were made outside any transaction,
    // they survive.
    if (d->functionsInTransaction && !committed)
        d->functionsMade = false;
    d->functionsInTransaction = false;
}
bool OdbcBackend::inTransaction() const { return d->connection.inTransaction(); }

bool OdbcBackend::deferForeignKeys(DbError* error)
{
    if (dialect() == Dialect::SqlServer) {
        failText(error, ErrorClass::Unsupported, QStringLiteral("This server cannot check foreign keys at commit"));
        return false;
    }
    // SET CONSTRAINTS … DEFERRED lasts only to the end of the current transaction, hence this
    // check.
    if (!d->connection.inTransaction()) {
        failText(error, ErrorClass::Other, QStringLiteral("Foreign keys can only be deferred in a transaction"));
        return false;
    }
    return exec(QStringLiteral("SET CONSTRAINTS ALL DEFERRED"), {}, nullptr, error);
}

QList<TableInfo> OdbcBackend::tables(DbError* error) { return d->catalog.tables(error); }
QList<FieldDef> OdbcBackend::fields(const QString& table, DbError* error) { return d->catalog.fields(table, error); }
QList<RelationDef> OdbcBackend::relations(DbError* error) { return d->catalog.relations(error); }

// The catalog reports a physical name beside each definition; only the definitions are returned.
QList<IndexDef> OdbcBackend::indexes(const QString& table, DbError* error)
{
    QList<OdbcCatalog::RawIndex> raw;
    if (!d->catalog.rawIndexes(table, &raw, error))
        return {};
    QList<IndexDef> out;
    for (const auto& r : raw)
        out.append(r.def);
    return out;
}

bool OdbcBackend::createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error)
{
    return d->statements.execAll(createTableStatements(def, asChild, dialect()), error);
}

bool OdbcBackend::dropTable(const QString& table, DbError* error)
{
    return exec(QLatin1String("DROP TABLE ") + ident(table, dialect()), {}, nullptr, error);
}

bool OdbcBackend::addField(const QString& table, const FieldDef& field, DbError* error)
{
    // SQL Server's ALTER TABLE takes ADD without the COLUMN word.
    const QString add = dialect() == Dialect::SqlServer ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN ");
    return exec(QLatin1String("ALTER TABLE ") + ident(table, dialect()) + add + columnDefinition(field, dialect()),
                {}, nullptr, error);
}

bool OdbcBackend::dropField(const QString& table, const QString& field, DbError* error)
{
    return exec(QLatin1String("ALTER TABLE ") + ident(table, dialect()) + QLatin1String(" DROP COLUMN ")
                    + ident(field, dialect()),
                {}, nullptr, error);
}

bool OdbcBackend::renameField(const QString& table, const QString& from, const QString& to, DbError* error)
{
    // SQL Server renames through sp_rename, given schema.table.column as a parameter rather than
    // quoted into the text.
    if (dialect() == Dialect::SqlServer)
        return exec(QStringLiteral("EXEC sp_rename ?, ?, 'COLUMN'"),
                    {QString(d->catalog.schema() + u'.' + table + u'.' + from), to}, nullptr, error);
    return exec(QLatin1String("ALTER TABLE ") + ident(table, dialect()) + QLatin1String(" RENAME COLUMN ")
                    + ident(from, dialect()) + QLatin1String(" TO ") + ident(to, dialect()),
                {}, nullptr, error);
}

bool OdbcBackend::createIndex(const QString& table, const IndexDef& index, DbError* error)
{
    return exec(createIndexStatement(table, index, dialect()), {}, nullptr, error);
}

bool OdbcBackend::dropIndex(const QString& table, const QString& index, DbError* error)
{
    QList<OdbcCatalog::RawIndex> raw;
    if (!d->catalog.rawIndexes(table, &raw, error))
        return false;
    // Matches either the definition's name or the physical name, case-insensitively; the first
    // match wins.
    const auto it = std::find_if(raw.begin(), raw.end(), [&](const OdbcCatalog::RawIndex& r) {
        return r.def.name.compare(index, Qt::CaseInsensitive) == 0
               || r.physical.compare(index, Qt::CaseInsensitive) == 0;
    });
    if (it == raw.end()) {
        failText(error, ErrorClass::Other, QStringLiteral("No index named %1 on %2").arg(index, table));
        return false;
    }
    QString sql;
    // A primary key is a constraint dropped through ALTER TABLE. SQL Server's DROP INDEX needs the
    // table, and the other dialect takes the index name alone.
    if (it->def.primary)
        sql = QLatin1String("ALTER TABLE ") + ident(table, dialect()) + QLatin1String(" DROP CONSTRAINT ")
              + exactIdent(it->physical, dialect());
    else if (dialect() == Dialect::SqlServer)
        sql = QLatin1String("DROP INDEX ") + exactIdent(it->physical, dialect()) + QLatin1String(" ON ")
              + ident(table, dialect());
    else
        sql = QLatin1String("DROP INDEX ") + exactIdent(it->physical, dialect());
    return exec(sql, {}, nullptr, error);
}

bool OdbcBackend::createRelation(const RelationDef& relation, DbError* error)
{
    return exec(addRelationStatement(relation, dialect()), {}, nullptr, error);
}

bool OdbcBackend::dropRelation(const RelationDef& relation, DbError* error)
{
    // The constraint keeps the case it was made with; find it as stored.
    DbError e;
    // Falls back to the given name when the lookup finds nothing or fails; a lookup error goes to
    // e and is not reported.
    QString name = relation.name;
    for (const auto& r : relations(&e))
        if (r.name.compare(relation.name, Qt::CaseInsensitive) == 0
            && r.foreignTable.compare(storedName(relation.foreignTable, dialect()), Qt::CaseInsensitive) == 0)
            name = r.name;
    return exec(QLatin1String("ALTER TABLE ") + ident(relation.foreignTable, dialect())
                    + QLatin1String(" DROP CONSTRAINT ") + exactIdent(name, dialect()),
                {}, nullptr, error);
}

bool OdbcBackend::lockTable(const QString& table, TableLock mode, int timeoutSeconds, DbError* error)
{
    // The other server locks the rows it writes as it goes; only PostgreSQL is asked for the table.
    if (dialect() != Dialect::PostgreSQL)
        return true;
    // SHARE ROW EXCLUSIVE conflicts with other writers' ROW EXCLUSIVE and with itself, so a
    // SoleWriter writes alone while others can still read.
    const QString how =
        mode == TableLock::SoleWriter ? QStringLiteral("SHARE ROW EXCLUSIVE") : QStringLiteral("ROW EXCLUSIVE");
    // One exchange: a failure of either undoes both.
    return exec(QStringLiteral("SET LOCAL lock_timeout = '%1s';LOCK TABLE %2 IN %3 MODE")
                    .arg(QString::number(timeoutSeconds), ident(table, Dialect::PostgreSQL), how),
                {}, nullptr, error);
}

bool OdbcBackend::databaseExists(const QString& name, bool* exists, DbError* error)
{
    ResultTable r;
    // The name is the query's one parameter, and any returned row means the database exists;
    // *exists is written only on success.
    if (!query(databaseExistsQuery(dialect()), {name}, &r, error))
        return false;
    *exists = !r.rows.empty();
    return true;
}

bool OdbcBackend::createDatabase(const QString& name, DbError* error)
{
    return exec(createDatabaseStatement(name, dialect()), {}, nullptr, error);
}

std::unique_ptr<Backend> makeOdbcBackend(const QString& connect, const QString& user, const QString& password,
                                         DbError* error)
{
    // Returns null when the connect fails, with error filled by the connection.
    return OdbcBackend::open(connect, user, password, error);
}

}  // namespace dao
