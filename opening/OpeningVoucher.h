#pragma once

#include "OpeningLines.h"

#include "dao/Database.h"

#include <QDate>
#include <QString>

#include <functional>

namespace voz {

// The exit processing of the account screen, run on its close request after
// the screen has written its pending edit and connected the inventory
// database (`ics`, null when the company has no inventory system: the
// hand-over and the opening bill are then skipped).
//
// Rebuilds the ledger's opening-balance voucher from the chart's opening
// amounts; hands receivable, payable and inventory accounts over to the
// inventory system as customers, suppliers and items; writes the inventory
// opening bill. The ledger's part runs in one transaction on `gls`, the
// inventory part in one on `ics`; both are committed only when everything
// has been written, the ledger first. On a failure nothing is committed, the
// error comes back in `error`, and each database holds what it held before.
// Neither database may be inside a transaction when this is called. Other
// workstations' writes to the chart wait for the close (on the server by a
// lock on the chart taken before it is read), so the voucher holds the chart
// as committed when the close began, in-flight writes included; held longer
// than ten seconds by another station, the close fails as locked (3260).
// `alsoInLedger`, when given, is more of the close's ledger work (the chart's
// closing rule): it runs in the ledger's transaction before the commit, so a
// close stopped at any moment leaves all of it or none.
using LedgerWork = std::function<bool(dao::Database& gls, dao::DbError* error)>;
bool BuildOpeningVoucher(dao::Database& gls, dao::Database* ics, const QDate& today, dao::DbError* error = nullptr,
                         const LedgerWork& alsoInLedger = {});

// The number and date the rebuilt opening voucher gets.
struct OpeningVoucherId {
    QString number;
    QDate date;
};

// Finds the first opening voucher (number beginning "**") and removes every
// opening header; without one, the voucher takes the earliest voucher date
// of the ledger (today with none) and "**" + that date's year.
bool TakeOpeningVoucherId(dao::Database& gls, const QDate& today, OpeningVoucherId* id,
                          dao::DbError* error = nullptr);

// What the screen calls on its close request: runs the close and shows a
// failure with its number and text through `report` (the screen passes the
// suite's error report). The close always goes ahead; the result only tells
// whether the voucher was rebuilt.
using CloseErrorReporter = std::function<void(int number, const QString& text)>;
bool CloseWithOpeningVoucher(dao::Database& gls, dao::Database* ics, const QDate& today,
                             const CloseErrorReporter& report, const LedgerWork& alsoInLedger = {});

// The reporter that shows the standard error message for the account screen's
// close request.
CloseErrorReporter ScreenErrorReporter();

}  // namespace voz
