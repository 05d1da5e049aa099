#pragma once

#include "OdbcConnection.h"
#include "OdbcStatements.h"

#include "../DbError.h"
#include "../Schema.h"

#include <QList>
#include <QString>

namespace dao::odbc {

// The structure of the connection's schema, read through the driver's catalog calls.
class OdbcCatalog {
public:
    OdbcCatalog(OdbcConnection& connection, OdbcStatements& statements)
        : m_connection(connection), m_statements(statements)
    {
    }

    // The schema the catalog calls look in ("public", "dbo").
    QString schema();
    QList<TableInfo> tables(DbError* error);
    QList<FieldDef> fields(const QString& table, DbError* error);
    QList<RelationDef> relations(DbError* error);

    // An index with the name the server stores it under.
    struct RawIndex {
        QString physical;
        IndexDef def;
    };
    bool rawIndexes(const QString& table, QList<RawIndex>* out, DbError* error);

private:
    QList<RelationDef> postgresRelations(DbError* error);

    OdbcConnection& m_connection;
    OdbcStatements& m_statements;
};

}  // namespace dao::odbc
