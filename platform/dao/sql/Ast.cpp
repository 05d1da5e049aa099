/*
 * Builds the statement tree's expression nodes as shared immutable values, recording each node's
 * subtree height as it is made so that over-deep nesting is refused while parsing, before any
 * writer recurses into it; the binary and paren builders and makeConjunction all go through
 * makeExpr.
 */
#include "Ast.h"

#include "TranslateError.h"

#include <algorithm>

namespace dao::sql {

namespace {
// Deep enough for any statement a person writes; shallow enough that the
// recursive writers stay well inside the stack.
constexpr int MaxDepth = 400;
}

ExprPtr makeExpr(Expr e)
{
    int depth = 0;
    for (const auto& a : e.args)
        depth = std::max(depth, a ? a->depth : 0);
    e.depth = depth + 1;
    if (e.depth > MaxDepth)
        throwSyntax(e.pos, QStringLiteral("expression nested too deeply"));
    return std::make_shared<const Expr>(std::move(e));
}

ExprPtr makeBinary(BinaryOp op, ExprPtr left, ExprPtr right, int pos)
{
    Expr e;
    e.kind = ExprKind::Binary;
    e.binary = op;
    e.pos = pos;
    e.args = {std::move(left), std::move(right)};
    return makeExpr(std::move(e));
}

ExprPtr makeParen(ExprPtr inner)
{
    Expr e;
    e.kind = ExprKind::Paren;
    e.pos = inner->pos;
    e.args = {std::move(inner)};
    return makeExpr(std::move(e));
}

ExprPtr makeConjunction(const std::vector<ExprPtr>& terms)
{
    ExprPtr out;
    for (const auto& t : terms) {
        if (!t)
            continue;
        // Terms fold to the left: [a, null, b, c] gives (a And b) And c; with no non-null term the
        // result is null.
        out = out ? makeBinary(BinaryOp::And, out, t) : t;
    }
    return out;
}

}  // namespace dao::sql
