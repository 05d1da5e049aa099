#pragma once

#include "dao/RowStatement.h"

#include "dao/Database.h"

#include <QString>

#include <vector>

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

    // The same for many accounts, written in batches: `add` keeps the record
    // (writing the kept ones when enough wait), `flush` writes the rest. The
    // rows end as `create` one by one would leave them.
    bool add(QString& code, QString& name, dao::DbError* error);
    bool flush(dao::DbError* error);

private:
    struct Kind {
        dao::RowStatement statement;
        std::vector<QVariantList> pending;
    };
    // The statement and values for the account; none for an account that makes no record.
    Kind* kindOf(QString& code, QString& name, QVariantList* values);
    bool flush(Kind& kind, dao::DbError* error);

    Kind m_item;
    Kind m_customer;
    Kind m_supplier;
};

// One account at a time, for callers that hand over a single account.
bool CreateDerivedRecord(dao::Database& ics, QString& code, QString& name, dao::DbError* error = nullptr);

}  // namespace voz
