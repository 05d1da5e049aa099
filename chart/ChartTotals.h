#pragma once

#include "dao/DbError.h"

#include <QString>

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

}  // namespace voz
