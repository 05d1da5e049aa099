#pragma once

#include "dao/Database.h"

#include <QDate>
#include <QString>

namespace voz {

// Copies the inventory lines of every opening voucher of the ledger (lines of
// accounts classified "113...") into the inventory database as the opening
// bill of the same number: one bill header per voucher, one bill line per
// voucher line with a non-zero balance, the item created or renamed from the
// chart. Existing bill lines are overwritten, none are removed. The voucher
// number and date are not used: all opening vouchers are copied.
bool WriteInventoryOpeningBill(dao::Database& gls, dao::Database& ics, const QString& voucherNo,
                               const QDate& voucherDate, const QDate& today, dao::DbError* error = nullptr);

}  // namespace voz
