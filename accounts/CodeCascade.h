#pragma once

#include "dao/DbError.h"

#include <QString>

#include <functional>

namespace dao {
class Database;
}

namespace voz {

// One update of a referring field: rows whose field lies between low and high
// (or that match the extra condition when it is a whole WHERE clause) get the new value.
bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::DbError* error = nullptr);

// Carries a changed account code into every referring table. The general-ledger
// steps and `writeAccountRow` (the account's own row under its new code) run in
// one transaction: all of the ledger shows the new code or none of it does. The
// inventory and sales-tax steps follow with their errors ignored. True when
// nothing was to be done or the ledger part committed.
bool CascadeAccountCode(const QString& newCode, const QString& oldCode,
                        const std::function<bool(dao::DbError*)>& writeAccountRow, dao::DbError* error);

}  // namespace voz
