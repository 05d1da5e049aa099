/*
 * Owns the databases opened in one session and passes each transaction call on to all of them. A
 * database stays owned until closeDatabase or close removes it, and the destructor closes whatever
 * is left.
 */
#include "Workspace.h"

namespace dao {

Workspace::Workspace(QString name, QString user, QString password)
    : m_name(std::move(name)), m_user(std::move(user)), m_password(std::move(password))
{
}

Workspace::~Workspace()
{
    close();
}

Database* Workspace::openDatabase(const QString& pathOrConnect, DbError* error)
{
    // Text starting with ODBC;, DSN= or DRIVER=, in any case, is a connect string opened on a
    // server with the workspace's user and password. Anything else is opened as a file.
    const bool server = pathOrConnect.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)
                        || pathOrConnect.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive)
                        || pathOrConnect.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive);
    auto db = server ? Database::openConnect(pathOrConnect, m_user, m_password, error)
                     : Database::openFile(pathOrConnect, error);
    // A failed open adds nothing to the list.
    if (!db)
        return nullptr;
    m_databases.push_back(std::move(db));
    return m_databases.back().get();
}

QList<Database*> Workspace::databases() const
{
    QList<Database*> out;
    for (const auto& d : m_databases)
        out << d.get();
    return out;
}

bool Workspace::beginTrans(DbError* error)
{
    // Stops at the first database that cannot begin and returns false; databases already begun
    // stay in their transaction.
    for (const auto& d : m_databases)
        if (!d->beginTrans(error))
            return false;
    return true;
}

bool Workspace::commitTrans(DbError* error)
{
    bool ok = true;
    // Only databases in a transaction are committed, and a failure does not stop the rest, it only
    // makes the result false.
    for (const auto& d : m_databases)
        if (d->inTransaction() && !d->commitTrans(error))
            ok = false;
    return ok;
}

bool Workspace::rollback(DbError* error)
{
    bool ok = true;
    for (const auto& d : m_databases)
        if (d->inTransaction() && !d->rollback(error))
            ok = false;
    return ok;
}

void Workspace::closeDatabase(Database* db)
{
    for (auto it = m_databases.begin(); it != m_databases.end(); ++it) {
        // A pointer not owned here is ignored.
        if (it->get() == db) {
            (*it)->close();
            m_databases.erase(it);
            return;
        }
    }
}

void Workspace::close()
{
    for (const auto& d : m_databases)
        d->close();
    m_databases.clear();
}

}  // namespace dao
