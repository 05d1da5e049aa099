#pragma once

#include "RowStatement.h"

#include "dao/Database.h"

#include <QString>

namespace voz {

// Creates, on the inventory database, the record an account stands for
// there: an item for an inventory account ("1131..."), a customer for a
// receivable ("1123..."), a supplier for a payable ("2122..."). A record
// that exists already stays as it is. Group accounts of four characters or
// fewer create nothing; a name with "-" keeps only what follows the first
// "-" (the name variable is shortened in place).
class DerivedRecordWriter {
public:
    explicit DerivedRecordWriter(dao::Database& ics);

    bool create(QString& code, QString& name, dao::DbError* error);

private:
    RowStatement m_item;
    RowStatement m_customer;
    RowStatement m_supplier;
};

// One account at a time, for callers that hand over a single account.
bool CreateDerivedRecord(dao::Database& ics, QString& code, QString& name, dao::DbError* error = nullptr);

}  // namespace voz
