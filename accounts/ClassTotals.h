#pragma once

#include "dao/DbError.h"

#include <QString>

#include <array>

class QLabel;
class QTabBar;

namespace voz {

// Where a screen shows the totals: its eight class tabs and the debit, credit
// and difference labels.
struct TotalsView {
    QTabBar* tabs = nullptr;
    std::array<QLabel*, 3> labels{};
};

// Shows on the tab of the code's class the total of that class's opening
// amounts and makes that tab current; with `writeThrough` also rewrites the
// account's opening-voucher lines. False with `error` set when the database
// fails; a total that cannot be read leaves its caption as it was.
bool RefreshClassTotal(const TotalsView& view, const QString& code, bool writeThrough, dao::DbError* error = nullptr);

// Shows the debit total, the credit total and their difference over the chart.
bool RefreshOpeningTotals(const TotalsView& view, dao::DbError* error = nullptr);

// The caption rule of the tabs and labels: keep up to the first "：", then the amount.
QString CaptionWithAmount(const QString& caption, const QString& amount);

// The tab of a class on the account screens (class 9 has none: -1).
int TabOfClass(int accountClass);
int ClassOfTab(int tab);

}  // namespace voz
