#pragma once

#include "dao/Database.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace voz {

// One account as the close reads it.
struct ChartAccount {
    QString code;      // null read as the empty text
    QString name;      // likewise
    QVariant amount;   // AcAMT as stored
};

// The classes of the opening voucher in the order they are written, debit
// side first; class 9 never reaches the voucher.
inline constexpr int DebitSideClasses[] = {1, 5, 6, 8};
inline constexpr int CreditSideClasses[] = {2, 3, 4, 7};

// The chart as the close reads it: forward, a row at a time, never held
// whole, so that the close needs no more memory for a larger chart.
class OpeningChart {
public:
    // Every account, in no particular order; on a server in code order.
    static bool forEach(dao::Database& gls, const std::function<bool(const ChartAccount&)>& take, dao::DbError* error);
    // The accounts of one class of the voucher, in code order: their code
    // and amount.
    static bool forEachOfClass(dao::Database& gls, int accountClass,
                               const std::function<bool(const QString& code, const QVariant& amount)>& take,
                               dao::DbError* error);

    // The first and last codes of a class of the opening voucher; a blank
    // one stands for the class digit.
    struct Range {
        QString first;
        QString last;
    };
    static Range classRange(int accountClass);

    // Whether a code lies in a range: its first characters, as many as the
    // first code has, are not below that code, and its first characters, as
    // many as the last code has, are not above that one.
    static bool inRange(const QString& code, const Range& range);

    // Whether an account is one the inventory system may keep a record of
    // (codes beginning 1131, 1121, 1123, 2121 or 2122).
    static bool handedOver(const QString& code);
};

// What the voucher takes from the chart before a line is written: how many
// lines each side gets (their numbers depend on both counts) and the
// accounts whose amount is no number (stored back as one; only these are
// kept).
struct OpeningCounts {
    OpeningCounts();
    int debitLines = 0;
    int creditLines = 0;
    std::vector<std::pair<QString, double>> notNumbers;   // code, the number to store
    // With `keepLines`, the accounts that get a line, in the order read, with
    // their amount as a number. A server's driver holds a whole result in
    // memory anyway: there the class reads take their accounts from these
    // instead of reading the chart once more.
    bool keepLines = false;
    std::vector<std::pair<QString, double>> lines;
    // Counts one account, read by the same prefix comparisons the ledger's
    // class filters make; with overlapping ranges an account counts once
    // for every class that holds it.
    void add(const ChartAccount& account);

private:
    struct ClassRange {
        OpeningChart::Range range;
        bool debitSide = true;
    };
    std::vector<ClassRange> m_classes;
};

}  // namespace voz
