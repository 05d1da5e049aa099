#pragma once

#include "dao/DbError.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace dao {
class Database;
}

namespace voz {

// The chart's debit total, credit total and their difference over the opening amounts.
struct OpeningFigures {
    double debit = 0;
    double credit = 0;
    double difference = 0;
};

// The total of the opening amounts of the class (1..8) that holds `code`;
// `accountClass` is 0, and nothing is read, for a code in none of them.
// False with `error` set when the database fails.
bool ReadClassTotal(const QString& code, int* accountClass, double* total, dao::DbError* error);

// Debit, credit and difference over the whole chart.
bool ReadOpeningFigures(OpeningFigures* figures, dao::DbError* error);

// Rewrites the account's opening-voucher lines from its amount, on the side
// the close writes it: the class's side when positive, the other side when negative.
bool WriteOpeningVoucherLines(const QString& code, int accountClass, dao::DbError* error);

// One row of the chart written through the general-ledger database, which
// the totals follow by the difference between the row as stored before and
// after, instead of reading the chart again. Made right before the write with
// the account's code (a code not stored yet: a row about to be added), told
// right after it with the code the row has now (one no longer stored: deleted).
// A write not told, or one made when the totals were not current, has them
// read whole when next asked.
class TotalsWrite {
public:
    explicit TotalsWrite(const QString& code);
    void written(const QString& code);

private:
    struct Row {
        QString code;
        QVariant amount;
    };
    // False when the row could not be read; `row` stays empty when none is stored.
    static bool stored(dao::Database* db, const QString& code, std::optional<Row>* row);

    dao::Database* m_db = nullptr;
    bool m_follows = false;
    std::optional<Row> m_before;
};

// The totals are read from the whole chart when next asked (a refresh the user asks for).
void ForgetKeptTotals();
// How many times the totals were read from the whole chart; lets a test prove
// that a write was followed by its difference.
quint64 ChartTotalReads();

}  // namespace voz
