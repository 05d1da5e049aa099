/*
 * Walks a SELECT depth first and calls the visitor for each named table it meets. For each core it
 * visits the select items, FROM, WHERE, GROUP BY and HAVING, and then the statement's ORDER BY.
 * Joins lead to both sides and to their ON condition, and subqueries in FROM or in expressions
 * lead into their own cores. externalUse counts local and file tables on that walk.
 */
#include "TreeWalk.h"

namespace dao::sql {

void forEachTable(const SelectStmt& select, const TableVisitor& visit)
{
    for (const SelectCore& c : select.cores) {
        for (const SelectItem& item : c.items)
            forEachTable(*item.expr, visit);
        for (const TablePtr& t : c.from)
            forEachTable(*t, visit);
        if (c.where)
            forEachTable(*c.where, visit);
        for (const ExprPtr& g : c.groupBy)
            forEachTable(*g, visit);
        if (c.having)
            forEachTable(*c.having, visit);
    }
    for (const OrderItem& o : select.orderBy)
        forEachTable(*o.expr, visit);
}

void forEachTable(const TableRef& table, const TableVisitor& visit)
{
    switch (table.kind) {
    case TableRef::Kind::Table:
        visit(table);
        break;
    case TableRef::Kind::Join:
        forEachTable(*table.left, visit);
        forEachTable(*table.right, visit);
        // Each join is taken to carry an ON condition, since it is dereferenced without a check.
        forEachTable(*table.on, visit);
        break;
    case TableRef::Kind::Subquery:
        forEachTable(*table.select, visit);
        break;
    }
}

void forEachTable(const Expr& expr, const TableVisitor& visit)
{
    if (expr.select)
        forEachTable(*expr.select, visit);
    for (const ExprPtr& a : expr.args)
        forEachTable(*a, visit);
}

ExternalUse externalUse(const SelectStmt& select)
{
    ExternalUse use;
    forEachTable(select, [&use](const TableRef& t) {
        if (!t.external) {
            ++use.local;
            return;
        }
        // Example: tables read from a.mdb, b.mdb and a.mdb give external 3, path a.mdb and
        // severalFiles true; a table met twice counts twice.
        if (use.external++ == 0)
            use.path = t.externalPath;
        else if (t.externalPath != use.path)
            use.severalFiles = true;
    });
    return use;
}

}  // namespace dao::sql
