#pragma once

#include "Token.h"

#include <QString>

#include <vector>

namespace dao::sql {

// Splits a statement of the program's dialect into tokens. The last token is
// always End. Throws TranslateError (syntax) on an unterminated literal,
// an invalid date or a character the dialect does not know.
class Tokenizer {
public:
    explicit Tokenizer(const QString& text) : s_(text) {}
    std::vector<Token> tokenize();

private:
    Token readQuoted(QChar quote);
    Token readBracketed();
    Token readDate();
    Token readNumber();
    Token readWord();
    Token readSymbol();
    Token make(TokenKind kind, int start, const QString& value = {}) const;
    QChar at(int i) const { return i < s_.size() ? s_[i] : QChar(); }

    const QString& s_;
    int i_ = 0;
};

}  // namespace dao::sql
