#pragma once

#include <QStringList>

namespace dao {

// Functions each PostgreSQL session creates for itself (in its temporary
// schema, so nothing is left in the company's database and no rights beyond a
// session's are needed) where the program's dialect needs what the server
// lacks: LIKE with a pattern computed per row, Val, and dates as text in the
// program's short form. The translator calls them as pg_temp.voz_*.
QStringList postgresSessionFunctions();

}  // namespace dao
