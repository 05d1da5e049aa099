/*
 * Writes expressions for any dialect. Each Expr becomes an Out holding its text and how tightly it
 * binds, and wrap compares the dialect's ranks of a piece and its context to decide on
 * parentheses. typeOf guesses a value's type from literals, operators and the function table. For
 * columns it asks options_.columnType, looking through the stack of tables that Scope objects push
 * while a statement part is written. That guess decides whether '+' joins text and whether a
 * number or date is turned into the program's text form; dialects supply literals, ranks,
 * functions and the other virtual pieces.
 */
#include "Writer.h"

#include "Identifiers.h"
#include "TranslateError.h"

namespace dao::sql {

QString Writer::dialectName() const
{
    switch (dialect()) {
    case Dialect::SQLite:
        return QStringLiteral("SQLite");
    case Dialect::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    case Dialect::SqlServer:
        return QStringLiteral("SQL Server");
    }
    return {};
}

// Quoting is left to writeIdentifier for this dialect, which is told whether the name was
// bracketed in the source.
QString Writer::name(const Name& n) const
{
    return writeIdentifier(dialect(), n.text, n.bracketed);
}

// Each single quote is doubled, so O'Brien becomes 'O''Brien'.
QString Writer::stringLiteral(const QString& s) const
{
    QString inner = s;
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Ranks come from the dialect, not from the order of Prec. For example, an OR piece in an AND
// context ranks lower and is written (a OR b). With strict set, a piece of equal rank is wrapped
// as well.
QString Writer::wrap(const Out& o, Prec context, bool strict) const
{
    const int mine = rank(o.prec);
    const int outer = rank(context);
    if (mine < outer || (strict && mine == outer))
        return QLatin1Char('(') + o.text + QLatin1Char(')');
    return o.text;
}

// Example: a - b as the left operand of '-' stays bare, giving a - b - c, while b - c on the right
// is written a - (b - c), so the source's grouping survives.
Out Writer::infix(const Out& left, const QString& op, const Out& right, Prec p) const
{
    // Left-associative: an equal neighbour needs parentheses only on the right.
    return {wrap(left, p) + QLatin1Char(' ') + op + QLatin1Char(' ') + wrap(right, p, true), p};
}

Out Writer::comparison(const Out& left, const QString& op, const Out& right, Prec p) const
{
    // Comparisons do not chain on PostgreSQL, so a neighbour of the same
    // rank is always parenthesized.
    return {wrap(left, p, true) + QLatin1Char(' ') + op + QLatin1Char(' ') + wrap(right, p, true), p};
}

// An empty list gives an empty string, so a call without arguments reads fn().
QString Writer::joined(const std::vector<Out>& args) const
{
    QStringList texts;
    for (const Out& a : args)
        texts << a.text;
    return texts.join(QLatin1String(", "));
}

Out Writer::call(const QString& fn, const std::vector<Out>& args) const
{
    return {fn + QLatin1Char('(') + joined(args) + QLatin1Char(')'), Prec::Atom};
}

// Follows args[0] of each Paren, so every Paren node must have an operand.
const Expr& Writer::unparenthesized(const Expr& e)
{
    const Expr* p = &e;
    while (p->kind == ExprKind::Paren)
        p = p->args[0].get();
    return *p;
}

// Looks only at literals, operators and the function table, never at column types. 'a' + 1 and (x
// + 'b') count as text, and so does any call whose function is marked returnsText.
bool Writer::isText(const Expr& e) const
{
    const Expr& u = unparenthesized(e);
    switch (u.kind) {
    case ExprKind::String:
        return true;
    case ExprKind::Binary:
        if (u.binary == BinaryOp::Concat)
            return true;
        return u.binary == BinaryOp::Add && (isText(*u.args[0]) || isText(*u.args[1]));
    case ExprKind::Call: {
        const FunctionInfo* f = findFunction(u.text);
        return f && f->returnsText;
    }
    default:
        return false;
    }
}

// Only named tables enter the scope, so a subquery in FROM adds no columns to look up. The
// destructor pops what this pushed, so scopes nest with the lifetimes of Scope objects.
Writer::Scope::Scope(Writer& w, const std::vector<const TableRef*>& leaves) : w_(w)
{
    std::vector<ScopeTable> tables;
    for (const TableRef* t : leaves)
        if (t->kind == TableRef::Kind::Table)
            tables.push_back({t->reference(), t->name.text});
    w_.scopes_.push_back(std::move(tables));
}

// An empty result means the type is unknown. Any number literal counts as Double, even one without
// a fraction.
std::optional<FieldType> Writer::typeOf(const Expr& e) const
{
    const Expr& u = unparenthesized(e);
    switch (u.kind) {
    case ExprKind::String:
        return FieldType::Text;
    case ExprKind::Date:
        return FieldType::Date;
    case ExprKind::Number:
        return FieldType::Double;
    case ExprKind::Binary:
        switch (u.binary) {
        case BinaryOp::Concat:
            return FieldType::Text;
        case BinaryOp::Add:
            if (isText(u))
                return FieldType::Text;
            [[fallthrough]];
        // For each of these operators the result is Text only when both operands type as Text; a
        // single unknown side is enough for Double.
        case BinaryOp::Sub: case BinaryOp::Mul: case BinaryOp::Div: case BinaryOp::Mod: case BinaryOp::Pow:
            // Text on both sides of '+' joins them; otherwise a number.
            return typeOf(*u.args[0]) == FieldType::Text && typeOf(*u.args[1]) == FieldType::Text
                       ? std::optional<FieldType>(FieldType::Text)
                       : std::optional<FieldType>(FieldType::Double);
        default:
            return std::nullopt;
        }
    case ExprKind::Call: {
        const FunctionInfo* f = findFunction(u.text);
        if (!f)
            return std::nullopt;
        if (f->fn == Fn::Date || f->fn == Fn::Now || f->fn == Fn::CDate)
            return FieldType::Date;
        // Nz takes its first argument's type. When that is unknown and a second argument exists,
        // the second decides, so Nz(x, 0) with x unknown is Double.
        if (f->fn == Fn::Nz) {
            const auto t = typeOf(*u.args[0]);
            return t || u.args.size() == 1 ? t : typeOf(*u.args[1]);
        }
        // The condition in args[0] plays no part. The two branches must agree, or the type is
        // unknown.
        if (f->fn == Fn::IIf) {
            const auto t = typeOf(*u.args[1]);
            return t == typeOf(*u.args[2]) ? t : std::nullopt;
        }
        if (f->returnsText)
            return FieldType::Text;
        switch (f->fn) {
        case Fn::Len: case Fn::InStr: case Fn::Val: case Fn::CDbl: case Fn::CLng: case Fn::CInt: case Fn::Abs:
        case Fn::Asc: case Fn::Year: case Fn::Month: case Fn::Day: case Fn::Count: case Fn::Sum: case Fn::Avg:
            return FieldType::Double;
        default:
            return std::nullopt;
        }
    }
    case ExprKind::Column: {
        if (!options_.columnType)
            return std::nullopt;
        // Innermost scope first; an unqualified name is the first table's that has it.
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            for (const ScopeTable& t : *scope) {
                if (!u.qualifier.isEmpty() && !t.reference.sameAs(u.qualifier))
                    continue;
                if (const auto type = options_.columnType(t.table, u.name.text))
                    return type;
                if (!u.qualifier.isEmpty())
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Operands come out left to right as the original pointers, parentheses kept, so (a & b) & c
// yields a, b and c.
void Writer::concatOperands(const Expr& e, std::vector<ExprPtr>& operands)
{
    for (const ExprPtr& a : e.args) {
        const Expr& u = unparenthesized(*a);
        if (u.kind == ExprKind::Binary && u.binary == BinaryOp::Concat)
            concatOperands(u, operands);
        else
            operands.push_back(a);
    }
}

// Each kind maps to its text and binding. Paren keeps its own parentheses and so binds as an atom,
// a parameter becomes a positional ?, and a number keeps its source text.
Out Writer::expr(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::String:
        return {stringLiteral(e.text), Prec::Atom};
    case ExprKind::Number:
        return {e.text, Prec::Atom};
    case ExprKind::Date:
        return {dateLiteral(e.date), Prec::Atom};
    case ExprKind::Bool:
        return {boolLiteral(e.flag), Prec::Atom};
    case ExprKind::Null:
        return {QStringLiteral("NULL"), Prec::Atom};
    case ExprKind::Param:
        return {QStringLiteral("?"), Prec::Atom};
    case ExprKind::Column:
        if (e.qualifier.isEmpty())
            return {name(e.name), Prec::Atom};
        return {name(e.qualifier) + QLatin1Char('.') + name(e.name), Prec::Atom};
    case ExprKind::Star:
        // Only a whole select item or Count(*) is a star; those are written
        // where they stand.
        throwSyntax(e.pos, QStringLiteral("'*' is only allowed as a whole column of a SELECT or in Count(*)"));
    case ExprKind::Paren:
        return {QLatin1Char('(') + text(e.args[0]) + QLatin1Char(')'), Prec::Atom};
    case ExprKind::Subquery:
        return {QLatin1Char('(') + select(*e.select) + QLatin1Char(')'), Prec::Atom};
    case ExprKind::Exists:
        return {QLatin1String("EXISTS (") + select(*e.select) + QLatin1Char(')'), Prec::Atom};
    case ExprKind::Unary:
        return unary(e);
    case ExprKind::Binary:
        return binary(e);
    case ExprKind::Call:
        return functionCall(e);
    case ExprKind::Like:
        return like(e);
    case ExprKind::IsNull:
    case ExprKind::Between:
    case ExprKind::InList:
    case ExprKind::InSelect:
        return predicate(e);
    }
    throwSyntax(e.pos, QStringLiteral("unexpected expression"));
}

// A star is written here rather than by expr, either bare or as qualifier.*.
QString Writer::selectItem(const Expr& e)
{
    if (e.kind != ExprKind::Star)
        return expr(e).text;
    if (e.qualifier.isEmpty())
        return QStringLiteral("*");
    return name(e.qualifier) + QLatin1String(".*");
}

// NOT is not strict, so NOT NOT x is written without parentheses.
Out Writer::unary(const Expr& e)
{
    const Out operand = expr(*e.args[0]);
    switch (e.unary) {
    case UnaryOp::Not:
        return {QLatin1String("NOT ") + wrap(operand, Prec::Not), Prec::Not};
    case UnaryOp::Minus:
        // Strict, so that two signs never meet and read as a comment.
        return {QLatin1Char('-') + wrap(operand, Prec::Unary, true), Prec::Unary};
    case UnaryOp::Plus:
        return {QLatin1Char('+') + wrap(operand, Prec::Unary, true), Prec::Unary};
    }
    return operand;
}

Out Writer::binary(const Expr& e)
{
    // Both operands are read from args[0] and args[1], so every binary node must carry two.
    const Expr& a = *e.args[0];
    const Expr& b = *e.args[1];
    switch (e.binary) {
    case BinaryOp::Concat: {
        std::vector<ExprPtr> operands;
        concatOperands(e, operands);
        std::vector<Out> written;
        for (const ExprPtr& o : operands)
            written.push_back(asText(*o, expr(*o)));
        return concat(written);
    }
    case BinaryOp::Add: {
        // Two texts are joined, as are a text literal and anything.
        auto text = [this](const Expr& x) {
            const auto t = typeOf(x);
            return t == FieldType::Text || t == FieldType::Memo;
        };
        // Example: 'n=' + 5 joins as text, and so do two columns typed Text or Memo. A Text column
        // plus a column of unknown type is added as numbers.
        if (isText(a) || isText(b) || (text(a) && text(b)))
            return textPlus(expr(a), expr(b));
        return infix(expr(a), QStringLiteral("+"), expr(b), Prec::Additive);
    }
    case BinaryOp::Sub:
        return infix(expr(a), QStringLiteral("-"), expr(b), Prec::Additive);
    case BinaryOp::Mul:
        return infix(expr(a), QStringLiteral("*"), expr(b), Prec::Multiplicative);
    case BinaryOp::Div: {
        // '/' never truncates in the program's dialect; the engines truncate
        // when both sides are integers, so one side is made a real number.
        auto fractional = [](const Expr& x) {
            const Expr& u = unparenthesized(x);
            return u.kind == ExprKind::Number
                   && (u.text.contains(QLatin1Char('.')) || u.text.contains(QLatin1Char('e'), Qt::CaseInsensitive));
        };
        Out left = expr(a);
        // Example: 7 / 2 has no fractional side, so 7 goes through realCast, while 7.0 / 2 and 7 /
        // 2e0 are written as they stand. Columns never count as fractional, so a / b is cast too.
        if (!fractional(a) && !fractional(b))
            left = {realCast(left.text), Prec::Atom};
        return infix(left, QStringLiteral("/"), expr(b), Prec::Multiplicative);
    }
    case BinaryOp::Mod:
        return modulo(expr(a), expr(b));
    case BinaryOp::IntDiv:
        // binary is private and not virtual, so a dialect cannot supply a form for this operator.
        throwUnsupported(QStringLiteral("integer division (\\) is not supported on %1").arg(dialectName()));
    case BinaryOp::Pow:
        return power(expr(a), expr(b));
    case BinaryOp::Eq:
        return comparison(expr(a), QStringLiteral("="), expr(b), Prec::Equality);
    case BinaryOp::Ne:
        return comparison(expr(a), QStringLiteral("<>"), expr(b), Prec::Equality);
    case BinaryOp::Lt:
        return comparison(expr(a), QStringLiteral("<"), expr(b), Prec::Relational);
    case BinaryOp::Le:
        return comparison(expr(a), QStringLiteral("<="), expr(b), Prec::Relational);
    case BinaryOp::Gt:
        return comparison(expr(a), QStringLiteral(">"), expr(b), Prec::Relational);
    case BinaryOp::Ge:
        return comparison(expr(a), QStringLiteral(">="), expr(b), Prec::Relational);
    case BinaryOp::And:
        return infix(expr(a), QStringLiteral("AND"), expr(b), Prec::And);
    case BinaryOp::Or:
        return infix(expr(a), QStringLiteral("OR"), expr(b), Prec::Or);
    }
    throwSyntax(e.pos, QStringLiteral("unexpected operator"));
}

Out Writer::predicate(const Expr& e)
{
    // flag selects the NOT form. The tested value is wrapped strictly, at IS rank for IS NULL and
    // at predicate rank for the others.
    const QString no = e.flag ? QStringLiteral("NOT ") : QString();
    const QString operand = wrap(expr(*e.args[0]), e.kind == ExprKind::IsNull ? Prec::Is : Prec::Predicate, true);
    switch (e.kind) {
    case ExprKind::IsNull:
        return {operand + QLatin1String(" IS ") + no + QLatin1String("NULL"), Prec::Is};
    case ExprKind::Between:
        return {operand + QLatin1Char(' ') + no + QLatin1String("BETWEEN ")
                    + wrap(expr(*e.args[1]), Prec::Predicate, true) + QLatin1String(" AND ")
                    + wrap(expr(*e.args[2]), Prec::Predicate, true),
                Prec::Predicate};
    case ExprKind::InList: {
        std::vector<Out> items;
        // args[0] is the tested value and the list items start at index 1, so x NOT IN (1, 2)
        // holds three args.
        for (size_t i = 1; i < e.args.size(); ++i)
            items.push_back(expr(*e.args[i]));
        return {operand + QLatin1Char(' ') + no + QLatin1String("IN (") + joined(items) + QLatin1Char(')'),
                Prec::Predicate};
    }
    case ExprKind::InSelect:
        return {operand + QLatin1Char(' ') + no + QLatin1String("IN (") + select(*e.select) + QLatin1Char(')'),
                Prec::Predicate};
    default:
        throwSyntax(e.pos, QStringLiteral("unexpected predicate"));
    }
}

Out Writer::like(const Expr& e)
{
    // A date or a number is matched as the program shows it in text.
    return {wrap(asText(*e.args[0], expr(*e.args[0])), Prec::Predicate, true) + (e.flag ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE "))
                + wrap(expr(*e.args[1]), Prec::Predicate, true),
            Prec::Predicate};
}

// The base writer joins with || at Concat rank, and dialects may replace it.
Out Writer::textPlus(const Out& left, const Out& right)
{
    return infix(left, QStringLiteral("||"), right, Prec::Concat);
}

// Dates go through dateText and numeric types through numberText. Text and unknown types are
// returned as written.
Out Writer::asText(const Expr& e, const Out& written)
{
    const auto t = typeOf(e);
    if (t == FieldType::Date)
        return dateText(written);
    if (t && isNumeric(*t) && unparenthesized(e).kind != ExprKind::Param)
        return numberText(written);
    return written;
}

Out Writer::modulo(const Out& left, const Out& right)
{
    return infix(left, QStringLiteral("%"), right, Prec::Multiplicative);
}

// The base writer refuses ^; this is a virtual hook that a dialect may override.
Out Writer::power(const Out&, const Out&)
{
    throwUnsupported(QStringLiteral("the ^ operator is not supported on %1").arg(dialectName()));
}

Out Writer::functionCall(const Expr& e)
{
    // The function name, the argument count and the places where '*' may stand are all checked
    // before any argument is written.
    const FunctionInfo* f = findFunction(e.text);
    if (!f)
        throwUnsupported(QStringLiteral("function %1 is not supported on %2").arg(e.text, dialectName()));
    const int n = int(e.args.size());
    if (n < f->minArgs || n > f->maxArgs)
        throwSyntax(e.pos, QStringLiteral("wrong number of arguments to %1").arg(e.text));
    for (const ExprPtr& a : e.args) {
        if (a->kind == ExprKind::Star && !(f->fn == Fn::Count && a->qualifier.isEmpty()))
            throwSyntax(a->pos, QStringLiteral("'*' is only allowed in Count(*)"));
    }
    if (f->fn == Fn::InStr && n == 4)
        throwUnsupported(QStringLiteral("InStr with a comparison mode is not supported on %1").arg(dialectName()));

    std::vector<Out> args;
    for (const ExprPtr& a : e.args)
        args.push_back(a->kind == ExprKind::Star ? Out{QStringLiteral("*")} : expr(*a));
    // Aggregates are written under the name as it appears in the source, and their arguments skip
    // the text conversions below.
    if (f->aggregate)
        return call(e.text, args);
    // Text functions take numbers and dates as the program shows them.
    switch (f->fn) {
    case Fn::Left: case Fn::Right: case Fn::Mid: case Fn::Trim: case Fn::LTrim: case Fn::RTrim:
    case Fn::UCase: case Fn::LCase: case Fn::Len:
        args[0] = asText(*e.args[0], args[0]);
        break;
    case Fn::InStr:
        // Only the last two arguments are converted. In InStr(s, t) both are, while in InStr(5, s,
        // t) the start position 5 stays a number.
        for (int i = n - 2; i < n; ++i)
            args[size_t(i)] = asText(*e.args[size_t(i)], args[size_t(i)]);
        break;
    default:
        break;
    }
    // When the conversion changed the text, the converted form stands for the whole CStr call.
    // Otherwise CStr goes on to the dialect's function writer.
    if (f->fn == Fn::CStr) {
        const Out text = asText(*e.args[0], args[0]);
        if (text.text != args[0].text)
            return text;
    }
    if (f->fn == Fn::Nz && n == 1) {
        // Nothing in place of a number is 0; in place of a text, "".
        const auto t = typeOf(*e.args[0]);
        // The added "0" makes args one longer than e.args, and the dialect's function writer
        // receives it as a second argument.
        if (t && (isNumeric(*t) || *t == FieldType::Boolean))
            args.push_back(Out{QStringLiteral("0")});
    }
    switch (f->fn) {
    case Fn::IsNull:
        // Written as a parenthesized IS NULL so that the result binds as an atom.
        return {QLatin1Char('(') + wrap(args[0], Prec::Is, true) + QLatin1String(" IS NULL)"), Prec::Atom};
    case Fn::IIf:
        return {QStringLiteral("CASE WHEN %1 THEN %2 ELSE %3 END").arg(args[0].text, args[1].text, args[2].text),
                Prec::Atom};
    default:
        return function(*f, e, args);
    }
}

}  // namespace dao::sql
