/*
 * Turns the parsed statement tree into PostgreSQL text by overriding the dialect hooks of Writer:
 * literals, operator ranks, functions, LIKE, Mod, power and the statements that touch another
 * database file. Each expression hook receives operands already written as Out values, which hold
 * text plus the precedence it was written at, and returns a new Out so that wrap can decide where
 * parentheses are needed. Some results call functions in the pg_temp schema, which the generated
 * SQL expects to find on the connection. An INSERT or SELECT ... INTO that involves another
 * database file does not become a plain server statement; it fills fields of Translation for the
 * caller to copy rows across.
 */
#include "PostgresWriter.h"

#include "DateLiteral.h"
#include "LikePattern.h"
#include "SqliteWriter.h"
#include "TranslateError.h"
#include "TreeWalk.h"

namespace dao::sql {

QString PostgresWriter::dateLiteral(const DateValue& d) const
{
    // Always a TIMESTAMP literal, with a space between the date and the time part.
    return QLatin1String("TIMESTAMP '") + isoDate(d, QLatin1Char(' '), true) + QLatin1Char('\'');
}

QString PostgresWriter::boolLiteral(bool value) const
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A larger number binds tighter. Equality and relational share rank 5, IS sits below them at 4,
// and LIKE-style predicates sit above them at 6.
int PostgresWriter::rank(Prec p) const
{
    switch (p) {
    case Prec::Or: return 1;
    case Prec::And: return 2;
    case Prec::Not: return 3;
    case Prec::Is: return 4;
    case Prec::Equality:
    case Prec::Relational: return 5;
    case Prec::Predicate: return 6;
    case Prec::Concat: return 7;
    case Prec::Additive: return 8;
    case Prec::Multiplicative: return 9;
    case Prec::Unary: return 10;
    case Prec::Atom: return 11;
    }
    // Only reached for a value outside the enum, which is then treated as an atom.
    return 11;
}

Out PostgresWriter::function(const FunctionInfo& f, const Expr&, const std::vector<Out>& args)
{
    // Builds each result from args alone; these helpers read args[0], so they are only used for
    // functions with at least one argument.
    auto cast = [&](const char* type) {
        return Out{QStringLiteral("CAST(%1 AS %2)").arg(args[0].text, QLatin1String(type)), Prec::Atom};
    };
    // Wraps the extraction in a cast so that Year, Month and Day give an integer rather than the
    // type EXTRACT yields.
    auto datePart = [&](const char* field) {
        return Out{QStringLiteral("CAST(EXTRACT(%1 FROM %2) AS integer)").arg(QLatin1String(field), args[0].text),
                   Prec::Atom};
    };
    switch (f.fn) {
    case Fn::Left: return call(QStringLiteral("left"), args);
    case Fn::Right: return call(QStringLiteral("right"), args);
    case Fn::Mid: return call(QStringLiteral("substr"), args);
    case Fn::Len: return call(QStringLiteral("length"), args);
    // Space(n) becomes repeat(' ', n), a blank repeated n times.
    case Fn::Space: return call(QStringLiteral("repeat"), {Out{QStringLiteral("' '")}, args[0]});
    case Fn::Trim: return call(QStringLiteral("trim"), args);
    case Fn::LTrim: return call(QStringLiteral("ltrim"), args);
    case Fn::RTrim: return call(QStringLiteral("rtrim"), args);
    // Folded first so that upper and lower apply the database collation's case rules to non-ASCII
    // letters as well as ASCII ones.
    case Fn::UCase: return call(QStringLiteral("upper"), {folded(args[0])});
    case Fn::LCase: return call(QStringLiteral("lower"), {folded(args[0])});
    case Fn::InStr: {
        // Found without regard to case, as the program's InStr does.
        std::vector<Out> lowered = args;
        // Lowers only the last two arguments, the text and what to find. With two arguments i
        // starts at 0, and with three it starts at 1, so a leading start position is never passed
        // to lower.
        for (size_t i = args.size() - 2; i < args.size(); ++i)
            lowered[i] = call(QStringLiteral("lower"), {folded(args[i])});
        return inStr(lowered);
    }
    case Fn::Nz:
        // With no second argument, Nz falls back to the empty string.
        return call(QStringLiteral("coalesce"), {args[0], args.size() > 1 ? args[1] : Out{QStringLiteral("''")}});
    // The argument is cast to text so that the session function always receives a single type.
    case Fn::Val: return call(QStringLiteral("pg_temp.voz_val"), {cast("text")});
    case Fn::CStr: return cast("text");
    case Fn::CDbl: return cast("double precision");
    case Fn::CLng:
    case Fn::CInt:
        // Through a double, which the server rounds half to even as the program does.
        return {QStringLiteral("CAST(CAST(%1 AS double precision) AS integer)").arg(args[0].text), Prec::Atom};
    case Fn::CDate: return cast("timestamp");
    case Fn::Chr: return call(QStringLiteral("chr"), args);
    case Fn::Asc: return call(QStringLiteral("ascii"), args);
    case Fn::Date: return {QStringLiteral("CURRENT_DATE"), Prec::Atom};
    case Fn::Now: return {QStringLiteral("LOCALTIMESTAMP"), Prec::Atom};
    case Fn::Year: return datePart("YEAR");
    case Fn::Month: return datePart("MONTH");
    case Fn::Day: return datePart("DAY");
    case Fn::Abs: return call(QStringLiteral("abs"), args);
    default:
        break;
    }
    // Every function without a case above ends here as an unsupported-function error.
    throwUnsupported(QStringLiteral("function %1 is not supported on PostgreSQL").arg(QLatin1String(f.name)));
}

Out PostgresWriter::inStr(const std::vector<Out>& args) const
{
    // Two arguments are the text and what to find, already in the order strpos takes them.
    if (args.size() == 2)
        return call(QStringLiteral("strpos"), args);
    const Out& start = args[0];
    // A literal start of 1 needs no offset arithmetic, so the plain strpos form is used.
    if (start.text == QLatin1String("1"))
        return call(QStringLiteral("strpos"), {args[1], args[2]});
    // strpos has no start: search the tail and count from the string's
    // beginning again, keeping 0 for "not found".
    const QString found = QStringLiteral("strpos(substr(%1, %2), %3)").arg(args[1].text, start.text, args[2].text);
    // The start is wrapped at additive rank because it is added into the offset sum.
    const QString offset = wrap(start, Prec::Additive, true);
    return {QStringLiteral("CASE WHEN %1 = 0 THEN 0 ELSE %1 + %2 - 1 END").arg(found, offset), Prec::Atom};
}

Out PostgresWriter::concat(const std::vector<Out>& operands)
{
    // concat() skips Nulls, as '&' does.
    return call(QStringLiteral("concat"), operands);
}

Out PostgresWriter::power(const Out& left, const Out& right)
{
    // Both sides are wrapped at unary rank, so anything weaker, such as a sum or a product, gets
    // parentheses. The result is ranked as multiplicative.
    return {wrap(left, Prec::Unary, true) + QLatin1String(" ^ ") + wrap(right, Prec::Unary, true), Prec::Multiplicative};
}

QString PostgresWriter::realCast(const QString& operand) const
{
    return QLatin1String("CAST(") + operand + QLatin1String(" AS double precision)");
}

Out PostgresWriter::folded(const Out& text) const
{
    // Text columns sort by code point (collation "C"), which knows the case of
    // ASCII letters only; the database's own collation knows the others.
    return {wrap(text, Prec::Unary, true) + QLatin1String(" COLLATE \"default\""), Prec::Unary};
}

Out PostgresWriter::modulo(const Out& left, const Out& right)
{
    // Both sides rounded half to even to whole numbers first, as the program's Mod does.
    auto whole = [](const Out& o) {
        // Example: 7.5 Mod 2 becomes 8 % 2 = 0, because 7.5 rounds half to even to 8.
        return QStringLiteral("CAST(CAST(%1 AS double precision) AS bigint)").arg(o.text);
    };
    return {whole(left) + QLatin1String(" % ") + whole(right), Prec::Multiplicative};
}

Out PostgresWriter::like(const Expr& e)
{
    // The subject is forced to text and folded, so the match follows the database collation for
    // letter case.
    const Out subject = folded(asText(*e.args[0], expr(*e.args[0])));
    // Parentheses around the pattern are stripped so that a bare string literal can still be
    // recognised.
    const Expr& pattern = unparenthesized(*e.args[1]);
    // The regular expression is matched case-insensitively with ~*; the flag selects the negated
    // !~* form.
    if (pattern.kind == ExprKind::String && likeNeedsRegex(pattern.text)) {
        // ILIKE has no digit or set wildcard; a case-insensitive regular
        // expression has both.
        return {wrap(subject, Prec::Concat, true) + (e.flag ? QLatin1String(" !~* ") : QLatin1String(" ~* "))
                    + stringLiteral(likeToRegex(pattern.text)),
                Prec::Concat};
    }
    // Any non-literal pattern, such as a column or a concatenation, is turned into a regular
    // expression at run time.
    if (pattern.kind != ExprKind::String) {
        // Computed per row: the session's function reads it as the program does.
        const Out regex = call(QStringLiteral("pg_temp.voz_like_regex"), {expr(*e.args[1])});
        return {wrap(subject, Prec::Concat, true) + (e.flag ? QLatin1String(" !~* ") : QLatin1String(" ~* ")) + regex.text,
                Prec::Concat};
    }
    // A plain literal pattern is converted once here and matched case-insensitively with ILIKE.
    return {wrap(subject, Prec::Predicate, true) + (e.flag ? QLatin1String(" NOT ILIKE ") : QLatin1String(" ILIKE "))
                + stringLiteral(likeToIlike(pattern.text)),
            Prec::Predicate};
}

void PostgresWriter::insert(const InsertStmt& i, Translation& out)
{
    if (i.select) {
        // Counts how many tables the SELECT reads from other files and from the server.
        const ExternalUse use = externalUse(*i.select);
        if (use.external > 0) {
            // Only one shape can be copied across: a SELECT reading a single other file, with no
            // server tables, into a table on the server.
            if (i.external || use.local > 0 || use.severalFiles)
                throwUnsupported(QStringLiteral("an INSERT that reads another database file can only copy from one "
                                                "file into a table of the server on PostgreSQL"));
            // The server cannot open the file: the database runs the SELECT
            // on the file and inserts the rows itself.
            out.externalSource = true;
            out.externalPath = use.path;
            out.targetTable = i.table.text;
            for (const Name& c : i.columns)
                out.targetColumns << c.text;
            out.sourceTables = sourceTables(*i.select);
            // The SELECT is written for SQLite with no attach list, so the file's tables come out
            // as plain local names for the run on the file itself. out.sql is not set on this
            // path.
            TranslateOptions local = options_;
            local.dialect = Dialect::SQLite;
            local.quiet = false;
            SqliteWriter onFile(local, nullptr);
            out.externalSelect = onFile.select(*i.select);
            return;
        }
    }
    // Every other INSERT is written by the base Writer.
    Writer::insert(i, out);
}

void PostgresWriter::selectInto(const SelectStmt& s, Translation& out)
{
    const SelectCore& c = s.cores.front();
    if (!c.intoExternal) {
        // A local target becomes CREATE TABLE ... AS followed by the query.
        out.sql = QLatin1String("CREATE TABLE ") + name(c.into) + QLatin1String(" AS ") + select(s);
        return;
    }
    // A file cannot be both the source and the target, so a SELECT that reads another file is
    // rejected when writing into one.
    if (externalUse(s).external > 0)
        throwUnsupported(QStringLiteral("copying from one database file into another is not supported on PostgreSQL"));
    // The database creates the table in the file from the rows of `sql`.
    out.externalTarget = true;
    out.externalPath = c.intoPath;
    // Only the SELECT goes in sql; the caller creates the table in the file at externalPath from
    // its rows.
    out.sql = select(s);
}

}  // namespace dao::sql
