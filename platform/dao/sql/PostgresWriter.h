/*
 * Declares the PostgreSQL overrides of Writer. Literal and function hooks are defined in the
 * source file, while the short hooks sit inline here: Null ordering, row ids, and text conversion
 * through session functions.
 */
#pragma once

#include "Writer.h"

namespace dao::sql {

// PostgreSQL reached through ODBC: lower-case names, native functions,
// ILIKE or a regular expression for LIKE, and a copy across for statements
// that read or write another database file.
class PostgresWriter : public Writer {
public:
    using Writer::Writer;

protected:
    Dialect dialect() const override { return Dialect::PostgreSQL; }
    QString dateLiteral(const DateValue& d) const override;
    QString boolLiteral(bool value) const override;
    int rank(Prec p) const override;

    Out function(const FunctionInfo& f, const Expr& call, const std::vector<Out>& args) override;
    Out concat(const std::vector<Out>& operands) override;
    Out like(const Expr& e) override;
    Out power(const Out& left, const Out& right) override;
    QString realCast(const QString& operand) const override;
    // Converts dates to text through a session function in pg_temp.
    Out dateText(const Out& value) override { return call(QStringLiteral("pg_temp.voz_datetext"), {value}); }
    Out numberText(const Out& value) override { return call(QStringLiteral("pg_temp.voz_numbertext"), {value}); }
    Out modulo(const Out& left, const Out& right) override;
    // Ascending order puts Nulls first and descending order puts them last, so Null sorts as the
    // lowest value in both directions.
    QString nullsOrder(bool descending) const override
    {
        return descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    }

    // Gives the row's ctid as text, which can be passed around as a plain value.
    QString rowIdValue(const QString& reference) const override
    {
        return QLatin1String("CAST(") + reference + QLatin1String(".ctid AS text)");
    }
    // Gives the raw ctid column, for use where the row is matched directly.
    QString rowIdColumn(const QString& reference) const override { return reference + QLatin1String(".ctid"); }
    void insert(const InsertStmt& i, Translation& out) override;
    void selectInto(const SelectStmt& s, Translation& out) override;

private:
    // Expects either (text, find) or (start, text, find).
    Out inStr(const std::vector<Out>& args) const;
    Out folded(const Out& text) const;
};

}  // namespace dao::sql
