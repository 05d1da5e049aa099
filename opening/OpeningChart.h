#pragma once

#include "dao/Database.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace voz {

// One account as the close reads it.
struct ChartAccount {
    QString code;      // null read as the empty text
    QString name;      // likewise
    QVariant amount;   // AcAMT as stored
};

// The chart in code order, read once for the whole close: the hand-over and
// every class of the opening voucher take their accounts from it, by the
// same prefix comparisons the ledger's class and prefix filters make.
class OpeningChart {
public:
    bool read(dao::Database& gls, dao::DbError* error);
    const std::vector<ChartAccount>& accounts() const { return m_accounts; }

    // The statement that reads it.
    static QString sql();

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

private:
    std::vector<ChartAccount> m_accounts;
};

}  // namespace voz
