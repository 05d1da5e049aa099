#pragma once

#include "../Backend.h"

#include <memory>

namespace dao {

// A database server reached through the ODBC driver manager (PostgreSQL, or
// SQL Server with the same calls). Text travels as UTF-16 both ways.
class OdbcBackend : public Backend {
public:
    // `connect` is "[ODBC;]DSN=...;" or "[ODBC;]DRIVER={...};SERVER=...;";
    // user and password are added unless it names them. No message ever
    // carries the password.
    static std::unique_ptr<OdbcBackend> open(const QString& connect, const QString& user,
                                             const QString& password, DbError* error);
    ~OdbcBackend() override;

    Dialect dialect() const override;
    QString dbmsName() const override;
    bool isOpen() const override;
    void close() override;

    bool exec(const QString& sql, const QVariantList& params, qint64* rowsAffected, DbError* error) override;
    bool query(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error) override;

    bool queryEach(const QString& sql, const QVariantList& params, const PickColumns& pick, const TakeRow& row,
                   DbError* error) override;
    bool execRows(const QString& sql, const std::vector<QVariantList>& rows, qint64* rowsAffected,
                  DbError* error) override;

    bool begin(DbError* error) override;
    bool commit(DbError* error) override;
    bool rollback(DbError* error) override;
    bool inTransaction() const override;
    bool deferForeignKeys(DbError* error) override;

    QList<TableInfo> tables(DbError* error) override;
    QList<FieldDef> fields(const QString& table, DbError* error) override;
    QList<IndexDef> indexes(const QString& table, DbError* error) override;
    QList<RelationDef> relations(DbError* error) override;

    bool createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error) override;
    bool dropTable(const QString& table, DbError* error) override;
    bool addField(const QString& table, const FieldDef& field, DbError* error) override;
    bool dropField(const QString& table, const QString& field, DbError* error) override;
    bool renameField(const QString& table, const QString& from, const QString& to, DbError* error) override;
    bool createIndex(const QString& table, const IndexDef& index, DbError* error) override;
    bool dropIndex(const QString& table, const QString& index, DbError* error) override;
    bool createRelation(const RelationDef& relation, DbError* error) override;
    bool dropRelation(const RelationDef& relation, DbError* error) override;

    bool lockTable(const QString& table, TableLock mode, int timeoutSeconds, DbError* error) override;
    bool databaseExists(const QString& name, bool* exists, DbError* error) override;
    bool createDatabase(const QString& name, DbError* error) override;

    // The schema the catalog calls look in ("public", "dbo").
    QString currentSchema() const;

private:
    OdbcBackend();
    void makeFunctionsFor(const QString& sql);
    void endOfTransaction(bool committed);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Opens a server connection; null with `error` filled (class Connection) when
// it cannot.
std::unique_ptr<Backend> makeOdbcBackend(const QString& connect, const QString& user, const QString& password,
                                         DbError* error);

}  // namespace dao
