#pragma once

#include <QString>

namespace dao::sql {

enum class TokenKind {
    Word,        // bare name or keyword
    QuotedName,  // [bracketed name]
    String,      // '...' or "..."
    Number,
    Date,        // #...#
    Param,       // ?
    Symbol,      // operators and punctuation
    End,
};

// A date literal, already validated; hasTime is false for a plain date.
struct DateValue {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool hasTime = false;
};

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;   // as written
    QString value;  // Word/QuotedName: the name; String: the text without quotes and escapes
    DateValue date;
    int pos = 0;    // offset in the statement, 0-based

    // Keywords are case-insensitive and never bracketed.
    bool isWord(const char* word) const
    {
        return kind == TokenKind::Word && value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char* symbol) const { return kind == TokenKind::Symbol && text == QLatin1String(symbol); }
    bool isName() const { return kind == TokenKind::Word || kind == TokenKind::QuotedName; }
};

}  // namespace dao::sql
