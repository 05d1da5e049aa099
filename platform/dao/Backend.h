#pragma once

#include "DbError.h"
#include "Dialect.h"
#include "FieldType.h"
#include "Schema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace dao {

struct ResultTable {
    QList<FieldInfo> columns;
    std::vector<QVariantList> rows;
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
};

}  // namespace dao
