/*
 * Splits one statement's text into tokens in a single left-to-right pass, with i_ as the read
 * position in s_. tokenize skips white space and picks a reader by the first character: a quote, a
 * bracket, #, a digit, a word start, or a symbol. Each reader advances i_ past what it consumed
 * and then calls make, which takes the token's text from start to i_. The list always ends with an
 * End token whose position is the length of the text.
 */
#include "Tokenizer.h"

#include "DateLiteral.h"
#include "TranslateError.h"

namespace dao::sql {

namespace {

// Surrogates count as word characters, so letters outside the Basic Multilingual Plane stay inside
// a word.
bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.isSurrogate(); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate(); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

std::vector<Token> Tokenizer::tokenize()
{
    std::vector<Token> out;
    while (true) {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        if (i_ >= s_.size())
            break;
        const QChar c = s_[i_];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            out.push_back(readQuoted(c));
        else if (c == QLatin1Char('['))
            out.push_back(readBracketed());
        else if (c == QLatin1Char('#'))
            out.push_back(readDate());
        else if (isDigit(c) || (c == QLatin1Char('.') && isDigit(at(i_ + 1))
                                && (out.empty() || !(out.back().isName() || out.back().isSymbol(")")))))
            out.push_back(readNumber());
        else if (isWordStart(c))
            out.push_back(readWord());
        else
            out.push_back(readSymbol());
    }
    Token end;
    end.kind = TokenKind::End;
    end.pos = int(s_.size());
    out.push_back(end);
    return out;
}

Token Tokenizer::make(TokenKind kind, int start, const QString& value) const
{
    Token t;
    t.kind = kind;
    t.pos = start;
    // Must be called after i_ has been moved past the token.
    t.text = s_.mid(start, i_ - start);
    t.value = value;
    return t;
}

Token Tokenizer::readQuoted(QChar quote)
{
    const int start = i_++;
    QString value;
    while (true) {
        if (i_ >= s_.size())
            throwSyntax(start, QStringLiteral("unterminated string literal"));
        const QChar c = s_[i_++];
        if (c != quote) {
            value += c;
            continue;
        }
        // A doubled quote stands for one quote character.
        if (at(i_) == quote) {
            value += quote;
            ++i_;
            continue;
        }
        break;
    }
    return make(TokenKind::String, start, value);
}

Token Tokenizer::readBracketed()
{
    const int start = i_++;
    // A bracketed name has no escape for ']': the first ']' always closes it.
    const int close = s_.indexOf(QLatin1Char(']'), i_);
    if (close < 0)
        throwSyntax(start, QStringLiteral("unterminated bracketed name"));
    const QString name = s_.mid(i_, close - i_);
    // A name that is blank or contains '[' is rejected.
    if (name.trimmed().isEmpty() || name.contains(QLatin1Char('[')))
        throwSyntax(start, QStringLiteral("invalid bracketed name '%1'").arg(s_.mid(start, close + 1 - start)));
    i_ = close + 1;
    return make(TokenKind::QuotedName, start, name);
}

Token Tokenizer::readDate()
{
    const int start = i_++;
    const int close = s_.indexOf(QLatin1Char('#'), i_);
    if (close < 0)
        throwSyntax(start, QStringLiteral("unterminated date literal"));
    const QString inner = s_.mid(i_, close - i_);
    // The token keeps the inner text as its value and the parsed parts in date.
    const auto date = parseDateLiteral(inner);
    if (!date)
        throwSyntax(start, QStringLiteral("invalid date literal #%1#").arg(inner));
    i_ = close + 1;
    Token t = make(TokenKind::Date, start, inner);
    t.date = *date;
    return t;
}

Token Tokenizer::readNumber()
{
    const int start = i_;
    while (isDigit(at(i_)))
        ++i_;
    if (at(i_) == QLatin1Char('.')) {
        ++i_;
        while (isDigit(at(i_)))
            ++i_;
    }
    // An exponent is taken only when digits follow it. For example, "1e" yields the number 1 and
    // then the word e.
    if ((at(i_) == QLatin1Char('e') || at(i_) == QLatin1Char('E'))) {
        int j = i_ + 1;
        if (at(j) == QLatin1Char('+') || at(j) == QLatin1Char('-'))
            ++j;
        if (isDigit(at(j))) {
            i_ = j;
            while (isDigit(at(i_)))
                ++i_;
        }
    }
    // Number tokens carry no value, only their text.
    return make(TokenKind::Number, start);
}

Token Tokenizer::readWord()
{
    const int start = i_;
    while (i_ < s_.size() && isWordChar(s_[i_]))
        ++i_;
    // Left$, Mid$ ...: the text-only variants of the functions.
    if (at(i_) == QLatin1Char('$'))
        ++i_;
    Token t = make(TokenKind::Word, start);
    t.value = t.text;
    return t;
}

Token Tokenizer::readSymbol()
{
    const int start = i_;
    const QChar c = s_[i_];
    const QChar n = at(i_ + 1);
    // <>, <= and >= are the only two-character symbols. Every other symbol is a single character.
    if (c == QLatin1Char('<') && (n == QLatin1Char('>') || n == QLatin1Char('='))) {
        i_ += 2;
        return make(TokenKind::Symbol, start);
    }
    if (c == QLatin1Char('>') && n == QLatin1Char('=')) {
        i_ += 2;
        return make(TokenKind::Symbol, start);
    }
    if (c == QLatin1Char('?')) {
        ++i_;
        return make(TokenKind::Param, start);
    }
    static const QString single = QStringLiteral("(),.;*+-/\\^&=<>!");
    // Any character outside this set is a syntax error at its position.
    if (!single.contains(c))
        throwSyntax(start, QStringLiteral("unexpected character '%1'").arg(c));
    ++i_;
    return make(TokenKind::Symbol, start);
}

}  // namespace dao::sql
