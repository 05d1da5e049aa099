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
    : m_item(ics, QStringLiteral("INSERT INTO ICF220 (ItemCode, ItemName, PointN, SafeQTY, StdCost, SalePrice, Rebate) "
                                 "VALUES (?, ?, 2, 0, 0, 0, 10);")),
      m_customer(ics, QStringLiteral("INSERT INTO ICF110 (CustomerID, Alias, CompanyName, AcCodeAR, AcCodeNR, CreditAMT) "
                                     "VALUES (?, ?, ?, ?, '1121', 0);")),
      m_supplier(ics, QStringLiteral("INSERT INTO ICF120 (SupplierID, Alias, CompanyName, AcCodeAP, AcCodeNP, CreditAMT) "
                                     "VALUES (?, ?, ?, ?, '2121', 0);"))
{
}

bool DerivedRecordWriter::create(QString& code, QString& name, dao::DbError* error)
{
    if (code.size() <= 4)
        return true;
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash >= 0)
        name = name.mid(dash + 1);
    if (name.isNull())
        name = QString(QLatin1String(""));
    const QString prefix = code.left(4);
    if (prefix == QLatin1String("1131"))
        return m_item.run({code, name.left(ItemNameWidth)}, error);
    if (prefix == QLatin1String("1123"))
        return m_customer.run({code, name.left(AliasWidth), name.left(CompanyNameWidth), code}, error);
    if (prefix == QLatin1String("2122"))
        return m_supplier.run({code, name.left(AliasWidth), name.left(CompanyNameWidth), code}, error);
    return true;
}

bool CreateDerivedRecord(dao::Database& ics, QString& code, QString& name, dao::DbError* error)
{
    DerivedRecordWriter writer(ics);
    return writer.create(code, name, error);
}

}  // namespace voz
