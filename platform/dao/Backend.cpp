/*
 * Default bodies for the Backend operations that only some engines have. Most refuse through one
 * helper that fills the error as ErrorClass::Unsupported and returns false. The rest succeed
 * without doing anything, where another engine has nothing to do. An engine overrides only the
 * ones it supports.
 */
#include "Backend.h"

namespace dao {
namespace {

// Fills `error` only when one is given, and always returns false so that each caller can return
// its result directly.
bool unsupported(DbError* error, const QString& text)
{
    if (error)
        *error = DbError::make(err::Unsupported, text, ErrorClass::Unsupported);
    return false;
}

}  // namespace

// Succeeds without locking: an engine whose write transaction holds the whole database already
// keeps other writers out.
bool Backend::lockTable(const QString&, TableLock, int, DbError*)
{
    return true;
}

// Reports a sound database with no findings; the list is cleared so that a reused list holds
// nothing from an earlier check.
bool Backend::checkIntegrity(QStringList* findings, DbError*)
{
    if (findings)
        findings->clear();
    return true;
}

bool Backend::copyToFile(const QString&, DbError* error)
{
    return unsupported(error, QStringLiteral("Only a database file is copied to a file."));
}

bool Backend::holdForStructureWork(DbError* error)
{
    return unsupported(error, QStringLiteral("Structure work is done on database files only."));
}

bool Backend::findBrokenReference(const QString&, const QString&, std::optional<qint64>*, DbError* error)
{
    return unsupported(error, QStringLiteral("References are checked afterwards in database files only."));
}

bool Backend::createLink(const LinkDef&, DbError* error)
{
    return unsupported(error, QStringLiteral("Linked tables are made in database files only."));
}

// No linked tables, and no error set: an engine without links simply has none.
QList<LinkDef> Backend::links(DbError*)
{
    return {};
}

bool Backend::rebuildTable(const QString&, const RebuildPlan&, DbError* error)
{
    return unsupported(error, QStringLiteral("Table rebuild is for database files only."));
}

bool Backend::redefineTable(const QString&, const TableDef&, const QList<RelationDef>&, DbError* error)
{
    return unsupported(error, QStringLiteral("Redefining a table needs a database file and a transaction."));
}

bool Backend::alterField(const QString&, const FieldDef&, DbError* error)
{
    return unsupported(error, QStringLiteral("Table rebuild is for database files only."));
}

bool Backend::databaseExists(const QString&, bool*, DbError* error)
{
    return unsupported(error, QStringLiteral("Only a server holds databases."));
}

bool Backend::createDatabase(const QString&, DbError* error)
{
    return unsupported(error, QStringLiteral("Only a server holds databases."));
}

}  // namespace dao
