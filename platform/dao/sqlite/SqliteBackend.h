#pragma once

#include "../Backend.h"
#include "../FileLock.h"

#include <memory>

struct sqlite3;

namespace dao {

// A SQLite file. `create` makes it when missing; otherwise a missing file is an error.
std::unique_ptr<Backend> makeSqliteBackend(const QString& path, bool create, DbError* error);

// A compacted copy of a database file into a new file.
bool sqliteCompact(const QString& source, const QString& target, DbError* error);

// The lock another process holds on a database file.
FileLock sqliteFileLock(const QString& path);

}  // namespace dao
