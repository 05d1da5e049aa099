#pragma once

#include <QString>

namespace dao::sql {

// The program's LIKE wildcards: * any run, ? one character, # one digit,
// [a-z] a set, [!a-z] outside a set. A ']' right after the opening '[' (or
// '[!') belongs to the set, and a set never closed runs to the end of the
// pattern, as the embedded engine's LIKE reads them. These turn a pattern
// into the other engines' forms; every other character stays literal.

// '#' is one ASCII decimal digit on every engine: the servers' patterns say
// [0-9], and a code or a number typed with full-width digits is not one.

// Whether `value` matches `pattern`, without regard to case, counting
// characters (not UTF-16 units). Time grows with the product of the two
// lengths at worst, whatever the pattern.
bool likeMatches(const QString& pattern, const QString& value);

// True when the pattern has a digit or set wildcard, which ILIKE cannot express.
bool likeNeedsRegex(const QString& pattern);

// For ILIKE with the default backslash escape: * ? become % _, and a literal
// % _ or backslash is escaped.
QString likeToIlike(const QString& pattern);

// An anchored regular expression for PostgreSQL's ~* operator.
QString likeToRegex(const QString& pattern);

// For SQL Server's LIKE: * ? # become % _ [0-9], [! becomes [^, a literal
// % or _ is put in a set of its own.
QString likeToSqlServer(const QString& pattern);

}  // namespace dao::sql
