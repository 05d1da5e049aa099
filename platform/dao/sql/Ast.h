#pragma once

#include "JetTranslator.h"
#include "Token.h"

#include <QString>

#include <memory>
#include <vector>

namespace dao::sql {

// The statement tree. Nodes are immutable once built and shared, so the
// writers can recombine pieces (join conditions, WHERE) without copying.

struct Name {
    QString text;
    bool bracketed = false;
    bool isEmpty() const { return text.isEmpty(); }
    bool sameAs(const Name& o) const { return text.compare(o.text, Qt::CaseInsensitive) == 0; }
};

enum class ExprKind {
    String, Number, Date, Bool, Null, Param,
    Column,     // [qualifier.]name
    Star,       // [qualifier.]*
    Unary, Binary,
    Call,       // name(args)
    IsNull,     // args[0] Is [Not] Null
    Between,    // args[0] [Not] Between args[1] And args[2]
    InList,     // args[0] [Not] In (args[1..])
    InSelect,   // args[0] [Not] In (select)
    Exists,     // Exists (select)
    Like,       // args[0] [Not] Like args[1]
    Subquery,   // (select) used as a value
    Paren,      // (args[0]) as written
};

enum class BinaryOp { Or, And, Eq, Ne, Lt, Le, Gt, Ge, Concat, Add, Sub, Mul, Div, IntDiv, Mod, Pow };
enum class UnaryOp { Not, Minus, Plus };

struct Expr;
struct SelectStmt;
struct TableRef;
using ExprPtr = std::shared_ptr<const Expr>;
using SelectPtr = std::shared_ptr<const SelectStmt>;
using TablePtr = std::shared_ptr<const TableRef>;

struct Expr {
    ExprKind kind = ExprKind::Null;
    int pos = 0;
    int depth = 1;              // height of the subtree; bounds the writers' recursion
    QString text;               // String: value; Number: as written; Call: function name as written
    Name qualifier;             // Column, Star
    Name name;                  // Column
    DateValue date;             // Date
    bool flag = false;          // Bool: the value; IsNull/Between/InList/InSelect/Like: negated
    BinaryOp binary = BinaryOp::Add;
    UnaryOp unary = UnaryOp::Not;
    std::vector<ExprPtr> args;
    SelectPtr select;           // InSelect, Exists, Subquery
};

enum class JoinType { Inner, Left, Right };

struct TableRef {
    enum class Kind { Table, Join, Subquery };
    Kind kind = Kind::Table;
    int pos = 0;
    // Table
    Name name;
    bool external = false;      // IN 'file'
    QString externalPath;
    // Table, Subquery
    Name alias;
    // Join
    JoinType join = JoinType::Inner;
    TablePtr left, right;
    ExprPtr on;
    bool parenthesized = false;
    // Subquery
    SelectPtr select;

    // The name the rest of the statement uses for this table.
    const Name& reference() const { return alias.isEmpty() ? name : alias; }
};

enum class DistinctMode { None, All, Distinct, DistinctRow };

struct SelectItem {
    ExprPtr expr;
    Name alias;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
    bool ascendingWritten = false;
};

struct SelectCore {
    bool unionAll = false;      // how this part joins the previous one
    DistinctMode distinct = DistinctMode::None;
    QString top;                // empty: no TOP
    bool topPercent = false;
    std::vector<SelectItem> items;
    Name into;                  // empty: no INTO
    bool intoExternal = false;
    QString intoPath;
    int intoPos = 0;
    std::vector<TablePtr> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct SelectStmt {
    std::vector<SelectCore> cores;  // more than one: UNION
    std::vector<OrderItem> orderBy;
};

struct InsertStmt {
    Name table;
    bool external = false;
    QString externalPath;
    std::vector<Name> columns;
    std::vector<ExprPtr> values;    // VALUES (...)
    SelectPtr select;               // or INSERT ... SELECT
};

struct Assignment {
    Name qualifier;
    Name column;
    ExprPtr value;
    int pos = 0;
};

struct UpdateStmt {
    TablePtr table;                 // a table or a join tree
    std::vector<Assignment> set;
    ExprPtr where;
};

struct DeleteStmt {
    Name target;                    // from DELETE T.* / DELETE T; empty for DELETE [*]
    int targetPos = 0;
    TablePtr from;
    ExprPtr where;
};

struct Statement {
    StatementKind kind = StatementKind::Other;
    SelectPtr select;               // Select, SelectInto
    std::shared_ptr<const InsertStmt> insert;
    std::shared_ptr<const UpdateStmt> update;
    std::shared_ptr<const DeleteStmt> remove;
};

// Builders used by the parser and by writers that recombine conditions.
ExprPtr makeExpr(Expr e);
ExprPtr makeBinary(BinaryOp op, ExprPtr left, ExprPtr right, int pos = 0);
ExprPtr makeParen(ExprPtr inner);
// The conditions joined with AND, each kept whole; null when none.
ExprPtr makeConjunction(const std::vector<ExprPtr>& terms);

}  // namespace dao::sql
