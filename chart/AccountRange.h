#pragma once

#include "dao/DbError.h"

#include <QString>

namespace dao {
class Database;
}

namespace voz {

// A range of accounts taken at once: the codes from `from` up to every code
// that begins with `to`, and, when it is not blank, a text the name contains.
struct AccountRange {
    QString from;
    QString to;
    QString nameContains;

    // All three blank: the range takes nothing.
    bool blank() const;
};

// What a range holds: its accounts, and those of them that other records
// (vouchers, fixed assets) use, which the database keeps.
struct RangeCount {
    int accounts = 0;
    int used = 0;
};

// What a range deletion did.
struct RangeDeletion {
    int deleted = 0;
    int kept = 0;
};

// Counts the range's accounts. False when the database failed.
bool CountAccountRange(dao::Database& gls, const AccountRange& range, RangeCount* count, dao::DbError* error = nullptr);

// Deletes the range in one statement that leaves the rows the database refuses
// (used accounts) in place, and the bank rows of the accounts it deleted, all
// in one transaction. Nothing when the range is blank. False when a statement
// failed; nothing is deleted then.
bool DeleteAccountRange(dao::Database& gls, const AccountRange& range, RangeDeletion* done = nullptr,
                        dao::DbError* error = nullptr);

}  // namespace voz
