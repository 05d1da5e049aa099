#pragma once

#include "Ast.h"
#include "Token.h"

#include <vector>

namespace dao::sql {

// Words that end a name or an expression; a column or table with one of
// these names must be bracketed in the program's dialect.
bool isReserved(const QString& word);

// Recursive-descent parser for the four statements the translator rewrites.
// Expression precedence, loosest first: Or, And, Not, comparisons (= <> < >
// <= >= Like Is Between In), &, + -, Mod, \, * /, unary - +, ^.
// Throws TranslateError (syntax) naming the position and the token.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens);
    Statement parseStatement();

private:
    // cursor
    const Token& peek(int ahead = 0) const;
    const Token& next();
    bool acceptWord(const char* word);
    void expectWord(const char* word);
    bool acceptSymbol(const char* symbol);
    void expectSymbol(const char* symbol);
    [[noreturn]] void fail(const Token& at, const QString& expected) const;
    bool atReserved(int ahead = 0) const;

    // statements (Parser.cpp)
    SelectPtr parseSelect(bool allowInto);
    SelectCore parseSelectCore(bool allowInto, bool first);
    SelectItem parseSelectItem();
    std::shared_ptr<InsertStmt> parseInsert();
    std::shared_ptr<UpdateStmt> parseUpdate();
    std::shared_ptr<DeleteStmt> parseDelete();
    TablePtr parseTableRef();
    TablePtr parseTablePrimary();
    bool parseExternal(QString& path);
    Name parseName(const QString& what);
    bool parseAlias(Name& alias);
    void expectEnd();

    // expressions (ParserExpressions.cpp)
    ExprPtr parseExpr();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parseComparison();
    ExprPtr parseConcat();
    ExprPtr parseAdditive();
    ExprPtr parseMod();
    ExprPtr parseIntDiv();
    ExprPtr parseMultiplicative();
    ExprPtr parseUnary();
    ExprPtr parsePower();
    ExprPtr parsePrimary();
    ExprPtr parseNameOrCall();
    ExprPtr parseInTail(ExprPtr operand, bool negated, int pos);

    struct DepthGuard {
        explicit DepthGuard(Parser& p);
        ~DepthGuard() { --p.depth_; }
        Parser& p;
    };

    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace dao::sql
