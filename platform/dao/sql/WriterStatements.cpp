/*
 * Writes whole statements and fills the Translation around them. write dispatches on the statement
 * kind. SELECTs are built core by core with UNION, ORDER BY and the dialect's limit, and an UPDATE
 * or DELETE over joins is reshaped around one target table found in the flattened FROM tree. Each
 * core or statement opens a Scope on its tables before its expressions are written. Besides sql,
 * the code records the tables read and written and an unordered variant of a SELECT sorted by one
 * column. In quiet mode it also records row-id queries, restricted statements and child-row
 * guards.
 */
#include "Writer.h"

#include "TranslateError.h"

namespace dao::sql {

// Leaves come left to right, and each ON condition comes after those of its operands. (a JOIN b ON
// c1) LEFT JOIN c ON c2 gives leaves a, b, c, conditions c1, c2 and innerOnly false.
void flattenJoins(const TableRef& table, FlatJoin& flat)
{
    if (table.kind != TableRef::Kind::Join) {
        flat.leaves.push_back(&table);
        return;
    }
    if (table.join != JoinType::Inner)
        flat.innerOnly = false;
    flattenJoins(*table.left, flat);
    flattenJoins(*table.right, flat);
    flat.conditions.push_back(table.on);
}

namespace {

// Matches through reference() first. Only then does it try named tables by their real name, so a
// table can also be found by its name when reference() gives something else. Returns null when
// nothing matches.
const TableRef* findLeaf(const FlatJoin& flat, const Name& reference)
{
    for (const TableRef* t : flat.leaves) {
        if (t->reference().sameAs(reference))
            return t;
    }
    for (const TableRef* t : flat.leaves) {
        if (t->kind == TableRef::Kind::Table && t->name.sameAs(reference))
            return t;
    }
    return nullptr;
}

}  // namespace

void Writer::write(const Statement& st, Translation& out)
{
    // Only SELECT records the one-column ordering. SELECT ... INTO takes its target from the first
    // core's INTO name and leaves the text to the dialect's selectInto, and a statement of kind
    // Other only sets the kind.
    out.kind = st.kind;
    switch (st.kind) {
    case StatementKind::Select:
        out.sourceTables = sourceTables(*st.select);
        out.sql = select(*st.select);
        orderedByOneColumn(*st.select, out);
        break;
    case StatementKind::SelectInto:
        out.sourceTables = sourceTables(*st.select);
        out.targetTable = st.select->cores.front().into.text;
        selectInto(*st.select, out);
        break;
    case StatementKind::Insert:
        insert(*st.insert, out);
        break;
    case StatementKind::Update:
        update(*st.update, out);
        break;
    case StatementKind::Delete:
        remove(*st.remove, out);
        break;
    case StatementKind::Other:
        break;
    }
}

void Writer::orderedByOneColumn(const SelectStmt& s, Translation& out)
{
    if (s.cores.size() != 1 || s.orderBy.size() != 1)
        return;
    const SelectCore& c = s.cores.front();
    const OrderItem& o = s.orderBy.front();
    // The pair is filled only for a single-core SELECT sorted ascending by a plain column, with no
    // TOP, GROUP BY, HAVING, INTO, and no distinct mode other than None or All. orderColumn is the
    // bare column name with any qualifier dropped, and unorderedSql is the same SELECT written
    // without ORDER BY.
    if (o.descending || o.expr->kind != ExprKind::Column || !c.top.isEmpty() || !c.groupBy.empty() || c.having
        || !c.into.isEmpty() || (c.distinct != DistinctMode::None && c.distinct != DistinctMode::All))
        return;
    SelectStmt unordered = s;
    unordered.orderBy.clear();
    out.orderColumn = o.expr->name.text;
    out.unorderedSql = select(unordered);
}

// Reads only the first core's FROM and only its named tables, so subqueries and later UNION cores
// add no names.
QStringList Writer::sourceTables(const SelectStmt& s)
{
    QStringList names;
    for (const TablePtr& t : s.cores.front().from) {
        FlatJoin flat;
        flattenJoins(*t, flat);
        for (const TableRef* leaf : flat.leaves) {
            if (leaf->kind == TableRef::Kind::Table)
                names << leaf->name.text;
        }
    }
    return names;
}

// ORDER BY follows all cores and so sorts the whole UNION. ASC is kept only when the source wrote
// it, and the dialect's nullsOrder text is appended to each item.
QString Writer::select(const SelectStmt& s)
{
    QStringList pieces;
    for (size_t i = 0; i < s.cores.size(); ++i) {
        if (i > 0)
            pieces << (s.cores[i].unionAll ? QStringLiteral("UNION ALL") : QStringLiteral("UNION"));
        pieces << selectCore(s.cores[i]);
    }
    if (!s.orderBy.empty()) {
        QStringList items;
        for (const OrderItem& o : s.orderBy) {
            QString item = text(o.expr);
            if (o.descending)
                item += QLatin1String(" DESC");
            else if (o.ascendingWritten)
                item += QLatin1String(" ASC");
            items << item + nullsOrder(o.descending);
        }
        pieces << QLatin1String("ORDER BY ") + items.join(QLatin1String(", "));
    }
    const QString limit = limitClause(s);
    if (!limit.isEmpty())
        pieces << limit;
    return pieces.join(QLatin1Char(' '));
}

// A join or a lone subquery in FROM is not a single table, so DISTINCTROW is written as DISTINCT
// there.
bool Writer::singleTable(const SelectCore& c)
{
    // DISTINCTROW compares whole rows of the tables read; rows of one table
    // are distinct already, so only a join makes it remove anything.
    return c.from.size() == 1 && c.from.front()->kind == TableRef::Kind::Table;
}

QString Writer::selectCore(const SelectCore& c)
{
    FlatJoin flat;
    for (const TablePtr& t : c.from)
        flattenJoins(*t, flat);
    // The scope must be open before the items, WHERE, GROUP BY and HAVING are written, because
    // typeOf looks columns up in it. It closes when selectCore returns.
    const Scope scope(*this, flat.leaves);
    QString s = QStringLiteral("SELECT ");
    if (c.distinct == DistinctMode::Distinct || (c.distinct == DistinctMode::DistinctRow && !singleTable(c)))
        s += QLatin1String("DISTINCT ");
    // topClause's text is joined straight to the first item, so a dialect that returns one must
    // end it with a space.
    s += topClause(c);
    QStringList items;
    for (const SelectItem& item : c.items) {
        QString written = selectItem(*item.expr);
        if (!item.alias.isEmpty() && item.expr->kind == ExprKind::Star)
            throwSyntax(item.expr->pos, QStringLiteral("a '*' column cannot be given a name"));
        if (!item.alias.isEmpty())
            written += QLatin1String(" AS ") + name(item.alias);
        items << written;
    }
    s += items.join(QLatin1String(", "));
    s += intoClause(c);
    if (!c.from.empty()) {
        QStringList from;
        for (const TablePtr& t : c.from)
            from << tableRef(*t);
        s += QLatin1String(" FROM ") + from.join(QLatin1String(", "));
    }
    if (c.where)
        s += QLatin1String(" WHERE ") + text(c.where);
    if (!c.groupBy.empty()) {
        QStringList groups;
        for (const ExprPtr& g : c.groupBy)
            groups << text(g);
        s += QLatin1String(" GROUP BY ") + groups.join(QLatin1String(", "));
    }
    if (c.having)
        s += QLatin1String(" HAVING ") + text(c.having);
    return s;
}

QString Writer::topClause(const SelectCore&) const
{
    return {};
}

QString Writer::intoClause(const SelectCore&)
{
    return {};
}

// The first core with TOP decides, so TOP 10 becomes LIMIT 10. TOP inside a UNION or with PERCENT
// is refused.
QString Writer::limitClause(const SelectStmt& s) const
{
    for (size_t i = 0; i < s.cores.size(); ++i) {
        const SelectCore& c = s.cores[i];
        if (c.top.isEmpty())
            continue;
        if (s.cores.size() > 1)
            throwUnsupported(QStringLiteral("TOP inside a UNION is not supported on %1").arg(dialectName()));
        if (c.topPercent)
            throwUnsupported(QStringLiteral("TOP ... PERCENT is not supported on %1").arg(dialectName()));
        return QLatin1String("LIMIT ") + c.top;
    }
    return {};
}

QString Writer::tableRef(const TableRef& t)
{
    switch (t.kind) {
    case TableRef::Kind::Table: {
        if (t.external)
            return externalTable(t);
        QString s = name(t.name);
        if (!t.alias.isEmpty())
            s += QLatin1String(" AS ") + name(t.alias);
        return s;
    }
    case TableRef::Kind::Subquery: {
        QString s = QLatin1Char('(') + select(*t.select) + QLatin1Char(')');
        const QString alias = t.alias.isEmpty() ? subqueryAlias() : name(t.alias);
        if (!alias.isEmpty())
            s += QLatin1String(" AS ") + alias;
        return s;
    }
    case TableRef::Kind::Join: {
        // Indexed by the JoinType value, so its enumerators must stay Inner, Left, Right in that
        // order. The parenthesized flag keeps the source's grouping of nested joins.
        static const char* const words[] = {" INNER JOIN ", " LEFT JOIN ", " RIGHT JOIN "};
        const QString s = tableRef(*t.left) + QLatin1String(words[int(t.join)]) + tableRef(*t.right)
                          + QLatin1String(" ON ") + text(t.on);
        return t.parenthesized ? QLatin1Char('(') + s + QLatin1Char(')') : s;
    }
    }
    return {};
}

QString Writer::externalTable(const TableRef& t)
{
    throwUnsupported(QStringLiteral("table %1 in another database file (IN '%2') cannot be used here on %3")
                         .arg(t.name.text, t.externalPath, dialectName()));
}

// The count runs over the Writer's whole life, so the subqueries of one statement get sub1, sub2
// and so on without clashes.
QString Writer::subqueryAlias()
{
    // The servers insist on a name for a subquery in FROM.
    if (dialect() == Dialect::SQLite)
        return {};
    return QStringLiteral("sub%1").arg(++subqueries_);
}

QString Writer::insertTarget(const InsertStmt& i)
{
    if (i.external)
        throwUnsupported(QStringLiteral("INSERT INTO a table in another database file is not supported on %1")
                             .arg(dialectName()));
    return name(i.table);
}

void Writer::insert(const InsertStmt& i, Translation& out)
{
    out.targetTable = i.table.text;
    for (const Name& c : i.columns)
        out.targetColumns << c.text;
    if (i.select)
        out.sourceTables = sourceTables(*i.select);
    QString s = QLatin1String("INSERT INTO ") + insertTarget(i);
    if (!i.columns.empty()) {
        QStringList columns;
        for (const Name& c : i.columns)
            columns << name(c);
        s += QLatin1String(" (") + columns.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    // In quiet mode the INSERT head and the row query are also kept apart in insertHead and
    // rowSource, next to the joined statement in sql.
    if (i.select) {
        const QString rows = select(*i.select);
        if (options_.quiet) {
            out.insertHead = s;
            out.rowSource = rows;
        }
        s += QLatin1Char(' ') + rows;
    } else {
        std::vector<Out> values;
        for (const ExprPtr& v : i.values)
            values.push_back(expr(*v));
        s += QLatin1String(" VALUES (") + joined(values) + QLatin1Char(')');
    }
    out.sql = s;
}

const TableRef& Writer::updateTarget(const UpdateStmt& u, const FlatJoin& flat) const
{
    const Assignment* named = nullptr;
    for (const Assignment& a : u.set) {
        if (a.qualifier.isEmpty())
            continue;
        if (named && !named->qualifier.sameAs(a.qualifier))
            throwUnsupported(QStringLiteral("an UPDATE that changes columns of two tables (%1, %2) is not supported")
                                 .arg(named->qualifier.text, a.qualifier.text));
        named = &a;
    }
    const TableRef* target = flat.leaves.front();
    if (named) {
        target = findLeaf(flat, named->qualifier);
        if (!target)
            throwSyntax(named->pos, QStringLiteral("unknown table '%1' in SET").arg(named->qualifier.text));
    }
    if (target->kind != TableRef::Kind::Table)
        throwUnsupported(QStringLiteral("an UPDATE of a subquery is not supported"));
    return *target;
}

const TableRef& Writer::deleteTarget(const DeleteStmt& d, const FlatJoin& flat) const
{
    // A table named after DELETE picks the target, and without one the first leaf of the FROM tree
    // is taken. Either way the target must be a plain table.
    const TableRef* target = flat.leaves.front();
    if (!d.target.isEmpty()) {
        target = findLeaf(flat, d.target);
        if (!target)
            throwSyntax(d.targetPos, QStringLiteral("unknown table '%1' after DELETE").arg(d.target.text));
    }
    if (target->kind != TableRef::Kind::Table)
        throwUnsupported(QStringLiteral("a DELETE from a subquery is not supported"));
    return *target;
}

// Columns are written by name alone, since a qualifier in SET served only to pick the target.
QString Writer::assignments(const UpdateStmt& u)
{
    QStringList set;
    for (const Assignment& a : u.set)
        set << name(a.column) + QLatin1String(" = ") + text(a.value);
    return set.join(QLatin1String(", "));
}

void Writer::update(const UpdateStmt& u, Translation& out)
{
    FlatJoin flat;
    flattenJoins(*u.table, flat);
    const TableRef& target = updateTarget(u, flat);
    // The scope opens after the target is known and before the SET values are written, so they can
    // see every table of the join.
    const Scope scope(*this, flat.leaves);
    out.targetTable = target.name.text;
    QString s = QLatin1String("UPDATE ") + tableRef(target) + QLatin1String(" SET ") + assignments(u);
    ExprPtr where = u.where;
    QString from = tableRef(target);
    // With a join, the target leaves the list and the other tables go into FROM. The ON conditions
    // and the parenthesized WHERE are joined into one condition, and from keeps the target and the
    // others together for the row-id query.
    if (flat.leaves.size() > 1) {
        // The engine's UPDATE ... FROM is an inner join of the target with
        // the other tables; an outer join keeps rows it cannot express.
        if (!flat.innerOnly)
            throwUnsupported(QStringLiteral("UPDATE over a LEFT or RIGHT JOIN is not supported on %1").arg(dialectName()));
        QStringList others;
        for (const TableRef* t : flat.leaves) {
            if (t != &target)
                others << tableRef(*t);
        }
        s += QLatin1String(" FROM ") + others.join(QLatin1String(", "));
        from += QLatin1String(", ") + others.join(QLatin1String(", "));
        std::vector<ExprPtr> terms = flat.conditions;
        if (where)
            terms.push_back(makeParen(where));
        where = makeConjunction(terms);
    }
    const QString condition = where ? text(where) : QString();
    if (where)
        s += QLatin1String(" WHERE ") + condition;
    out.sql = s;
    // For an UPDATE, match and where are the same condition.
    restrictable(out, target, from, condition, s, condition);
}

// Does nothing unless quiet mode is on and the dialect gives a row id. rowIdSelect lists, once
// each, the ids of the rows that match selects. restrictedSql cuts off the trailing " WHERE " plus
// where, which is seven characters plus its length, then adds where back in parentheses followed
// by the id column and an open IN list that the caller completes.
void Writer::restrictable(Translation& out, const TableRef& target, const QString& from, const QString& match,
                          const QString& statement, const QString& where)
{
    const QString ref = name(target.reference());
    const QString value = rowIdValue(ref);
    if (!options_.quiet || value.isEmpty())
        return;
    // A join may match a target row more than once.
    out.rowIdSelect = QLatin1String("SELECT DISTINCT ") + value + QLatin1String(" FROM ") + from;
    if (!match.isEmpty())
        out.rowIdSelect += QLatin1String(" WHERE ") + match;
    // Example: for DELETE FROM t WHERE x = 1 with where x = 1, twelve characters go, and the text
    // becomes DELETE FROM t WHERE (x = 1) AND, then the id column and IN (.
    out.restrictedSql = statement.left(statement.size() - (where.isEmpty() ? 0 : where.size() + 7))
                        + QLatin1String(" WHERE ") + (where.isEmpty() ? QString() : QLatin1Char('(') + where + QLatin1String(") AND "))
                        + rowIdColumn(ref) + QLatin1String(" IN (");
}

void Writer::remove(const DeleteStmt& d, Translation& out)
{
    FlatJoin flat;
    flattenJoins(*d.from, flat);
    const TableRef& target = deleteTarget(d, flat);
    const Scope scope(*this, flat.leaves);
    out.targetTable = target.name.text;
    QString where;
    // A lone table keeps its WHERE as written.
    if (flat.leaves.size() == 1) {
        if (d.where)
            where = text(d.where);
    } else {
        if (!flat.innerOnly)
            throwUnsupported(QStringLiteral("DELETE over a LEFT or RIGHT JOIN is not supported on %1").arg(dialectName()));
        // The joined rows decide which target rows go; the WHERE may name
        // any of the tables, so it belongs inside the subquery.
        QStringList others;
        for (const TableRef* t : flat.leaves) {
            if (t != &target)
                others << tableRef(*t);
        }
        // The target stays outside the subquery, so conditions that name it tie each EXISTS to the
        // row being deleted.
        std::vector<ExprPtr> terms = flat.conditions;
        if (d.where)
            terms.push_back(makeParen(d.where));
        where = QLatin1String("EXISTS (SELECT 1 FROM ") + others.join(QLatin1String(", ")) + QLatin1String(" WHERE ")
                + text(makeConjunction(terms)) + QLatin1Char(')');
    }
    // The row-id query uses the condition without guards, while sql and restrictedSql carry them.
    // guarded tells whether any guard was added.
    const QString unguarded = where;
    where = withQuietGuards(where, target);
    out.guarded = where != unguarded;
    out.sql = QLatin1String("DELETE FROM ") + tableRef(target);
    if (!where.isEmpty())
        out.sql += QLatin1String(" WHERE ") + where;
    restrictable(out, target, tableRef(target), unguarded, out.sql, where);
}

// For each relation in which the target is the parent, a NOT EXISTS on the child rows keeps back
// target rows that still have children. Relations with no child table or no columns are skipped,
// and only as many columns are paired as both lists hold.
QString Writer::withQuietGuards(const QString& where, const TableRef& target)
{
    // Relations are known for the database itself only, not for a file.
    if (!options_.quiet || !options_.childrenOf || target.external)
        return where;
    const QString parent = name(target.reference());
    QStringList guards;
    for (const ChildRef& child : options_.childrenOf(target.name.text)) {
        const qsizetype n = std::min(child.childColumns.size(), child.parentColumns.size());
        if (child.childTable.isEmpty() || n == 0)
            continue;
        QString from = name(Name{child.childTable});
        QString ref = from;
        // A table referring to itself needs a second name for the inner rows.
        if (Name{child.childTable}.sameAs(target.reference())) {
            ref = QStringLiteral("child_rows");
            from += QLatin1String(" AS ") + ref;
        }
        QStringList match;
        // Example: with child orders(customer_id) of customers(id), the guard reads NOT EXISTS
        // (SELECT 1 FROM orders WHERE orders.customer_id = customers.id), with names quoted by the
        // dialect.
        for (qsizetype k = 0; k < n; ++k)
            match << ref + QLatin1Char('.') + name(Name{child.childColumns[k]}) + QLatin1String(" = ") + parent
                         + QLatin1Char('.') + name(Name{child.parentColumns[k]});
        guards << QLatin1String("NOT EXISTS (SELECT 1 FROM ") + from + QLatin1String(" WHERE ")
                      + match.join(QLatin1String(" AND ")) + QLatin1Char(')');
    }
    if (guards.isEmpty())
        return where;
    const QString all = guards.join(QLatin1String(" AND "));
    // An existing condition is parenthesized before the guards are added to it with AND.
    return where.isEmpty() ? all : QLatin1Char('(') + where + QLatin1String(") AND ") + all;
}

}  // namespace dao::sql
