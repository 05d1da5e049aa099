/*
 * Declares the SQL Server overrides of Writer. They cover literals, ranks and functions, LIKE
 * pattern conversion, the TOP, INTO and LIMIT clause hooks, and the UPDATE, DELETE and SELECT ...
 * INTO statements.
 */
#pragma once

#include "Writer.h"

namespace dao::sql {

// SQL Server: keeps TOP and SELECT ... INTO, joins in UPDATE and DELETE
// through FROM; no access to other database files.
class SqlServerWriter : public Writer {
public:
    using Writer::Writer;

protected:
    Dialect dialect() const override { return Dialect::SqlServer; }
    QString stringLiteral(const QString& s) const override;
    QString dateLiteral(const DateValue& d) const override;
    QString boolLiteral(bool value) const override;
    int rank(Prec p) const override;

    Out function(const FunctionInfo& f, const Expr& call, const std::vector<Out>& args) override;
    Out concat(const std::vector<Out>& operands) override;
    Out textPlus(const Out& left, const Out& right) override;
    Out like(const Expr& e) override;
    Out power(const Out& left, const Out& right) override;
    QString realCast(const QString& operand) const override;

    QString topClause(const SelectCore& c) const override;
    QString intoClause(const SelectCore& c) override;
    // Returns nothing, because TOP in the select list carries the limit.
    QString limitClause(const SelectStmt& s) const override;
    void update(const UpdateStmt& u, Translation& out) override;
    void remove(const DeleteStmt& d, Translation& out) override;
    void selectInto(const SelectStmt& s, Translation& out) override;

private:
    // Splits a pattern written with & into pieces and converts each piece to SQL Server wildcards.
    Out likePattern(const Expr& pattern);
};

}  // namespace dao::sql
