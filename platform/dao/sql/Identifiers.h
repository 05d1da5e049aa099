#pragma once

#include "../Dialect.h"

#include <QString>

namespace dao::sql {

// How a table or column name is written in each engine's SQL. Whoever creates
// tables on an engine should name them through this too, so the names the
// translator writes find them:
// - SQLite keeps the case and double-quotes keywords, names that are not
//   plain ASCII words, and every name that was bracketed in the program.
// - PostgreSQL: lower case; double-quoted only when a keyword or not a plain
//   ASCII word.
// - SQL Server keeps the case and brackets keywords and names that are not
//   plain ASCII words.
QString writeIdentifier(Dialect dialect, const QString& name, bool bracketed = false);

bool isPlainIdentifier(const QString& name);   // [A-Za-z_][A-Za-z0-9_]*
bool isKeyword(Dialect dialect, const QString& name);

}  // namespace dao::sql
