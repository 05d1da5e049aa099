#pragma once

#include "Ast.h"

#include <functional>

namespace dao::sql {

using TableVisitor = std::function<void(const TableRef& table)>;

// Calls `visit` for every named table a statement part reads, including the
// tables of subqueries in FROM and inside expressions.
void forEachTable(const SelectStmt& select, const TableVisitor& visit);
void forEachTable(const TableRef& table, const TableVisitor& visit);
void forEachTable(const Expr& expr, const TableVisitor& visit);

// Which tables of another database file (IN 'file') a SELECT reads.
struct ExternalUse {
    int external = 0;   // tables with IN 'file'
    int local = 0;      // tables of the database itself
    QString path;       // the first file named
    bool severalFiles = false;
};
ExternalUse externalUse(const SelectStmt& select);

}  // namespace dao::sql
