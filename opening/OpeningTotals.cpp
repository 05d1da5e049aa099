/*
 * Shows the chart's opening amounts on the opening form: one class's sum in the caption of its
 * tab, and the debit total, credit total and their difference in three labels. Each sum is a fresh
 * query on the session's ledger database, over the code range the session gives each class.
 * RefreshClassTotal can also write one account's amount into its opening-voucher lines, choosing
 * the side by the class's side and the amount's sign.
 */
#include "OpeningTotals.h"

#include "accounts/ChartRules.h"
#include "common/Session.h"
#include "common/NumberFormat.h"
#include "common/Values.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace voz {
namespace {

QTabBar* tabBarOf(QWidget* form)
{
    // The tabs may be a QTabWidget or a bare QTabBar named SSTab1; the QTabWidget is tried first.
    if (auto* w = form->findChild<QTabWidget*>(QStringLiteral("SSTab1")))
        return w->tabBar();
    return form->findChild<QTabBar*>(QStringLiteral("SSTab1"));
}

void selectTab(QWidget* form, int tab)
{
    if (auto* w = form->findChild<QTabWidget*>(QStringLiteral("SSTab1")))
        w->setCurrentIndex(tab);
    else if (QTabBar* bar = tabBarOf(form))
        bar->setCurrentIndex(tab);
}

// The sum of a selection; no row or a null sum (no accounts) is 0. False when
// the database fails: that is no total of 0.
bool sumOf(const QString& sql, double* sum, dao::DbError* error)
{
    *sum = 0;
    // The caller must pass a non-null error; both public functions make sure of this by pointing
    // it at a local when none is given.
    dao::Database* gls = session().GlsDatabase;
    if (!gls) {
        *error = dao::DbError::make(dao::err::CannotOpen, QStringLiteral("The general-ledger database is not open."));
        return false;
    }
    auto rs = gls->openRecordset(sql, dao::RecordsetType::Snapshot, error);
    if (!rs)
        return false;
    if (rs->recordCount() == 0)
        return true;
    rs->moveFirst();
    bool ok = false;
    const double v = rs->value(0).toDouble(&ok);
    *sum = ok && !rs->value(0).isNull() ? v : 0.0;
    return true;
}

bool debitSide(int accountClass)
{
    return accountClass == 1 || accountClass == 5 || accountClass == 6 || accountClass == 8;
}

QString rangeCondition(const QList<int>& classes, const QString& opening)
{
    const Session& s = session();
    QString sql = opening;
    for (int i = 0; i < classes.size(); ++i) {
        const int c = classes[i];
        if (i > 0)
            sql += QStringLiteral("OR (GLF010.AcCode >= ");
        // Each class adds one parenthesised range, joined to the previous one by OR. The caller's
        // opening text supplies the outer "((" and the first comparison, and the last class closes
        // both parentheses.
        sql += dao::quoted(s.ClassFirst[size_t(c)]) + QStringLiteral(" AND GLF010.AcCode <= ")
               + dao::quoted(s.ClassLast[size_t(c)] + upperBoundChar());
        sql += i + 1 == classes.size() ? QStringLiteral(")) ") : QStringLiteral(") ");
    }
    return sql;
}

}  // namespace

int TabOfClass(int accountClass)
{
    // The tabs follow the class order 1, 2, 3, 4, 7, 5, 6, 8, so class 7 sits on tab 4 and class 5
    // on tab 5.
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
    // Tab 0 and any tab outside 1..7 give class 1; tab 0 holds class 1 anyway.
    return tab >= 1 && tab <= 7 ? classes[tab] : 1;
}

QString CaptionWithAmount(const QString& caption, const QString& amount)
{
    const QChar colon(0xFF1A);  // full-width colon
    const qsizetype at = caption.indexOf(colon);
    // Everything after the first full-width colon is replaced, so refreshing a caption twice
    // leaves one amount rather than two.
    if (at >= 0)
        return caption.left(at + 1) + amount;
    return caption + colon + amount;
}

bool RefreshClassTotal(QWidget* form, const QString& code, bool writeThrough, dao::DbError* error)
{
    Session& s = session();
    dao::DbError local;
    if (!error)
        error = &local;
    const int c = ClassOfCode(code, {1, 2, 3, 4, 5, 6, 7, 8});
    // For a code outside every class nothing is summed or shown, and the call still succeeds.
    if (c == 0)
        return true;
    const QString first = dao::quoted(s.ClassFirst[size_t(c)]);
    const QString last = dao::quoted(s.ClassLast[size_t(c)] + upperBoundChar());
    // The parentheses for class 2 do not change which accounts are summed.
    const QString condition = c == 2 ? QStringLiteral("WHERE (GLF010.AcCode >=%1 AND GLF010.AcCode <=%2) ").arg(first, last)
                                     : QStringLiteral("WHERE GLF010.AcCode >=%1 AND GLF010.AcCode <=%2 ").arg(first, last);
    double total = 0;
    if (!sumOf(QStringLiteral("SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 ") + condition, &total, error))
        return false;

    const int tab = TabOfClass(c);
    selectTab(form, tab);
    if (QTabBar* bar = tabBarOf(form))
        bar->setTabText(tab, CaptionWithAmount(bar->tabText(tab), FormatNumber(total, s.AmountFormat)));

    if (writeThrough && s.GlsDatabase) {
        // The account's own amount goes into its lines, on the side the close
        // writes it: the class's side when positive, the other side when negative.
        double amount = 0;
        auto rs = s.GlsDatabase->openRecordset(
            QStringLiteral("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode =") + dao::quoted(code) + QLatin1Char(';'),
            dao::RecordsetType::Snapshot, error);
        if (!rs)
            return false;
        if (rs->recordCount() > 0) {
            rs->moveFirst();
            amount = rs->value(0).toDouble();
        }
        // A class-2 account at -300 is not positive, and class 2 is not a debit class, so onDebit
        // holds and its lines get Debit 300 and Credit 0. An amount of 0 counts as not positive.
        const bool positive = amount >= 0.0000001;
        const bool onDebit = debitSide(c) == positive;
        const double value = positive ? amount : -amount;
        // Every line of the account is updated in each voucher whose number starts with "**", not
        // just in one voucher.
        return s.GlsDatabase->execute(
            QStringLiteral("UPDATE GLF030 SET GLF030.Debit = %1 , GLF030.Credit = %2 WHERE GLF030.AcCode = %3 "
                           "AND Left(GLF030.VoucherNo,2) = '**';")
                .arg(dao::plainNumber(onDebit ? value : 0), dao::plainNumber(onDebit ? 0 : value), dao::quoted(code)),
            dao::ExecOption::Quiet, error);
    }
    return true;
}

bool RefreshOpeningTotals(QWidget* form, dao::DbError* error)
{
    dao::DbError local;
    if (!error)
        error = &local;
    const QString debitClasses = rangeCondition({1, 5, 6, 8}, QStringLiteral("WHERE ((GLF010.AcCode >= "));
    const QString creditClasses = rangeCondition({2, 3, 4, 7}, QStringLiteral("WHERE ((GLF010.AcCode >="));
    const QString select = QStringLiteral("SELECT Sum(GLF010.AcAMT) AS AcAMT FROM GLF010 ");
    double debitAbove = 0, creditBelow = 0, creditAbove = 0, debitBelow = 0;
    if (!sumOf(select + debitClasses + QStringLiteral("AND GLF010.AcAMT > 0 "), &debitAbove, error)
        || !sumOf(select + creditClasses + QStringLiteral("AND GLF010.AcAMT < 0 "), &creditBelow, error)
        || !sumOf(select + creditClasses + QStringLiteral("AND GLF010.AcAMT > 0 "), &creditAbove, error)
        || !sumOf(select + debitClasses + QStringLiteral("AND GLF010.AcAMT < 0 "), &debitBelow, error))
        return false;
    // Negative amounts in the other side's classes count toward this side. With debit classes at
    // +1000 and -200 and credit classes at +700 and -100, debit is 1100, credit is 900 and the
    // difference is 200.
    const double debit = debitAbove - creditBelow;
    const double credit = creditAbove - debitBelow;
    const double values[] = {debit, credit, debit - credit};
    for (int i = 0; i < 3; ++i) {
        // The labels lblList0, lblList1 and lblList2 take the debit, the credit and the
        // difference; a missing label is skipped.
        if (auto* label = form->findChild<QLabel*>(QStringLiteral("lblList%1").arg(i)))
            label->setText(CaptionWithAmount(label->text(), FormatNumber(values[i], session().AmountFormat)));
    }
    return true;
}

}  // namespace voz
