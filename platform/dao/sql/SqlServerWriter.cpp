/*
 * Turns the parsed statement tree into SQL Server text by overriding the hooks of Writer. Literals
 * carry N only when needed, functions are mapped to T-SQL names and argument orders, and LIKE
 * patterns are converted piece by piece. TOP and INTO stay inside the SELECT, and LIMIT is
 * dropped. UPDATE and DELETE switch to the FROM form whenever a join or an alias is involved.
 */
#include "SqlServerWriter.h"

#include "DateLiteral.h"
#include "LikePattern.h"
#include "TranslateError.h"

namespace dao::sql {

QString SqlServerWriter::stringLiteral(const QString& s) const
{
    // Without N the server reads the literal in its code page and loses
    // characters outside it.
    bool ascii = true;
    // Example: 'abc' stays 'abc', while 'café' becomes N'café' because é is above 127.
    for (const QChar c : s)
        ascii = ascii && c.unicode() < 128;
    return (ascii ? QString() : QStringLiteral("N")) + Writer::stringLiteral(s);
}

QString SqlServerWriter::dateLiteral(const DateValue& d) const
{
    // Style 126 is the ISO 8601 format, with T between the date and the time.
    return QLatin1String("CONVERT(datetime, '") + isoDate(d, QLatin1Char('T'), true) + QLatin1String("', 126)");
}

QString SqlServerWriter::boolLiteral(bool value) const
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int SqlServerWriter::rank(Prec p) const
{
    // Concatenation shares the additive rank because text is joined with +. All comparisons and
    // predicates share rank 4.
    switch (p) {
    case Prec::Or: return 1;
    case Prec::And: return 2;
    case Prec::Not: return 3;
    case Prec::Is:
    case Prec::Predicate:
    case Prec::Equality:
    case Prec::Relational: return 4;
    case Prec::Concat:
    case Prec::Additive: return 5;
    case Prec::Multiplicative: return 6;
    case Prec::Unary: return 7;
    case Prec::Atom: return 8;
    }
    return 8;
}

Out SqlServerWriter::function(const FunctionInfo& f, const Expr&, const std::vector<Out>& args)
{
    auto cast = [&](const char* type) {
        return Out{QStringLiteral("CAST(%1 AS %2)").arg(args[0].text, QLatin1String(type)), Prec::Atom};
    };
    switch (f.fn) {
    case Fn::Left: return call(QStringLiteral("LEFT"), args);
    case Fn::Right: return call(QStringLiteral("RIGHT"), args);
    case Fn::Mid:
        // SUBSTRING needs a length; "the rest" is as long as a string can be.
        return call(QStringLiteral("SUBSTRING"),
                    {args[0], args[1], args.size() > 2 ? args[2] : Out{QStringLiteral("2147483647")}});
    case Fn::Len:
        // LEN ignores trailing blanks and the program counts them; DATALENGTH
        // counts bytes, which differ between varchar and nvarchar. A marker
        // character appended and taken off again counts them right for both.
        return {QStringLiteral("LEN(%1 + 'x') - 1").arg(wrap(args[0], Prec::Additive)), Prec::Additive};
    case Fn::Space: return call(QStringLiteral("SPACE"), args);
    case Fn::Trim: return {QStringLiteral("LTRIM(RTRIM(%1))").arg(args[0].text), Prec::Atom};
    case Fn::LTrim: return call(QStringLiteral("LTRIM"), args);
    case Fn::RTrim: return call(QStringLiteral("RTRIM"), args);
    case Fn::UCase: return call(QStringLiteral("UPPER"), args);
    case Fn::LCase: return call(QStringLiteral("LOWER"), args);
    case Fn::InStr:
        // CHARINDEX takes what to find first and the start last.
        if (args.size() == 2)
            return call(QStringLiteral("CHARINDEX"), {args[1], args[0]});
        // Example: InStr(2, s, 'x') becomes CHARINDEX('x', s, 2).
        return call(QStringLiteral("CHARINDEX"), {args[2], args[1], args[0]});
    case Fn::Nz:
        return call(QStringLiteral("COALESCE"), {args[0], args.size() > 1 ? args[1] : Out{QStringLiteral("''")}});
    case Fn::Val:
        // Val has no mapping on this server and always raises an error.
        throwUnsupported(QStringLiteral("function Val is not supported on SQL Server"));
    case Fn::CStr: return cast("nvarchar(max)");
    case Fn::CDbl: return cast("float");
    case Fn::CLng:
    // CLng and CInt both become int.
    case Fn::CInt: return cast("int");
    case Fn::CDate: return cast("datetime");
    case Fn::Chr: return call(QStringLiteral("NCHAR"), args);
    case Fn::Asc: return call(QStringLiteral("UNICODE"), args);
    case Fn::Date: return {QStringLiteral("CAST(GETDATE() AS date)"), Prec::Atom};
    case Fn::Now: return {QStringLiteral("GETDATE()"), Prec::Atom};
    case Fn::Year: return call(QStringLiteral("YEAR"), args);
    case Fn::Month: return call(QStringLiteral("MONTH"), args);
    case Fn::Day: return call(QStringLiteral("DAY"), args);
    case Fn::Abs: return call(QStringLiteral("ABS"), args);
    default:
        break;
    }
    throwUnsupported(QStringLiteral("function %1 is not supported on SQL Server").arg(QLatin1String(f.name)));
}

Out SqlServerWriter::concat(const std::vector<Out>& operands)
{
    return call(QStringLiteral("CONCAT"), operands);
}

Out SqlServerWriter::textPlus(const Out& left, const Out& right)
{
    // Joins text with + at additive rank, in line with the rank table above.
    return infix(left, QStringLiteral("+"), right, Prec::Additive);
}

Out SqlServerWriter::power(const Out& left, const Out& right)
{
    return call(QStringLiteral("POWER"), {left, right});
}

QString SqlServerWriter::realCast(const QString& operand) const
{
    return QLatin1String("CAST(") + operand + QLatin1String(" AS float)");
}

Out SqlServerWriter::likePattern(const Expr& pattern)
{
    // A pattern built with & is split into its pieces, so each literal piece can be converted now.
    std::vector<ExprPtr> pieces;
    const Expr& p = unparenthesized(pattern);
    if (p.kind == ExprKind::Binary && p.binary == BinaryOp::Concat)
        concatOperands(p, pieces);
    auto convert = [&](const Expr& piece) {
        const Expr& u = unparenthesized(piece);
        if (u.kind == ExprKind::String)
            return Out{stringLiteral(likeToSqlServer(u.text)), Prec::Atom};
        // Sets written in a computed pattern keep their meaning; the other
        // wildcards are mapped when the statement runs.
        QString t = expr(piece).text;
        // The order of these steps matters: % and _ are escaped into sets first, and only then do
        // * and ? become % and _. Otherwise the newly made % would be escaped too. Example: a
        // computed 'a*' ends up as 'a%'.
        static const char* const steps[][2] = {{"%", "[%]"}, {"_", "[_]"}, {"*", "%"}, {"?", "_"}, {"#", "[0-9]"}};
        for (const auto& step : steps)
            t = QStringLiteral("REPLACE(%1, %2, %3)")
                    .arg(t, stringLiteral(QLatin1String(step[0])), stringLiteral(QLatin1String(step[1])));
        return Out{t, Prec::Atom};
    };
    // A pattern that is not a concatenation is converted as a single piece.
    if (pieces.empty())
        return convert(pattern);
    std::vector<Out> converted;
    for (const ExprPtr& piece : pieces)
        converted.push_back(convert(*piece));
    // The converted pieces are joined again with CONCAT.
    return concat(converted);
}

Out SqlServerWriter::like(const Expr& e)
{
    // The subject is written as it is, with no folding, so case sensitivity follows the column's
    // collation.
    return {wrap(expr(*e.args[0]), Prec::Predicate, true) + (e.flag ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE "))
                + wrap(likePattern(*e.args[1]), Prec::Predicate, true),
            Prec::Predicate};
}

QString SqlServerWriter::topClause(const SelectCore& c) const
{
    if (c.top.isEmpty())
        return {};
    // Example: top "10" with topPercent gives "TOP 10 PERCENT ". The trailing blank separates it
    // from the select list.
    return QLatin1String("TOP ") + c.top + (c.topPercent ? QLatin1String(" PERCENT ") : QLatin1String(" "));
}

QString SqlServerWriter::intoClause(const SelectCore& c)
{
    if (c.into.isEmpty())
        return {};
    return QLatin1String(" INTO ") + name(c.into);
}

QString SqlServerWriter::limitClause(const SelectStmt&) const
{
    // Always empty, because row limits are written through TOP instead.
    return {};
}

void SqlServerWriter::selectInto(const SelectStmt& s, Translation& out)
{
    const SelectCore& c = s.cores.front();
    if (c.intoExternal)
        throwUnsupported(QStringLiteral("SELECT ... INTO a table of another database file is not supported on SQL Server"));
    // The INTO part comes out through intoClause as part of select(s).
    out.sql = select(s);
}

void SqlServerWriter::update(const UpdateStmt& u, Translation& out)
{
    FlatJoin flat;
    flattenJoins(*u.table, flat);
    const TableRef& target = updateTarget(u, flat);
    out.targetTable = target.name.text;
    // An alias or a join needs the FROM form, naming the target as FROM does.
    const bool plain = flat.leaves.size() == 1 && target.alias.isEmpty();
    QString s = QLatin1String("UPDATE ") + (plain ? tableRef(target) : name(target.reference()))
                + QLatin1String(" SET ") + assignments(u);
    if (!plain)
        s += QLatin1String(" FROM ") + tableRef(*u.table);
    if (u.where)
        s += QLatin1String(" WHERE ") + text(u.where);
    out.sql = s;
}

void SqlServerWriter::remove(const DeleteStmt& d, Translation& out)
{
    FlatJoin flat;
    flattenJoins(*d.from, flat);
    const TableRef& target = deleteTarget(d, flat);
    out.targetTable = target.name.text;
    const bool plain = flat.leaves.size() == 1 && target.alias.isEmpty();
    // The WHERE text goes through withQuietGuards with the target, and the clause is only written
    // if the result is not empty.
    const QString where = withQuietGuards(d.where ? text(d.where) : QString(), target);
    // Example: DELETE a FROM t AS a JOIN u ... for an aliased or joined target, and DELETE FROM t
    // for a plain one.
    out.sql = plain ? QLatin1String("DELETE FROM ") + tableRef(target)
                    : QLatin1String("DELETE ") + name(target.reference()) + QLatin1String(" FROM ") + tableRef(*d.from);
    if (!where.isEmpty())
        out.sql += QLatin1String(" WHERE ") + where;
}

}  // namespace dao::sql
