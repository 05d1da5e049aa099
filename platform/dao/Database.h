#pragma once

#include "Backend.h"
#include "Connection.h"
#include "DbError.h"
#include "FileLock.h"
#include "Links.h"
#include "Recordset.h"
#include "Schema.h"
#include "TableRebuild.h"
#include "sql/JetTranslator.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dao {

enum class ExecOption {
    Quiet,        // rows the engine refuses are skipped; no error for them
    FailOnError,  // any refused row fails the whole statement
};

// An open database: a SQLite file or a server reached through ODBC. It takes
// statements in the program's dialect, translates them for its engine, and
// reports failures with the numbers the screens test.
class Database final : public Connection {
public:
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A database file; `create` makes an empty one when it is missing.
    static std::unique_ptr<Database> openFile(const QString& path, DbError* error, bool create = false);
    // An ODBC connect string ("ODBC;DSN=...;" or "DRIVER={...};SERVER=...;"), with
    // the user and password kept out of it.
    static std::unique_ptr<Database> openConnect(const QString& connect, const QString& user,
                                                 const QString& password, DbError* error);
    // A compacted copy of a closed database file into a new file.
    static bool compact(const QString& source, const QString& target, DbError* error);
    // The lock another process holds on a database file.
    static FileLock fileLock(const QString& path);

    QString name() const { return m_name; }
    Dialect dialect() const;
    bool isServer() const { return dialect() != Dialect::SQLite; }
    QString dbmsName() const;
    bool isOpen() const;
    void close();

    // Program-dialect statements.
    bool execute(const QString& sql, ExecOption option = ExecOption::Quiet, DbError* error = nullptr);
    qint64 recordsAffected() const { return m_recordsAffected; }
    // Rows a quiet statement left as they were because the engine refused them.
    qint64 recordsRefused() const { return m_recordsRefused; }
    // Goes up with every statement that may have written through this
    // connection, so that a figure read before can tell it may be stale.
    quint64 changeCount() const { return m_changes; }
    std::unique_ptr<Recordset> openRecordset(const QString& sql, RecordsetType type, DbError* error = nullptr) override;
    // A program-dialect query read forward once: each row's values go to
    // `row` and are not kept (the list is reused), so a large result costs no
    // memory where the engine streams it. Statements may run on this
    // database meanwhile, but none that changes the rows being read.
    bool forEachRow(const QString& sql, const std::function<void(const QVariantList& values)>& row,
                    DbError* error = nullptr);

    // Statements this layer writes itself, already in the engine's dialect, with
    // '?' parameters. Used for record-set writes, copies and the templates.
    bool execNative(const QString& sql, const QVariantList& params, DbError* error, qint64* rowsAffected = nullptr) override;
    // One such statement once per row, in as few exchanges as the engine
    // allows, stopping at the first failing row; `rowsAffected` counts the
    // rows written before it (the raw engine error, unmapped, as above).
    bool execNativeRows(const QString& sql, const std::vector<QVariantList>& rows, DbError* error,
                        qint64* rowsAffected = nullptr);
    bool queryNative(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error) override;
    bool queryKeysNative(const QString& sql, const QVariantList& params, const Backend::TakeKeyRow& take,
                         DbError* error) override;
    bool appendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                    DbError* error);

    // Transactions (a workspace drives these on all its databases).
    bool beginTrans(DbError* error = nullptr);
    bool commitTrans(DbError* error = nullptr);
    bool rollback(DbError* error = nullptr);
    bool inTransaction() const;
    bool deferForeignKeys(DbError* error = nullptr);
    // Holds the table against other transactions until this one ends (see
    // TableLock); waits at most `timeoutSeconds` for those holding it, then
    // fails as locked. Inside a transaction; nothing to do on an engine whose
    // write transaction holds the whole database.
    bool lockTableForTransaction(const QString& table, TableLock mode, int timeoutSeconds, DbError* error = nullptr);

    // Structure
    QList<TableInfo> tables(DbError* error = nullptr);
    bool hasTable(const QString& table);
    QList<FieldDef> fields(const QString& table, DbError* error = nullptr);
    QList<IndexDef> indexes(const QString& table, DbError* error = nullptr);
    QList<RelationDef> relations(DbError* error = nullptr);
    bool createTable(const TableDef& def, const QList<RelationDef>& asChild = {}, DbError* error = nullptr);
    bool dropTable(const QString& table, DbError* error = nullptr);
    bool addField(const QString& table, const FieldDef& field, DbError* error = nullptr);
    bool dropField(const QString& table, const QString& field, DbError* error = nullptr);
    bool renameField(const QString& table, const QString& from, const QString& to, DbError* error = nullptr);
    bool createIndex(const QString& table, const IndexDef& index, DbError* error = nullptr);
    bool dropIndex(const QString& table, const QString& index, DbError* error = nullptr);
    bool createRelation(const RelationDef& relation, DbError* error = nullptr);
    bool dropRelation(const RelationDef& relation, DbError* error = nullptr);
    // The table's definition as the engine reports it: fields, primary key, indexes.
    TableDef tableDef(const QString& table, DbError* error = nullptr);

    // What only some engines do (Backend.h says which); elsewhere these fail
    // with ErrorClass::Unsupported. Failures carry the engine's error as it is.
    bool rebuildTable(const QString& table, const RebuildPlan& plan, DbError* error = nullptr);
    bool redefineTable(const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                       DbError* error = nullptr);
    bool alterField(const QString& table, const FieldDef& field, DbError* error = nullptr);
    bool findBrokenReference(const QString& table, const QString& parent, std::optional<qint64>* row,
                             DbError* error = nullptr);
    bool holdForStructureWork(DbError* error = nullptr);
    bool copyToFile(const QString& path, DbError* error = nullptr);
    // Linked tables, added outside a transaction.
    bool createLink(const LinkDef& link, DbError* error = nullptr);
    QList<LinkDef> links(DbError* error = nullptr);
    // On a connection to a server's maintenance database.
    bool databaseExists(const QString& name, bool* exists, DbError* error = nullptr);
    bool createDatabase(const QString& name, DbError* error = nullptr);
    // True when sound; false with the engine's findings when damaged, or with
    // `error` when the check could not run. A server is sound here.
    bool checkIntegrity(QStringList* findings, DbError* error = nullptr);

    // Pieces of the statements this layer writes itself, in the engine's dialect.
    QString identifier(const QString& name) const override;

    // Forgets what it knows of tables, keys and relations, after changes made
    // through statements of the engine's own.
    void refreshStructure() { invalidateStructure(); }

    // Primary key columns of a table (cached).
    QStringList primaryKey(const QString& table);
    // Maps a backend failure to the program's numbers; `verb` is the statement's
    // first keyword, `table` the table it writes.
    DbError mapError(DbError raw, const QString& verb, const QString& table) override;

private:
    Database(std::unique_ptr<Backend> backend, QString name);
    bool fail(DbError* out, const DbError& e);
    QString engineName(const QString& table) const;
    const QList<RelationDef>& cachedRelations();
    void invalidateStructure();
    bool structureChanged(bool ok);
    bool attachAll(const QList<sql::ExternalDb>& files, DbError* error);
    bool copyFromFile(const sql::Translation& tr, ExecOption option, DbError* error);
    bool copyToFile(const sql::Translation& tr, DbError* error);
    bool executeQuiet(const sql::Translation& tr, DbError* error);
    bool redoByRows(const sql::Translation& tr, qint64* affected, qint64* refused, DbError* raw);
    sql::Translation translate(const QString& sql, bool quiet);

    std::unique_ptr<Backend> m_backend;
    QString m_name;
    qint64 m_recordsAffected = 0;
    qint64 m_recordsRefused = 0;
    quint64 m_changes = 0;
    QHash<QString, QStringList> m_primaryKeys;   // lower-case table name
    QHash<QString, QHash<QString, FieldType>> m_columnTypes;   // lower-case table, column
    bool m_relationsLoaded = false;
    QList<RelationDef> m_relations;
    QHash<QString, QString> m_attached;   // alias -> file
};

// A transaction that rolls back unless committed; destructors never throw.
class Transaction {
public:
    explicit Transaction(Database& db, DbError* error = nullptr);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool active() const { return m_active; }
    bool commit(DbError* error = nullptr);
    void rollback();

private:
    Database& m_db;
    bool m_active = false;
};

}  // namespace dao
