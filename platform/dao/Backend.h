#pragma once

#include "DbError.h"
#include "Dialect.h"
#include "FieldType.h"
#include "KeyRow.h"
#include "Links.h"
#include "Schema.h"
#include "TableRebuild.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace dao {

struct ResultTable {
    QList<FieldInfo> columns;
    std::vector<QVariantList> rows;
};

// Rows worth gathering for one execRows call: a server takes this many in
// one exchange; more would only hold more in memory.
constexpr size_t RowsPerExchange = 10000;

// How long a statement waits for another connection's lock before it fails as Locked.
constexpr int LockWaitSeconds = 10;

// How a transaction holds a table against the others until it ends.
enum class TableLock {
    Write,        // it writes rows; waits while another holds the table as SoleWriter
    SoleWriter,   // others read, but nobody else writes (nor holds it so) until it ends
};

// One engine connection. It runs SQL already in its own dialect, with
// positional '?' parameters; translation and error numbering happen above it.
// Every failing call fills the DbError with the error class, the engine's text
// and native code; `number` is left for the caller to map.
class Backend {
public:
    virtual ~Backend() = default;

    virtual Dialect dialect() const = 0;
    virtual QString dbmsName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    virtual bool exec(const QString& sql, const QVariantList& params, qint64* rowsAffected, DbError* error) = 0;
    virtual bool query(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error) = 0;

    // One statement run once per row of values, in order, stopping at the
    // first row that fails (with that row's error; the rows before it stay
    // written and are counted). An engine that can take many rows in one
    // exchange does so.
    virtual bool execRows(const QString& sql, const std::vector<QVariantList>& rows, qint64* rowsAffected,
                          DbError* error)
    {
        qint64 total = 0;
        for (const QVariantList& row : rows) {
            qint64 n = 0;
            if (!exec(sql, row, &n, error)) {
                if (rowsAffected)
                    *rowsAffected = total;
                return false;
            }
            total += n;
        }
        if (rowsAffected)
            *rowsAffected = total;
        return true;
    }

    // A query whose rows are handed over one at a time and not kept. `pick`
    // sees the columns first and names the ones to read; `row` gets those
    // values only, in that order (the list is reused between rows).
    using PickColumns = std::function<QList<int>(QList<FieldInfo>& columns)>;
    using TakeRow = std::function<void(const QVariantList& values)>;
    virtual bool queryEach(const QString& sql, const QVariantList& params, const PickColumns& pick,
                           const TakeRow& row, DbError* error)
    {
        ResultTable t;
        if (!query(sql, params, &t, error))
            return false;
        const QList<int> wanted = pick(t.columns);
        QVariantList values;
        for (QVariantList& r : t.rows) {
            values.clear();
            for (int c : wanted)
                values << r.value(c);
            row(values);
            r = QVariantList();
        }
        return true;
    }

    // A key list: each row's columns as the engine holds them (see KeyRow).
    using TakeKeyRow = std::function<void(const KeyRow& row)>;
    virtual bool queryKeys(const QString& sql, const QVariantList& params, const TakeKeyRow& take, DbError* error)
    {
        return queryEach(
            sql, params,
            [](QList<FieldInfo>& columns) {
                QList<int> all;
                for (int i = 0; i < columns.size(); ++i)
                    all << i;
                return all;
            },
            [&](const QVariantList& values) { take(VariantKeyRow(values)); }, error);
    }

    virtual bool begin(DbError* error) = 0;
    virtual bool commit(DbError* error) = 0;
    virtual bool rollback(DbError* error) = 0;
    virtual bool inTransaction() const = 0;
    // Foreign keys are checked at commit for the rest of the open transaction,
    // so a code can be renamed in the referring tables before the parent row.
    virtual bool deferForeignKeys(DbError* error) = 0;

    // Introspection for the structure upgrade and the quiet statements.
    virtual QList<TableInfo> tables(DbError* error) = 0;
    virtual QList<FieldDef> fields(const QString& table, DbError* error) = 0;
    virtual QList<IndexDef> indexes(const QString& table, DbError* error) = 0;
    virtual QList<RelationDef> relations(DbError* error) = 0;

    // Structure changes. createTable takes the relations in which the new table
    // is the child, because some engines fix them at creation.
    virtual bool createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error) = 0;
    virtual bool dropTable(const QString& table, DbError* error) = 0;
    virtual bool addField(const QString& table, const FieldDef& field, DbError* error) = 0;
    virtual bool dropField(const QString& table, const QString& field, DbError* error) = 0;
    virtual bool renameField(const QString& table, const QString& from, const QString& to, DbError* error) = 0;
    virtual bool createIndex(const QString& table, const IndexDef& index, DbError* error) = 0;
    virtual bool dropIndex(const QString& table, const QString& index, DbError* error) = 0;
    virtual bool createRelation(const RelationDef& relation, DbError* error) = 0;
    virtual bool dropRelation(const RelationDef& relation, DbError* error) = 0;

    // What only some engines do. The defaults refuse (ErrorClass::Unsupported)
    // or, where another engine needs nothing done, do nothing.

    // Rows of the table another transaction writes wait, or fail as Locked
    // after `timeoutSeconds`, until this transaction ends. Nothing to do where
    // a write transaction holds the whole database already.
    virtual bool lockTable(const QString& table, TableLock mode, int timeoutSeconds, DbError* error);

    // A check of the stored pages that reads the database once. True when
    // sound; false with the engine's findings when damaged, or with `error`
    // when the check itself failed. A server keeps its own pages: sound.
    virtual bool checkIntegrity(QStringList* findings, DbError* error);

    // A compacted copy of the open database, as it stands, into a new file.
    virtual bool copyToFile(const QString& path, DbError* error);

    // Takes the database for this connection alone until it closes: others
    // are refused at once (Locked) instead of waited for, and reference checks
    // are off so that tables can be written anew. Tries once.
    virtual bool holdForStructureWork(DbError* error);

    // The first row of `table` (by its row number) that refers to a key
    // `parent` lacks; none when every reference holds.
    virtual bool findBrokenReference(const QString& table, const QString& parent, std::optional<qint64>* row,
                                     DbError* error);

    // Linked tables (Links.h).
    virtual bool createLink(const LinkDef& link, DbError* error);
    virtual QList<LinkDef> links(DbError* error);

    // Structure changes made by writing a table anew (TableRebuild.h); inside
    // the caller's transaction when there is one (the caller then has the
    // reference checks off), otherwise in one of their own.
    virtual bool rebuildTable(const QString& table, const RebuildPlan& plan, DbError* error);
    // Changes a table's definition without writing its rows, where the rows as
    // stored stay valid under the new one: the same fields in the same order
    // with the same kind of storage (declared sizes may differ), new fields
    // appended (existing rows read their default), other references. The
    // caller's transaction is required; whether the rows fit is the caller's
    // to check.
    virtual bool redefineTable(const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                               DbError* error);
    // Gives a field a new definition, values cast to the new type; indexes and
    // references of the table stay.
    virtual bool alterField(const QString& table, const FieldDef& field, DbError* error);

    // Databases on a server, through a connection to its maintenance database.
    virtual bool databaseExists(const QString& name, bool* exists, DbError* error);
    virtual bool createDatabase(const QString& name, DbError* error);
};

}  // namespace dao
