#pragma once

namespace dao {

// The SQL an engine speaks. The program writes one dialect (the desktop
// engine's, with '&', '#date#', IN 'file' and friends); each backend runs it
// after translation into its own.
enum class Dialect {
    SQLite,
    PostgreSQL,
    SqlServer,
};

}  // namespace dao
