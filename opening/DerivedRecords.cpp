/*
 * Writes inventory records derived from account codes: an item for codes starting "1131", a
 * customer for "1123" and a supplier for "2122". Each kind keeps its own prepared insert and a
 * list of pending rows. create inserts one record at once. add queues a row and sends the batch
 * once it reaches BatchRows, so the caller must call flush() at the end to write the rest.
 * CreateDerivedRecord builds a writer for a single create.
 */
#include "DerivedRecords.h"

namespace voz {
namespace {

// The short name fields of the inventory system: a longer name would make a
// server refuse the whole hand-over, so the name is cut to fit.
constexpr int AliasWidth = 20;
constexpr int CompanyNameWidth = 50;
constexpr int ItemNameWidth = 50;

}  // namespace

DerivedRecordWriter::DerivedRecordWriter(dao::Database& ics)
    : m_item{dao::RowStatement(ics, QStringLiteral("INSERT INTO ICF220 (ItemCode, ItemName, PointN, SafeQTY, StdCost, SalePrice, Rebate) "
                                              "VALUES (?, ?, 2, 0, 0, 0, 10);")),
             {}},
      m_customer{dao::RowStatement(ics, QStringLiteral("INSERT INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT) "
                                                  "VALUES (?, ?, ?, ?, '1121', 0);")),
                 {}},
      m_supplier{dao::RowStatement(ics, QStringLiteral("INSERT INTO ICF120 (SupplierID, Alias, CompanyName, AcCodeAP, AcCodeNP, CreditAMT) "
                                                  "VALUES (?, ?, ?, ?, '2121', 0);")),
                 {}}
{
}

// Codes of four characters or fewer make nothing. The caller's name is changed in place:
// "01-Widget" becomes "Widget", cut after the first dash only, and a null name becomes an empty
// one.
DerivedRecordWriter::Kind* DerivedRecordWriter::kindOf(QString& code, QString& name, QVariantList* values)
{
    if (code.size() <= 4)
        return nullptr;
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        name = name.mid(dash + 1);
    if (name.isNull())
        name = QString(QLatin1String(""));
    const QString prefix = code.left(4);
    if (prefix == QLatin1String("1131")) {
        *values = {code, name.left(ItemNameWidth)};
        return &m_item;
    }
    if (prefix == QLatin1String("1123")) {
        *values = {code, name.left(AliasWidth), name.left(CompanyNameWidth), code};
        return &m_customer;
    }
    if (prefix == QLatin1String("2122")) {
        *values = {code, name.left(AliasWidth), name.left(CompanyNameWidth), code};
        return &m_supplier;
    }
    return nullptr;
}

bool DerivedRecordWriter::create(QString& code, QString& name, dao::DbError* error)
{
    QVariantList values;
    Kind* kind = kindOf(code, name, &values);
    // A code that matches no kind counts as success, with nothing written.
    return !kind || kind->statement.run(values, error);
}

bool DerivedRecordWriter::add(QString& code, QString& name, dao::DbError* error)
{
    QVariantList values;
    Kind* kind = kindOf(code, name, &values);
    if (!kind)
        return true;
    kind->pending.push_back(std::move(values));
    // The batch is sent only when it is full; a shorter one waits for flush().
    return kind->pending.size() < dao::RowStatement::BatchRows || flush(*kind, error);
}

bool DerivedRecordWriter::flush(dao::DbError* error)
{
    // Stops at the first kind that fails, leaving the later kinds' pending rows unsent.
    return flush(m_item, error) && flush(m_customer, error) && flush(m_supplier, error);
}

bool DerivedRecordWriter::flush(Kind& kind, dao::DbError* error)
{
    std::vector<QVariantList> rows;
    // Swapping empties the pending list first, so a failed batch is never sent twice.
    rows.swap(kind.pending);
    qint64 done = 0;
    bool refused = false;
    dao::DbError batchError;
    if (kind.statement.runRows(rows, &batchError, &done, &refused))
        return true;
    // Any failure other than a refused row is reported, and the batch's rows are dropped.
    if (!refused) {
        if (error)
            *error = batchError;
        return false;
    }
    // A record that exists already stays: from the refused row on, one by
    // one, each refusal skipped as a quiet statement skips it.
    for (size_t r = size_t(done); r < rows.size(); ++r)
        if (!kind.statement.run(rows[r], error))
            return false;
    return true;
}

bool CreateDerivedRecord(dao::Database& ics, QString& code, QString& name, dao::DbError* error)
{
    DerivedRecordWriter writer(ics);
    return writer.create(code, name, error);
}

}  // namespace voz
