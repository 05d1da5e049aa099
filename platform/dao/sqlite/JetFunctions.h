#pragma once

#include <QString>

struct sqlite3;

namespace dao::sqlite {

// Registers the desktop dialect's functions (jet_left, jet_concat, ...) and
// its LIKE (wildcards * ? # [..], without regard to case) on a connection.
bool registerJetFunctions(sqlite3* db);

// The desktop dialect's LIKE, exposed for tests.
bool jetLike(const QString& pattern, const QString& value);

}  // namespace dao::sqlite
