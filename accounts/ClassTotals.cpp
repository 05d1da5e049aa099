/*
 * Maps account classes to the eight tabs of the account screens and writes totals into tab and
 * label captions. RefreshClassTotal reads one code's class total, selects that class's tab and
 * captions it, and can rewrite the voucher lines; RefreshOpeningTotals captions the debit, credit
 * and difference labels.
 */
#include "ClassTotals.h"

#include "chart/ChartTotals.h"
#include "common/NumberFormats.h"
#include "common/Session.h"

#include <QLabel>
#include <QTabBar>

namespace voz {

// Classes 1 to 4 take tabs 0 to 3, class 7 tab 4, classes 5 and 6 tabs 5 and 6, class 8 tab 7.
int TabOfClass(int accountClass)
{
    switch (accountClass) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 7: return 4;
    case 5: return 5;
    case 6: return 6;
    case 8: return 7;
    default: return -1;
    }
}

int ClassOfTab(int tab)
{
    static const int classes[] = {1, 2, 3, 4, 7, 5, 6, 8};
    // The inverse of TabOfClass; any tab outside 1 to 7 gives class 1, as tab 0 does.
    return tab >= 1 && tab <= 7 ? classes[tab] : 1;
}

QString CaptionWithAmount(const QString& caption, const QString& amount)
{
    const QChar colon(0xFF1A);  // full-width colon
    // "Assets：100" with the amount "200" gives "Assets：200"; a caption without the colon gets the
    // colon and the amount appended.
    const qsizetype at = caption.indexOf(colon);
    if (at >= 0)
        return caption.left(at + 1) + amount;
    return caption + colon + amount;
}

bool RefreshClassTotal(const TotalsView& view, const QString& code, bool writeThrough, dao::DbError* error)
{
    int c = 0;
    double total = 0;
    if (!ReadClassTotal(code, &c, &total, error))
        return false;
    // A class of 0 shows and writes nothing and counts as success.
    if (c == 0)
        return true;
    const int tab = TabOfClass(c);
    if (view.tabs) {
        view.tabs->setCurrentIndex(tab);
        view.tabs->setTabText(tab, CaptionWithAmount(view.tabs->tabText(tab), FormatNumber(total, session().AmountFormat)));
    }
    return !writeThrough || WriteOpeningVoucherLines(code, c, error);
}

bool RefreshOpeningTotals(const TotalsView& view, dao::DbError* error)
{
    OpeningFigures f;
    if (!ReadOpeningFigures(&f, error))
        return false;
    const double values[] = {f.debit, f.credit, f.difference};
    for (int i = 0; i < 3; ++i)
        if (QLabel* label = view.labels[size_t(i)])
            label->setText(CaptionWithAmount(label->text(), FormatNumber(values[i], session().AmountFormat)));
    return true;
}

}  // namespace voz
