#pragma once

#include "dao/DbError.h"

#include <QString>

class QWidget;

namespace voz {

// Shows on the tab of the code's class the total of that class's opening
// amounts; with `writeThrough` also rewrites the account's opening-voucher lines.
// Works on any screen with a tab strip `SSTab1` and labels `lblList0`..`lblList2`.
// False with `error` set when the database fails; a total that cannot be read
// leaves its caption as it was.
bool RefreshClassTotal(QWidget* form, const QString& code, bool writeThrough, dao::DbError* error = nullptr);

// Shows the debit total, the credit total and their difference over the chart.
bool RefreshOpeningTotals(QWidget* form, dao::DbError* error = nullptr);

// The caption rule of the tabs and labels: keep up to the first "：", then the amount.
QString CaptionWithAmount(const QString& caption, const QString& amount);

// The tab of a class on the account screens (class 9 has none: -1).
int TabOfClass(int accountClass);
int ClassOfTab(int tab);

}  // namespace voz
