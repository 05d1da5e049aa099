#pragma once

#include "Database.h"

#include <QList>
#include <QString>

#include <memory>

namespace dao {

// A named session with a user and password. Databases opened on it share its
// transactions: begin, commit and rollback act on every one of them.
class Workspace {
public:
    Workspace(QString name, QString user, QString password);
    ~Workspace();

    QString name() const { return m_name; }
    QString user() const { return m_user; }

    // Opens a file, or with a connect string a server database; the workspace
    // keeps ownership, the pointer stays valid until close().
    Database* openDatabase(const QString& pathOrConnect, DbError* error = nullptr);
    QList<Database*> databases() const;

    bool beginTrans(DbError* error = nullptr);
    bool commitTrans(DbError* error = nullptr);
    bool rollback(DbError* error = nullptr);

    void closeDatabase(Database* db);
    void close();

private:
    QString m_name;
    QString m_user;
    QString m_password;
    std::vector<std::unique_ptr<Database>> m_databases;
};

}  // namespace dao
