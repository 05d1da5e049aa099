/*
 * Parses expressions for the statement parser, one method per precedence level. Each level calls
 * the next tighter level for its operands and loops to build left-associative chains. Every level
 * returns an ExprPtr built by makeExpr, makeBinary or the local makeUnary and makeNode helpers.
 * pos is set to the operator's or the first token's position. parseExpr is re-entered for
 * parentheses, call arguments, IN lists and subqueries, and DepthGuard is taken there and at the
 * other recursive entries to bound nesting. Subqueries go back to parseSelect with INTO
 * disallowed.
 */
#include "Parser.h"

#include "TranslateError.h"

namespace dao::sql {

namespace {

// Builds a one-operand node whose operand is args[0].
ExprPtr makeUnary(UnaryOp op, ExprPtr operand, int pos)
{
    Expr e;
    e.kind = ExprKind::Unary;
    e.unary = op;
    e.pos = pos;
    e.args = {std::move(operand)};
    return makeExpr(std::move(e));
}

// flag carries NOT for the negatable forms: IS NOT NULL, NOT LIKE, NOT BETWEEN and NOT IN.
ExprPtr makeNode(ExprKind kind, int pos, std::vector<ExprPtr> args, bool negated = false)
{
    Expr e;
    e.kind = kind;
    e.pos = pos;
    e.flag = negated;
    e.args = std::move(args);
    return makeExpr(std::move(e));
}

// Matches the whole symbol text, so "<=" must arrive as one token to be read as Le rather than Lt.
bool comparisonOp(const Token& t, BinaryOp& op)
{
    if (t.kind != TokenKind::Symbol)
        return false;
    static const std::pair<const char*, BinaryOp> ops[] = {
        {"=", BinaryOp::Eq}, {"<>", BinaryOp::Ne}, {"<", BinaryOp::Lt},
        {"<=", BinaryOp::Le}, {">", BinaryOp::Gt}, {">=", BinaryOp::Ge},
    };
    for (const auto& [text, o] : ops) {
        if (t.text == QLatin1String(text)) {
            op = o;
            return true;
        }
    }
    return false;
}

}  // namespace

ExprPtr Parser::parseExpr()
{
    // Taken on every parseExpr call, so each nested expression counts toward the depth bound.
    DepthGuard guard(*this);
    ExprPtr left = parseAnd();
    // OR is the loosest operator and is left-associative: "a OR b OR c" is Or(Or(a, b), c).
    while (peek().isWord("OR")) {
        const int pos = next().pos;
        left = makeBinary(BinaryOp::Or, left, parseAnd(), pos);
    }
    return left;
}

ExprPtr Parser::parseAnd()
{
    ExprPtr left = parseNot();
    while (peek().isWord("AND")) {
        const int pos = next().pos;
        left = makeBinary(BinaryOp::And, left, parseNot(), pos);
    }
    return left;
}

ExprPtr Parser::parseNot()
{
    if (!peek().isWord("NOT"))
        return parseComparison();
    DepthGuard guard(*this);
    const int pos = next().pos;
    // Recursion handles stacked NOT, so "NOT NOT x" gives two Unary nodes. NOT binds looser than
    // comparisons, so "NOT a = b" negates the comparison.
    return makeUnary(UnaryOp::Not, parseNot(), pos);
}

ExprPtr Parser::parseComparison()
{
    ExprPtr left = parseConcat();
    // Comparisons chain left to right: "a = b = c" is Eq(Eq(a, b), c).
    while (true) {
        const Token& t = peek();
        BinaryOp op;
        if (comparisonOp(t, op)) {
            next();
            // t refers into t_, which parsing never modifies, so it stays valid after next().
            left = makeBinary(op, left, parseConcat(), t.pos);
            continue;
        }
        if (t.isWord("IS")) {
            next();
            const bool negated = acceptWord("NOT");
            expectWord("NULL");
            left = makeNode(ExprKind::IsNull, t.pos, {left}, negated);
            continue;
        }
        // NOT is consumed only before LIKE, IN or BETWEEN. Any other NOT ends the comparison and
        // is left for the caller.
        const bool negated = t.isWord("NOT")
                             && (peek(1).isWord("LIKE") || peek(1).isWord("IN") || peek(1).isWord("BETWEEN"));
        if (negated)
            next();
        if (acceptWord("LIKE")) {
            // When negated, t is still the NOT token, so the node takes the position of NOT.
            left = makeNode(ExprKind::Like, t.pos, {left, parseConcat()}, negated);
        } else if (acceptWord("BETWEEN")) {
            // Both bounds are parsed at the concatenation level so that the AND between them
            // belongs to BETWEEN: "x BETWEEN 1 AND 5 AND y" is And(Between(x, 1, 5), y).
            ExprPtr low = parseConcat();
            expectWord("AND");
            left = makeNode(ExprKind::Between, t.pos, {left, low, parseConcat()}, negated);
        } else if (acceptWord("IN")) {
            left = parseInTail(left, negated, t.pos);
        } else {
            return left;
        }
    }
}

// args[0] is the operand in both forms. The list form appends each value after it, so "x IN (1,
// 2)" has three args.
ExprPtr Parser::parseInTail(ExprPtr operand, bool negated, int pos)
{
    DepthGuard guard(*this);
    expectSymbol("(");
    if (peek().isWord("SELECT")) {
        Expr e;
        e.kind = ExprKind::InSelect;
        e.pos = pos;
        e.flag = negated;
        e.args = {std::move(operand)};
        e.select = parseSelect(false);
        expectSymbol(")");
        return makeExpr(std::move(e));
    }
    std::vector<ExprPtr> args{std::move(operand)};
    do {
        args.push_back(parseExpr());
    } while (acceptSymbol(","));
    expectSymbol(")");
    return makeNode(ExprKind::InList, pos, std::move(args), negated);
}

ExprPtr Parser::parseConcat()
{
    ExprPtr left = parseAdditive();
    // & binds looser than + and -, so "a & b + c" concatenates a with the sum.
    while (peek().isSymbol("&")) {
        const int pos = next().pos;
        left = makeBinary(BinaryOp::Concat, left, parseAdditive(), pos);
    }
    return left;
}

ExprPtr Parser::parseAdditive()
{
    ExprPtr left = parseMod();
    while (peek().isSymbol("+") || peek().isSymbol("-")) {
        const Token& t = next();
        const BinaryOp op = t.text == QLatin1String("+") ? BinaryOp::Add : BinaryOp::Sub;
        left = makeBinary(op, left, parseMod(), t.pos);
    }
    return left;
}

ExprPtr Parser::parseMod()
{
    ExprPtr left = parseIntDiv();
    while (peek().isWord("MOD")) {
        const int pos = next().pos;
        left = makeBinary(BinaryOp::Mod, left, parseIntDiv(), pos);
    }
    return left;
}

ExprPtr Parser::parseIntDiv()
{
    ExprPtr left = parseMultiplicative();
    while (peek().isSymbol("\\")) {
        const int pos = next().pos;
        left = makeBinary(BinaryOp::IntDiv, left, parseMultiplicative(), pos);
    }
    return left;
}

ExprPtr Parser::parseMultiplicative()
{
    ExprPtr left = parseUnary();
    while (peek().isSymbol("*") || peek().isSymbol("/")) {
        const Token& t = next();
        const BinaryOp op = t.text == QLatin1String("*") ? BinaryOp::Mul : BinaryOp::Div;
        left = makeBinary(op, left, parseUnary(), t.pos);
    }
    return left;
}

ExprPtr Parser::parseUnary()
{
    // Signs bind looser than ^, so "-2 ^ 2" is Minus(Pow(2, 2)).
    if (!peek().isSymbol("-") && !peek().isSymbol("+"))
        return parsePower();
    DepthGuard guard(*this);
    const Token& t = next();
    const UnaryOp op = t.text == QLatin1String("-") ? UnaryOp::Minus : UnaryOp::Plus;
    return makeUnary(op, parseUnary(), t.pos);
}

ExprPtr Parser::parsePower()
{
    ExprPtr left = parsePrimary();
    while (peek().isSymbol("^")) {
        const int pos = next().pos;
        // The right operand goes through parseUnary, which allows "2 ^ -1" and makes ^
        // right-associative. For "2 ^ 3 ^ 2" the inner parsePower takes "3 ^ 2" first, giving
        // Pow(2, Pow(3, 2)).
        left = makeBinary(BinaryOp::Pow, left, parseUnary(), pos);
    }
    return left;
}

ExprPtr Parser::parsePrimary()
{
    const Token& t = peek();
    Expr e;
    e.pos = t.pos;
    switch (t.kind) {
    case TokenKind::String:
        e.kind = ExprKind::String;
        // A string node keeps the token's value, while a number keeps its text as written.
        e.text = next().value;
        return makeExpr(std::move(e));
    case TokenKind::Number:
        e.kind = ExprKind::Number;
        e.text = next().text;
        return makeExpr(std::move(e));
    case TokenKind::Date:
        e.kind = ExprKind::Date;
        e.date = next().date;
        return makeExpr(std::move(e));
    case TokenKind::Param:
        next();
        e.kind = ExprKind::Param;
        return makeExpr(std::move(e));
    case TokenKind::QuotedName:
        return parseNameOrCall();
    case TokenKind::Word:
        if (acceptWord("NULL")) {
            e.kind = ExprKind::Null;
            return makeExpr(std::move(e));
        }
        if (t.isWord("TRUE") || t.isWord("FALSE")) {
            e.kind = ExprKind::Bool;
            e.flag = next().isWord("TRUE");
            return makeExpr(std::move(e));
        }
        // EXISTS is read as a subquery test only when '(' follows; otherwise it goes to
        // parseNameOrCall, which rejects the reserved word.
        if (t.isWord("EXISTS") && peek(1).isSymbol("(")) {
            DepthGuard guard(*this);
            next();
            next();
            e.kind = ExprKind::Exists;
            e.select = parseSelect(false);
            expectSymbol(")");
            return makeExpr(std::move(e));
        }
        return parseNameOrCall();
    case TokenKind::Symbol:
        if (t.isSymbol("(")) {
            DepthGuard guard(*this);
            next();
            if (peek().isWord("SELECT")) {
                e.kind = ExprKind::Subquery;
                e.select = parseSelect(false);
                expectSymbol(")");
                return makeExpr(std::move(e));
            }
            ExprPtr inner = parseExpr();
            expectSymbol(")");
            // An ordinary grouped expression is wrapped by makeParen rather than returned bare.
            return makeParen(std::move(inner));
        }
        break;
    case TokenKind::End:
        break;
    }
    fail(t, QStringLiteral("an expression"));
}

ExprPtr Parser::parseNameOrCall()
{
    const Token& t = next();
    // LEFT, RIGHT and ASC are reserved yet are accepted as function names when '(' follows. A
    // quoted name is never a call.
    const bool functionWord = t.isWord("LEFT") || t.isWord("RIGHT") || t.isWord("ASC") || !isReserved(t.value);
    if (t.kind == TokenKind::Word && functionWord && peek().isSymbol("(")) {
        DepthGuard guard(*this);
        next();
        Expr call;
        call.kind = ExprKind::Call;
        call.pos = t.pos;
        call.text = t.value;
        // A '*' becomes a single Star argument only when ')' follows at once, as in Count(*).
        // Empty parentheses give a call with no arguments.
        if (peek().isSymbol("*") && peek(1).isSymbol(")")) {
            Expr star;
            star.kind = ExprKind::Star;
            star.pos = next().pos;
            call.args.push_back(makeExpr(std::move(star)));
        } else if (!peek().isSymbol(")")) {
            do {
                call.args.push_back(parseExpr());
            } while (acceptSymbol(","));
        }
        expectSymbol(")");
        return makeExpr(std::move(call));
    }
    // Any other reserved word cannot stand as a column.
    if (t.kind == TokenKind::Word && isReserved(t.value))
        fail(t, QStringLiteral("an expression"));
    const Name first{t.value, t.kind == TokenKind::QuotedName};
    Expr e;
    e.pos = t.pos;
    if (acceptSymbol(".")) {
        e.qualifier = first;
        // "t.*" yields a Star node with the qualifier set.
        if (acceptSymbol("*")) {
            e.kind = ExprKind::Star;
            return makeExpr(std::move(e));
        }
        const Token& n = next();
        if (!n.isName())
            fail(n, QStringLiteral("a column name after '.'"));
        e.kind = ExprKind::Column;
        e.name = Name{n.value, n.kind == TokenKind::QuotedName};
        return makeExpr(std::move(e));
    }
    e.kind = ExprKind::Column;
    e.name = first;
    return makeExpr(std::move(e));
}

}  // namespace dao::sql
