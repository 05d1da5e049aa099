#pragma once

#include <QString>

namespace voz {

// The engine whose dialect the access layer expects: the program's own on every engine.
QString AccessLayerDialectEngine();

// Rewrites a statement of the program's dialect in place for the engine the
// access layer expects (see AccessLayerDialectEngine); TranslateSqlFor applies
// the rules of a named engine ("SQL": the server rules; "Oracle": only the external-file clauses;
// anything else: unchanged). Purely textual: it knows characters and
// single-quoted spans, not the statement's structure. `fullSyntax` adds the
// operator, date-literal, wildcard and date-conversion rules.
void TranslateSql(QString& statement, bool fullSyntax = false);

// The same for a named engine, independent of the session.
void TranslateSqlFor(const QString& engine, QString& statement, bool fullSyntax = false);

}  // namespace voz
