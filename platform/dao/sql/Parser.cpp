/*
 * Builds statement trees from a token vector by recursive descent for SELECT (with UNION, ORDER BY
 * and SELECT INTO), INSERT, UPDATE and DELETE. A cursor index i_ over t_ moves only through peek
 * and next. The accept helpers consume a token when it matches, and the expect helpers throw a
 * syntax TranslateError through fail when it does not. Statement methods call parseExpr for every
 * condition and value. The depth_ counter shared with the expression methods is raised by
 * DepthGuard and bounds nesting. parseStatement is the entry point and requires the whole token
 * list to be consumed.
 */
#include "Parser.h"

#include "TranslateError.h"

#include <QRegularExpression>
#include <QSet>

namespace dao::sql {

// The comparison ignores case, so "select" and "Select" are both reserved.
bool isReserved(const QString& word)
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("GROUP"),
        QStringLiteral("BY"), QStringLiteral("HAVING"), QStringLiteral("ORDER"), QStringLiteral("INTO"),
        QStringLiteral("IN"), QStringLiteral("ON"), QStringLiteral("AS"), QStringLiteral("AND"),
        QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("INNER"), QStringLiteral("LEFT"),
        QStringLiteral("RIGHT"), QStringLiteral("OUTER"), QStringLiteral("JOIN"), QStringLiteral("FULL"),
        QStringLiteral("UNION"), QStringLiteral("SET"), QStringLiteral("VALUES"), QStringLiteral("IS"),
        QStringLiteral("NULL"), QStringLiteral("LIKE"), QStringLiteral("BETWEEN"), QStringLiteral("ASC"),
        QStringLiteral("DESC"), QStringLiteral("TOP"), QStringLiteral("DISTINCT"), QStringLiteral("DISTINCTROW"),
        QStringLiteral("MOD"), QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("EXISTS"),
        QStringLiteral("ALL"), QStringLiteral("XOR"), QStringLiteral("EQV"), QStringLiteral("IMP"),
        QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
    };
    return words.contains(word.toUpper());
}

// The destructor lowers the counter again, so depth_ measures current nesting, not total calls;
// entering the 151st nested level throws.
Parser::DepthGuard::DepthGuard(Parser& parser) : p(parser)
{
    // Parentheses, NOT and signs recurse; a bound keeps hostile input from
    // exhausting the stack.
    if (++p.depth_ > 150)
        throwSyntax(p.peek().pos, QStringLiteral("statement nested too deeply"));
}

Parser::Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

const Token& Parser::peek(int ahead) const
{
    // Looking past the end yields the last token, so lookahead never reads outside t_. This
    // expects t_ to hold at least one token, the last being the End token that expectEnd checks
    // for.
    const size_t i = std::min(i_ + size_t(ahead), t_.size() - 1);
    return t_[i];
}

const Token& Parser::next()
{
    const Token& t = t_[i_];
    // The cursor stays on the last token, so calling next at the end keeps returning it.
    if (i_ + 1 < t_.size())
        ++i_;
    return t;
}

bool Parser::acceptWord(const char* word)
{
    if (!peek().isWord(word))
        return false;
    next();
    return true;
}

void Parser::expectWord(const char* word)
{
    // The expected word is upper-cased for the message, for example "expected FROM but found 'x'".
    if (!acceptWord(word))
        fail(peek(), QString::fromLatin1(word).toUpper());
}

bool Parser::acceptSymbol(const char* symbol)
{
    if (!peek().isSymbol(symbol))
        return false;
    next();
    return true;
}

void Parser::expectSymbol(const char* symbol)
{
    if (!acceptSymbol(symbol))
        fail(peek(), QStringLiteral("'%1'").arg(QLatin1String(symbol)));
}

void Parser::fail(const Token& at, const QString& expected) const
{
    // An End token has no text to quote, so it is described in words instead.
    const QString found = at.kind == TokenKind::End ? QStringLiteral("the end of the statement")
                                                    : QStringLiteral("'%1'").arg(at.text);
    throwSyntax(at.pos, QStringLiteral("expected %1 but found %2").arg(expected, found));
}

bool Parser::atReserved(int ahead) const
{
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Word && isReserved(t.value);
}

Statement Parser::parseStatement()
{
    // kind comes from the verb. For SELECT it becomes SelectInto when the first core named an INTO
    // table, the only core where INTO is accepted.
    Statement st;
    const Token& verb = peek();
    if (verb.isWord("SELECT")) {
        st.select = parseSelect(true);
        st.kind = st.select->cores.front().into.isEmpty() ? StatementKind::Select : StatementKind::SelectInto;
    } else if (verb.isWord("INSERT")) {
        st.kind = StatementKind::Insert;
        st.insert = parseInsert();
    } else if (verb.isWord("UPDATE")) {
        st.kind = StatementKind::Update;
        st.update = parseUpdate();
    } else if (verb.isWord("DELETE")) {
        st.kind = StatementKind::Delete;
        st.remove = parseDelete();
    } else {
        fail(verb, QStringLiteral("SELECT, INSERT, UPDATE or DELETE"));
    }
    // Any token left after a complete statement is a syntax error.
    expectEnd();
    return st;
}

void Parser::expectEnd()
{
    // One trailing semicolon is allowed and dropped.
    acceptSymbol(";");
    if (peek().kind != TokenKind::End)
        fail(peek(), QStringLiteral("the end of the statement"));
}

Name Parser::parseName(const QString& what)
{
    const Token& t = peek();
    // A quoted name may be any text, while a bare word must not be reserved; the returned Name
    // records which form was used.
    if (t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !isReserved(t.value))) {
        next();
        return Name{t.value, t.kind == TokenKind::QuotedName};
    }
    // fail does not return, so no value is needed after it.
    fail(t, what);
}

bool Parser::parseAlias(Name& alias)
{
    // After AS a name is required. Without AS, a following non-reserved word or quoted name is
    // taken as the alias, so "FROM t x WHERE" gives alias x and stops at WHERE.
    if (acceptWord("AS")) {
        alias = parseName(QStringLiteral("a name after AS"));
        return true;
    }
    if (peek().kind == TokenKind::QuotedName || (peek().kind == TokenKind::Word && !atReserved())) {
        // The condition above guarantees that parseName succeeds, so no expected text is given.
        alias = parseName(QString());
        return true;
    }
    return false;
}

bool Parser::parseExternal(QString& path)
{
    // Only IN followed by a string literal names an external source, as in "t IN 'path'"; IN with
    // any other follower is left for the caller.
    if (!(peek().isWord("IN") && peek(1).kind == TokenKind::String))
        return false;
    next();
    path = next().value;
    // A second string or a quoted name after the path is the connection-string form, which is
    // refused.
    if (peek().kind == TokenKind::String || peek().kind == TokenKind::QuotedName)
        throwUnsupported(QStringLiteral("IN with a connection string (a foreign file format) is not supported"));
    return true;
}

SelectPtr Parser::parseSelect(bool allowInto)
{
    // The first core may carry INTO when the caller allows it; cores after UNION never may. ORDER
    // BY follows the last core and applies to the whole statement.
    auto sel = std::make_shared<SelectStmt>();
    expectWord("SELECT");
    sel->cores.push_back(parseSelectCore(allowInto, true));
    while (acceptWord("UNION")) {
        // The ALL flag is stored on the core that follows its UNION.
        const bool all = acceptWord("ALL");
        expectWord("SELECT");
        SelectCore core = parseSelectCore(false, false);
        core.unionAll = all;
        sel->cores.push_back(std::move(core));
    }
    if (acceptWord("ORDER")) {
        expectWord("BY");
        do {
            OrderItem o;
            o.expr = parseExpr();
            if (acceptWord("DESC"))
                o.descending = true;
            else if (acceptWord("ASC"))
                o.ascendingWritten = true;
            sel->orderBy.push_back(std::move(o));
        } while (acceptSymbol(","));
    }
    return sel;
}

SelectCore Parser::parseSelectCore(bool allowInto, bool first)
{
    SelectCore c;
    // The predicates come in either order: DISTINCT TOP 5 or TOP 5 DISTINCT.
    for (int seen = 0; seen < 2; ++seen) {
        if (c.distinct == DistinctMode::None && acceptWord("DISTINCTROW")) {
            c.distinct = DistinctMode::DistinctRow;
        } else if (c.distinct == DistinctMode::None && acceptWord("DISTINCT")) {
            c.distinct = DistinctMode::Distinct;
        } else if (c.distinct == DistinctMode::None && acceptWord("ALL")) {
            c.distinct = DistinctMode::All;
        } else if (c.top.isEmpty() && acceptWord("TOP")) {
            // TOP takes the next token whatever it is; only an unsigned integer is accepted, so
            // "TOP 5.5" and "TOP -1" both fail.
            const Token& n = next();
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (n.kind != TokenKind::Number || !digits.match(n.text).hasMatch())
                fail(n, QStringLiteral("a whole number after TOP"));
            // The count is kept as written text, and PERCENT may follow.
            c.top = n.text;
            c.topPercent = acceptWord("PERCENT");
        }
    }
    do {
        c.items.push_back(parseSelectItem());
    } while (acceptSymbol(","));
    if (peek().isWord("INTO")) {
        // INTO anywhere but the first core of a statement that allows it is reported as a missing
        // FROM.
        if (!allowInto || !first)
            fail(peek(), QStringLiteral("FROM"));
        next();
        // intoPos points at the table name and is taken before parseName consumes it.
        c.intoPos = peek().pos;
        c.into = parseName(QStringLiteral("a table name after INTO"));
        c.intoExternal = parseExternal(c.intoPath);
    }
    if (acceptWord("FROM")) {
        do {
            // Comma-separated sources are kept as separate entries; joins nest inside each entry.
            c.from.push_back(parseTableRef());
        } while (acceptSymbol(","));
    }
    if (acceptWord("WHERE"))
        c.where = parseExpr();
    if (acceptWord("GROUP")) {
        expectWord("BY");
        do {
            c.groupBy.push_back(parseExpr());
        } while (acceptSymbol(","));
    }
    if (acceptWord("HAVING"))
        c.having = parseExpr();
    return c;
}

SelectItem Parser::parseSelectItem()
{
    SelectItem item;
    // Only a bare '*' is handled here, and it takes no alias; "t.*" is parsed as an expression.
    if (peek().isSymbol("*")) {
        Expr star;
        star.kind = ExprKind::Star;
        star.pos = next().pos;
        item.expr = makeExpr(std::move(star));
        return item;
    }
    item.expr = parseExpr();
    parseAlias(item.alias);
    return item;
}

TablePtr Parser::parseTableRef()
{
    // Joins associate to the left: "a JOIN b ON x LEFT JOIN c ON y" becomes Join(Join(a, b), c).
    TablePtr left = parseTablePrimary();
    while (true) {
        // The join's position is that of its first keyword: INNER, LEFT, RIGHT or JOIN.
        const int pos = peek().pos;
        // JOIN with no type word is an inner join.
        JoinType type = JoinType::Inner;
        if (acceptWord("INNER")) {
            type = JoinType::Inner;
        } else if (acceptWord("LEFT")) {
            acceptWord("OUTER");
            type = JoinType::Left;
        } else if (acceptWord("RIGHT")) {
            acceptWord("OUTER");
            type = JoinType::Right;
        } else if (!peek().isWord("JOIN")) {
            break;
        }
        expectWord("JOIN");
        auto join = std::make_shared<TableRef>();
        join->kind = TableRef::Kind::Join;
        join->pos = pos;
        join->join = type;
        join->left = left;
        join->right = parseTablePrimary();
        expectWord("ON");
        join->on = parseExpr();
        left = join;
    }
    return left;
}

TablePtr Parser::parseTablePrimary()
{
    auto ref = std::make_shared<TableRef>();
    ref->pos = peek().pos;
    if (peek().isSymbol("(")) {
        // Each parenthesis level counts toward the nesting bound, as "((t))" recurses once per
        // level.
        DepthGuard guard(*this);
        next();
        if (peek().isWord("SELECT")) {
            ref->kind = TableRef::Kind::Subquery;
            ref->select = parseSelect(false);
            expectSymbol(")");
            parseAlias(ref->alias);
            return ref;
        }
        TablePtr inner = parseTableRef();
        expectSymbol(")");
        *ref = *inner;
        ref->parenthesized = true;
        return ref;
    }
    ref->kind = TableRef::Kind::Table;
    ref->name = parseName(QStringLiteral("a table name"));
    // An IN 'path' clause may come before or after the alias, but only once. IN is reserved, so
    // parseAlias never takes it as an alias.
    ref->external = parseExternal(ref->externalPath);
    parseAlias(ref->alias);
    if (!ref->external)
        ref->external = parseExternal(ref->externalPath);
    return ref;
}

std::shared_ptr<InsertStmt> Parser::parseInsert()
{
    auto ins = std::make_shared<InsertStmt>();
    expectWord("INSERT");
    expectWord("INTO");
    ins->table = parseName(QStringLiteral("a table name after INSERT INTO"));
    ins->external = parseExternal(ins->externalPath);
    // A '(' not followed by SELECT starts a column list; "(SELECT" begins a parenthesized source
    // query handled below.
    if (peek().isSymbol("(") && !peek(1).isWord("SELECT")) {
        next();
        do {
            Name column = parseName(QStringLiteral("a column name"));
            // A qualified column "t.c" keeps only c.
            if (acceptSymbol("."))
                column = parseName(QStringLiteral("a column name"));
            ins->columns.push_back(column);
        } while (acceptSymbol(","));
        expectSymbol(")");
    }
    // VALUES takes exactly one row of expressions.
    if (acceptWord("VALUES")) {
        expectSymbol("(");
        do {
            ins->values.push_back(parseExpr());
        } while (acceptSymbol(","));
        expectSymbol(")");
    } else if (peek().isWord("SELECT")) {
        ins->select = parseSelect(false);
    } else if (peek().isSymbol("(") && peek(1).isWord("SELECT")) {
        next();
        ins->select = parseSelect(false);
        expectSymbol(")");
    } else {
        fail(peek(), QStringLiteral("VALUES or SELECT"));
    }
    return ins;
}

std::shared_ptr<UpdateStmt> Parser::parseUpdate()
{
    auto upd = std::make_shared<UpdateStmt>();
    expectWord("UPDATE");
    // The target is a full table reference, so UPDATE over a join is accepted.
    upd->table = parseTableRef();
    expectWord("SET");
    do {
        Assignment a;
        a.pos = peek().pos;
        a.column = parseName(QStringLiteral("a column name"));
        // For "t.c = ..." the first name moves into qualifier and the second becomes the column.
        if (acceptSymbol(".")) {
            a.qualifier = a.column;
            a.column = parseName(QStringLiteral("a column name"));
        }
        expectSymbol("=");
        a.value = parseExpr();
        upd->set.push_back(std::move(a));
    } while (acceptSymbol(","));
    if (acceptWord("WHERE"))
        upd->where = parseExpr();
    return upd;
}

std::shared_ptr<DeleteStmt> Parser::parseDelete()
{
    auto del = std::make_shared<DeleteStmt>();
    expectWord("DELETE");
    // Accepted forms are "DELETE * FROM", "DELETE FROM", "DELETE t FROM" and "DELETE t.* FROM";
    // only the last two set target.
    if (!acceptSymbol("*") && !peek().isWord("FROM")) {
        del->targetPos = peek().pos;
        // A missing name here is reported as an expected FROM, the keyword that could also have
        // followed DELETE.
        del->target = parseName(QStringLiteral("FROM"));
        if (acceptSymbol("."))
            expectSymbol("*");
    }
    expectWord("FROM");
    // The FROM clause is a full table reference and may contain joins.
    del->from = parseTableRef();
    if (acceptWord("WHERE"))
        del->where = parseExpr();
    return del;
}

}  // namespace dao::sql
