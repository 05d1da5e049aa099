#pragma once

#include "Ast.h"
#include "Functions.h"
#include "JetTranslator.h"

#include <QStringList>

#include <vector>

namespace dao::sql {

// How tightly a written piece of SQL binds, named by construct. Each dialect
// ranks them; a piece is parenthesized when its context binds tighter.
enum class Prec {
    Or, And, Not,
    Is,           // IS [NOT] NULL
    Predicate,    // LIKE, IN, BETWEEN
    Equality,     // = <>
    Relational,   // < > <= >=
    Concat,       // || and PostgreSQL's other operators (~*)
    Additive, Multiplicative, Unary, Atom,
};

struct Out {
    QString text;
    Prec prec = Prec::Atom;
};

// A FROM tree of joins taken apart: its tables (and subqueries) in order and
// the ON conditions.
struct FlatJoin {
    std::vector<const TableRef*> leaves;
    std::vector<ExprPtr> conditions;
    bool innerOnly = true;
};
void flattenJoins(const TableRef& table, FlatJoin& flat);

// Writes a parsed statement in one engine's dialect. The base class writes
// what the engines share; each dialect supplies its values, names,
// functions and the statement shapes that differ.
class Writer {
public:
    explicit Writer(const TranslateOptions& options) : options_(options) {}
    virtual ~Writer() = default;

    void write(const Statement& st, Translation& out);
    QString select(const SelectStmt& s);
    void orderedByOneColumn(const SelectStmt& s, Translation& out);

protected:
    virtual Dialect dialect() const = 0;
    QString dialectName() const;

    // names and values
    virtual QString name(const Name& n) const;
    virtual QString stringLiteral(const QString& s) const;
    virtual QString dateLiteral(const DateValue& d) const = 0;
    virtual QString boolLiteral(bool value) const = 0;
    virtual int rank(Prec p) const = 0;

    // expressions
    Out expr(const Expr& e);
    QString text(const ExprPtr& e) { return expr(*e).text; }
    QString selectItem(const Expr& e);
    QString wrap(const Out& o, Prec context, bool strict = false) const;
    Out infix(const Out& left, const QString& op, const Out& right, Prec p) const;
    Out comparison(const Out& left, const QString& op, const Out& right, Prec p) const;
    QString joined(const std::vector<Out>& args) const;
    Out call(const QString& fn, const std::vector<Out>& args) const;
    bool isText(const Expr& e) const;
    // What the statement's tables and the function table say the value is.
    std::optional<FieldType> typeOf(const Expr& e) const;
    bool isDate(const Expr& e) const { return typeOf(e) == FieldType::Date; }
    // A date value as text in the program's short form (yyyy/MM/dd).
    virtual Out dateText(const Out& value) { return value; }
    // A number as text the way the program shows it (15 digits, no trailing
    // zeros), where the engine's own text differs.
    virtual Out numberText(const Out& value) { return value; }
    // A value turned into text by CStr or '&'; `written` as it is where the engine's own
    // text is the program's.
    Out asText(const Expr& e, const Out& written);
    // The tables a statement part reads, innermost last, for typeOf.
    struct ScopeTable {
        Name reference;
        QString table;
    };
    class Scope {
    public:
        Scope(Writer& w, const std::vector<const TableRef*>& leaves);
        ~Scope() { w_.scopes_.pop_back(); }
    private:
        Writer& w_;
    };
    std::vector<std::vector<ScopeTable>> scopes_;
    static const Expr& unparenthesized(const Expr& e);
    // The operands of a chain of '&', through parentheses.
    static void concatOperands(const Expr& e, std::vector<ExprPtr>& operands);

    virtual Out function(const FunctionInfo& f, const Expr& call, const std::vector<Out>& args) = 0;
    virtual Out concat(const std::vector<Out>& operands) = 0;
    virtual Out textPlus(const Out& left, const Out& right);
    virtual Out like(const Expr& e);
    virtual Out power(const Out& left, const Out& right);
    virtual Out modulo(const Out& left, const Out& right);
    virtual QString realCast(const QString& operand) const = 0;

    // tables
    QString tableRef(const TableRef& t);
    virtual QString externalTable(const TableRef& t);
    virtual QString subqueryAlias();

    // pieces of statements
    QString selectCore(const SelectCore& c);
    static bool singleTable(const SelectCore& c);
    virtual QString topClause(const SelectCore& c) const;
    virtual QString intoClause(const SelectCore& c);
    virtual QString limitClause(const SelectStmt& s) const;
    // Where Nulls go in a sort: first going up, last going down, as the
    // program's engine and the embedded one put them.
    virtual QString nullsOrder(bool) const { return {}; }
    QString assignments(const UpdateStmt& u);
    QString withQuietGuards(const QString& where, const TableRef& target);
    // Fills the quiet pieces of an UPDATE or DELETE: `from` and `match` select
    // the target rows, `statement` ends with " WHERE " + `where` (or has none).
    void restrictable(Translation& out, const TableRef& target, const QString& from, const QString& match,
                      const QString& statement, const QString& where);
    const TableRef& updateTarget(const UpdateStmt& u, const FlatJoin& flat) const;
    const TableRef& deleteTarget(const DeleteStmt& d, const FlatJoin& flat) const;
    static QStringList sourceTables(const SelectStmt& s);

    // statements
    virtual void insert(const InsertStmt& i, Translation& out);
    virtual void update(const UpdateStmt& u, Translation& out);
    virtual void remove(const DeleteStmt& d, Translation& out);
    virtual void selectInto(const SelectStmt& s, Translation& out) = 0;
    virtual QString insertTarget(const InsertStmt& i);
    // The engine's id of a row of the table known as `reference`, as a value
    // to read and as the column to compare; empty when it has none.
    virtual QString rowIdValue(const QString&) const { return {}; }
    virtual QString rowIdColumn(const QString&) const { return {}; }

    const TranslateOptions& options_;

private:
    Out binary(const Expr& e);
    Out unary(const Expr& e);
    Out predicate(const Expr& e);
    Out functionCall(const Expr& e);
    int subqueries_ = 0;
};

}  // namespace dao::sql
