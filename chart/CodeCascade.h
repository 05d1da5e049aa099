#pragma once

#include "dao/DbError.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace dao {
class Database;
enum class ExecOption;
}

namespace voz {

// One update of a referring field: rows whose field lies between low and high
// (or that match the extra condition when it is a whole WHERE clause) get the new value.
bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::DbError* error = nullptr);
bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::ExecOption option,
                     dao::DbError* error);

// How the cascade shows that it is working: the screens put up the wait message.
struct CascadeHooks {
    std::function<void(const QString&)> showWait;
    std::function<void()> closeWait;
};

// Carries a changed account code into every referring table, all of it or
// none of it. The general ledger (with `writeAccountRow`, the account's own
// row under its new code), the inventory and the sales-tax databases each
// run their part in a transaction of their own, every statement failing on
// any refused row; only when all parts are written are they committed, the
// ledger first, as the close commits. Should a later commit fail, the parts
// already committed are renamed back. On the server the ledger part first
// waits for a close running on another station. True when nothing was to be done or
// every part committed; otherwise every database holds the old code and
// `error` tells why.
bool CascadeAccountCode(const QString& newCode, const QString& oldCode,
                        const std::function<bool(dao::DbError*)>& writeAccountRow, dao::DbError* error,
                        const CascadeHooks& hooks = {});

// The code another workstation gave an account while this one still showed
// it: the one account, other than `oldCode`, whose every other field holds
// what was read under the old code (`stored`, field name to value). Empty
// when no account or more than one fits.
QString RenamedAccountCode(dao::Database& gls, const QString& oldCode, const QVariantMap& stored);

// For a write refused as deleted: the code the row was read under (`stored`'s
// AcCode) and the code another workstation has given the account since. False,
// with both left alone, when the row holds no code or the account is gone.
bool FindRenamedAccount(dao::Database& gls, const QVariantMap& stored, QString* oldCode, QString* newCode);

// What the user is asked before a code is changed (No is the default answer).
QString CodeChangeQuestion(const QString& oldCode, const QString& newCode);

// What a station is told when its save met such a rename; it is then shown the
// account under the new code.
QString RenamedAccountMessage(const QString& oldCode, const QString& newCode);

}  // namespace voz
