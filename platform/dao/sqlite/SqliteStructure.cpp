/*
 * Changes a table's structure in a SQLite file in one of two ways. `rebuildTable` copies the rows
 * into a scratch table built to the target definition, drops the old table and renames the scratch
 * table into its place. `redefineTable` instead swaps the stored definition text in the schema,
 * and does so only when the stored rows still match it. `alterField` turns a single field change
 * into a rebuild plan, and `findBrokenReference` asks the engine's foreign key check for the first
 * row whose parent is missing. Duplicate-key failures are reworded to name the real table, the key
 * and the first repeated value.
 */
#include "SqliteStructure.h"

namespace dao::sqlite {
namespace {

// Wraps an identifier in double quotes and doubles any quote inside it, so a"b becomes "a""b" and
// can be spliced into SQL.
QString q(const QString& ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Copies `e` into `error` when one is given, and always returns false, so a caller can write
// `return fail(error, e)`.
bool fail(DbError* error, const DbError& e)
{
    if (error)
        *error = e;
    return false;
}

// The engine's rule for the kind of value a declared type keeps.
char affinity(const QString& declared)
{
    const QString d = declared.toUpper();
    // The tests run in the engine's order and the first match wins: "FLOATING POINT" contains
    // "INT" and so gives 'i', not 'r'; an empty type gives 'b'; a type such as "DECIMAL" matches
    // nothing and falls to 'n'.
    if (d.contains(QLatin1String("INT")))
        return 'i';
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT")))
        return 't';
    if (d.isEmpty() || d.contains(QLatin1String("BLOB")))
        return 'b';
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return 'r';
    return 'n';
}

// Runs a statement without parameters. On failure the statement is stored in the error's `sql`, so
// the report shows what was run.
bool run(Backend& b, const QString& sql, DbError* error)
{
    DbError e;
    if (b.exec(sql, {}, nullptr, &e))
        return true;
    e.sql = sql;
    return fail(error, e);
}

// The first value of `exprs` over `table` that more than one row holds, written
// for a message ('B1', 2 筆); empty when none is found.
QString firstDuplicate(Backend& b, const QString& table, const QStringList& exprs, const QString& where)
{
    // The same joined expressions form both the select list and the GROUP BY. The values come back
    // in order, followed by the count at index `exprs.size()`: one key column whose value B1
    // occurs twice gives the row (B1, 2). A failed query counts as no duplicate found.
    const QString list = exprs.join(QLatin1String(", "));
    QString sql = QStringLiteral("SELECT %1, COUNT(*) FROM %2").arg(list, q(table));
    if (!where.isEmpty())
        sql += QLatin1String(" WHERE ") + where;
    sql += QStringLiteral(" GROUP BY %1 HAVING COUNT(*) > 1 LIMIT 1").arg(list);
    ResultTable r;
    if (!b.query(sql, {}, &r, nullptr) || r.rows.empty())
        return {};
    const auto& row = r.rows.front();
    QStringList values;
    for (int i = 0; i < exprs.size(); ++i)
        values << (row.at(i).isNull() ? QStringLiteral("Null") : QLatin1Char('\'') + row.at(i).toString() + QLatin1Char('\''));
    return QStringLiteral("%1（%2 筆）").arg(values.join(QLatin1String(", "))).arg(row.at(exprs.size()).toLongLong());
}

// The old rows' expressions that give an index's fields in the new table.
QStringList keyExpressions(const RebuildPlan& plan, const IndexDef& ix)
{
    // Each index field is matched to a target field by name, ignoring case, and takes that field's
    // copy expression. A field that is not copied yields NULL. A field absent from the target is
    // skipped, so the list can be shorter than `ix.fields`.
    QStringList exprs;
    for (const QString& f : ix.fields)
        for (int i = 0; i < plan.target.fields.size(); ++i)
            if (plan.target.fields.at(i).name.compare(f, Qt::CaseInsensitive) == 0 && i < plan.expressions.size())
                exprs << (plan.expressions.at(i).isEmpty() ? QStringLiteral("NULL") : plan.expressions.at(i));
    return exprs;
}

// A duplicate found while a table is written anew is told by the table's own
// name, the key and its first repeated value, never by the scratch table's.
void nameDuplicate(Backend& b, const QString& table, const IndexDef& key, const QStringList& exprs, const QString& where,
                   DbError* e)
{
    // The engine's codes for a repeated primary key and a repeated unique value.
    if (e->number != err::DuplicateKey && e->nativeCode != QLatin1String("1555") && e->nativeCode != QLatin1String("2067"))
        return;
    // Only the first repeated value is looked up. Both the text and `engineText` are replaced, and
    // the number becomes `DuplicateKey`, so callers see one code whichever engine code caused the
    // failure.
    const QString value = firstDuplicate(b, table, exprs, where);
    e->text = QStringLiteral("資料表 %1 的%2 %3（%4）有重複的值%5，無法建立。")
                  .arg(table, key.primary ? QStringLiteral("主索引鍵") : QStringLiteral("唯一索引"), key.name,
                       key.fields.join(QLatin1String(", ")),
                       value.isEmpty() ? QString() : QStringLiteral("：") + value);
    e->engineText = e->text;
    e->number = err::DuplicateKey;
}

}  // namespace

bool rebuildTable(Backend& b, const QString& table, const RebuildPlan& plan, DbError* error)
{
    const bool own = !b.inTransaction();
    if (own && (!run(b, QStringLiteral("PRAGMA foreign_keys = OFF"), error) || !b.begin(error)))
        return false;

    // The scratch table is dropped first in case an earlier failed run left it behind. Only
    // primary keys go into its definition; the other indexes are created on the renamed table
    // further down.
    const QString scratch = table + QLatin1String("__rebuild");
    TableDef shape = plan.target;
    shape.name = scratch;
    shape.indexes.clear();
    for (const IndexDef& ix : plan.target.indexes)
        if (ix.primary)
            shape.indexes << ix;

    QStringList columns;
    QStringList values;
    // A field with an empty expression is left out of the INSERT, so it takes its default. For
    // example, expressions {"\"A\"", ""} copy only A into the first field.
    for (int i = 0; i < plan.target.fields.size(); ++i) {
        const QString expr = i < plan.expressions.size() ? plan.expressions.at(i) : QString();
        if (expr.isEmpty())
            continue;
        columns << q(plan.target.fields.at(i).name);
        values << expr;
    }
    DbError e;
    bool ok = run(b, QStringLiteral("DROP TABLE IF EXISTS ") + q(scratch), &e) && b.createTable(shape, plan.asChild, &e);
    // With no column to copy, the scratch table stays empty, yet it still replaces the old table.
    // `plan.where` limits which rows are carried over.
    if (ok && !columns.isEmpty()) {
        QString copy = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                           .arg(q(scratch), columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")), q(table));
        if (!plan.where.isEmpty())
            copy += QLatin1String(" WHERE ") + plan.where;
        ok = run(b, copy, &e);
        // A failed copy gets a message per primary key, worked out from the old rows through the
        // same expressions and filter.
        if (!ok)
            for (const IndexDef& ix : shape.indexes)
                nameDuplicate(b, table, ix, keyExpressions(plan, ix), plan.where, &e);
    }
    // The drop and the rename run only when every earlier step succeeded, because `ok`
    // short-circuits them.
    ok = ok && run(b, QStringLiteral("DROP TABLE ") + q(table), &e)
         && run(b, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(q(scratch), q(table)), &e);
    // Primary keys already exist and indexes marked `foreign` are not created here. After the
    // first failure `ok` stays false and no further index is tried. A failed index is traced
    // through its quoted fields on the new table, with no filter, since the rows are already in
    // place.
    for (const IndexDef& ix : plan.target.indexes)
        if (ok && !ix.primary && !ix.foreign && !(ok = b.createIndex(table, ix, &e))) {
            QStringList fields;
            for (const QString& f : ix.fields)
                fields << q(f);
            nameDuplicate(b, table, ix, fields, {}, &e);
        }
    // The transaction opened above is committed or rolled back, and foreign keys are then switched
    // on in either case; that result is ignored.
    if (own) {
        ok = ok ? b.commit(&e) : (b.rollback(nullptr), false);
        run(b, QStringLiteral("PRAGMA foreign_keys = ON"), nullptr);
    }
    return ok || fail(error, e);
}

// Requires the caller's transaction, so the caller's rollback can also undo the schema edit.
bool redefineTable(Backend& b, const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                   DbError* error)
{
    if (!b.inTransaction())
        return fail(error, DbError::make(err::Unsupported, QStringLiteral("Redefining a table needs a database file and a transaction."),
                                         ErrorClass::Unsupported));
    // The engine writes the definition of a scratch table; that text, under the
    // table's own name, replaces the table's in the schema (the way the engine's
    // documentation gives for changes that leave the stored rows as they are).
    const QString scratch = table + QLatin1String("__shape");
    // The scratch table exists only so the engine writes the definition text; its `CREATE TABLE`
    // is read back from `sqlite_master`.
    TableDef shape = target;
    shape.name = scratch;
    shape.indexes.clear();
    for (const IndexDef& ix : target.indexes)
        if (ix.primary)
            shape.indexes << ix;
    DbError e;
    ResultTable sql;
    ResultTable version;
    if (!run(b, QStringLiteral("DROP TABLE IF EXISTS ") + q(scratch), &e) || !b.createTable(shape, asChild, &e)
        || !b.query(QStringLiteral("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?"), {scratch}, &sql, &e)
        || sql.rows.empty())
        return fail(error, e);
    // The stored rows stay valid only when every old field keeps its place,
    // its name and the kind of value it keeps.
    ResultTable before;
    ResultTable after;
    if (!b.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table}, &before, &e)
        || !b.query(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {scratch}, &after, &e))
        return fail(error, e);
    // The new table may add fields at the end but may not lose any. Each old field must keep its
    // name, ignoring case, and its affinity. Example: changing Name from TEXT to VARCHAR(50) gives
    // 't' and 't' and is kept; changing it to REAL gives 'r' and is refused.
    bool keeps = after.rows.size() >= before.rows.size();
    for (size_t i = 0; keeps && i < before.rows.size(); ++i)
        keeps = before.rows[i][0].toString().compare(after.rows[i][0].toString(), Qt::CaseInsensitive) == 0
                && affinity(before.rows[i][1].toString()) == affinity(after.rows[i][1].toString());
    if (!keeps) {
        // The scratch table is dropped, with its result ignored, before the refusal is returned.
        run(b, QStringLiteral("DROP TABLE ") + q(scratch), nullptr);
        return fail(error, DbError::make(err::Unsupported, QStringLiteral("The rows of %1 do not fit its new definition as stored.").arg(table),
                                         ErrorClass::Unsupported));
    }
    // The schema version is read after the scratch table is dropped, because dropping a table
    // changes that version.
    if (!run(b, QStringLiteral("DROP TABLE ") + q(scratch), &e)
        || !b.query(QStringLiteral("PRAGMA schema_version"), {}, &version, &e) || version.rows.empty())
        return fail(error, e);
    QString ddl = sql.rows.front().at(0).toString();
    // Only the first quoted scratch name is replaced, which is the name after `CREATE TABLE`. A
    // definition that does not hold the name quoted the way `q` quotes it is refused.
    const qsizetype at = ddl.indexOf(q(scratch));
    if (at < 0)
        return fail(error, DbError::make(err::Generic, QStringLiteral("Unexpected definition: %1").arg(ddl)));
    ddl.replace(at, q(scratch).size(), q(table));
    // The `UPDATE` of `sqlite_master` only works while `writable_schema` is on. The name is
    // matched without regard to case, like the engine's own names.
    const qint64 next = version.rows.front().at(0).toLongLong() + 1;
    bool ok = run(b, QStringLiteral("PRAGMA writable_schema = ON"), &e)
              && b.exec(QStringLiteral("UPDATE main.sqlite_master SET sql = ? WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                        {ddl, table}, nullptr, &e);
    // Other connections learn of the change through the schema's version; this one reloads now.
    ok = ok && run(b, QStringLiteral("PRAGMA schema_version = %1").arg(next), &e);
    // `writable_schema` is reset whatever happened. Its error is kept only when every earlier step
    // succeeded, so it cannot overwrite the first failure's error.
    run(b, QStringLiteral("PRAGMA writable_schema = RESET"), ok ? &e : nullptr);
    return ok || fail(error, e);
}

// Every field is copied as itself except the changed one. A numeric type is cast to REAL for
// Double, Single and Currency and to INTEGER otherwise: changing Qty to Long copies CAST("Qty" AS
// INTEGER). A table whose fields come back empty returns false with the error from `fields`.
bool alterField(Backend& b, const QString& table, const FieldDef& field, DbError* error)
{
    RebuildPlan plan;
    plan.target.name = table;
    plan.target.fields = b.fields(table, error);
    plan.target.indexes = b.indexes(table, error);
    if (plan.target.fields.isEmpty())
        return false;
    bool found = false;
    for (FieldDef& f : plan.target.fields) {
        QString expr = q(f.name);
        if (f.name.compare(field.name, Qt::CaseInsensitive) == 0) {
            found = true;
            f = field;
            if (isNumeric(field.type))
                expr = QStringLiteral("CAST(%1 AS %2)").arg(expr, field.type == FieldType::Double || field.type == FieldType::Single
                                                                      || field.type == FieldType::Currency
                                                                  ? QStringLiteral("REAL")
                                                                  : QStringLiteral("INTEGER"));
        }
        plan.expressions << expr;
    }
    if (!found)
        return fail(error, DbError::make(err::FieldNotFound, QStringLiteral("Item not found in this collection: %1").arg(field.name),
                                         ErrorClass::NoSuchColumn));
    // Relations whose `foreignTable` is this table go into `asChild`, which is handed to
    // `createTable` for the scratch table.
    for (const RelationDef& r : b.relations(error))
        if (r.foreignTable.compare(table, Qt::CaseInsensitive) == 0)
            plan.asChild << r;
    return rebuildTable(b, table, plan, error);
}

bool findBrokenReference(Backend& b, const QString& table, const QString& parent, std::optional<qint64>* row,
                         DbError* error)
{
    // The foreign key check lists rows whose reference finds no parent; only the first row for
    // `parent` is taken. `row` is left empty when there is none, and false is returned only when
    // the query fails.
    ResultTable bad;
    if (!b.query(QStringLiteral("SELECT rowid FROM pragma_foreign_key_check(?) WHERE parent = ? COLLATE NOCASE LIMIT 1"),
                 {table, parent}, &bad, error))
        return false;
    *row = bad.rows.empty() ? std::nullopt : std::optional<qint64>(bad.rows.front().at(0).toLongLong());
    return true;
}

}  // namespace dao::sqlite
