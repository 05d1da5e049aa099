#pragma once

#include <QString>

namespace dao {
class Database;
}

namespace voz {

// The debit/credit side of a code: the given side when it has one, else by the
// code's class ("D" for 1, 5, 6, 8, 9; "C" for 2, 3, 4, 7; "" otherwise).
QString SideOfCode(const QString& code, const QString& side);

// Adds one account row; a failure (a code already there) is ignored.
void InsertAccountRow(dao::Database& db, const QString& code, const QString& name, const QString& type,
                      const QString& position, const QString& side, const QString& classification);

// The code a row inserted below `code` starts with, or "" when it would not fit the code field.
QString InsertedCode(const QString& code);

// Removes the rows inserted below others that were left without a name.
void RemoveUnnamedInsertedRows(dao::Database& db);

}  // namespace voz
