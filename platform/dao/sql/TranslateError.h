#pragma once

#include "../DbError.h"

#include <QString>

namespace dao::sql {

// Thrown inside the translator and turned into Translation::error at the
// entry point, so deep recursion can give up from anywhere.
struct TranslateError {
    int number = err::SyntaxError;
    QString text;
};

[[noreturn]] inline void throwSyntax(int pos, const QString& what)
{
    throw TranslateError{err::SyntaxError, QStringLiteral("Syntax error at position %1: %2").arg(pos + 1).arg(what)};
}

[[noreturn]] inline void throwUnsupported(const QString& what)
{
    throw TranslateError{err::Unsupported, what};
}

}  // namespace dao::sql
