/*
 * Defines the tables of the inventory database: customers, suppliers, item categories, items,
 * posting rules per bill kind, and bill headers and lines, plus ICSPAR and the shared version
 * table. The builders stay in an anonymous namespace, and icsTables alone lists them, in the order
 * build() creates them. This database declares no relations, since relations() returns an empty
 * list for every kind but Gls. So account codes and item codes held here are plain text columns
 * that build() gives no declared link to other tables.
 */
#include "Defs.h"

namespace templates::defs {

using dao::TableDef;

namespace {

TableDef customers()
{
    TableDef t;
    t.name = "ICF110";
    t.fields = {
        text("CustomerID", 10, true),
        text("Alias", 20),
        text("CompanyName", 50),
        text("UnifyNo", 8),
        text("CloseDay", 2),
        text("AcCodeAR", 10),
        text("AcCodeNR", 10),
        dbl("CreditAMT"),
        text("Contact", 20),
        text("Phone", 20),
        text("Address", 100),
    };
    // Both receivable account columns get secondary indexes of their own, named after the column.
    t.indexes = {primaryKey("Seckey", {"CustomerID"}), index("AcCodeAR"), index("AcCodeNR")};
    return t;
}

TableDef suppliers()
{
    TableDef t;
    t.name = "ICF120";
    t.fields = {
        text("SupplierID", 10, true),
        text("Alias", 20),
        text("CompanyName", 50),
        text("UnifyNo", 8),
        text("CloseDay", 2),
        text("AcCodeAP", 10),
        text("AcCodeNP", 10),
        dbl("CreditAMT"),
        text("Contact", 20),
        text("Phone", 20),
        text("Address", 100),
    };
    // Suppliers mirror customers column for column, with AP/NP account columns in place of AR/NR.
    t.indexes = {primaryKey("Seckey", {"SupplierID"}), index("AcCodeAP"), index("AcCodeNP")};
    return t;
}

TableDef categories()
{
    TableDef t;
    t.name = "ICF210";
    t.fields = {
        text("Category", 10, true),
        text("CategoryName", 50),
        text("AcCode", 10),    // stock account
        text("AcCodeS", 10),   // sales account
    };
    // Each of the two account columns gets its own secondary index.
    t.indexes = {primaryKey("Seckey", {"Category"}), index("AcCode"), index("AcCodeS")};
    return t;
}

TableDef items()
{
    TableDef t;
    t.name = "ICF220";
    t.fields = {
        text("ItemCode", 20, true),
        text("ItemName", 50),
        text("Unit", 10),
        lng("PointN"),
        dbl("SafeQTY"),
        dbl("StdCost"),
        dbl("SalePrice"),
        dbl("Rebate"),
        text("Category", 10),
    };
    // ItemCode is twenty characters, twice the width of the other codes here, and is the whole
    // primary key. Category has a secondary index.
    t.indexes = {primaryKey("Seckey", {"ItemCode"}), index("Category")};
    return t;
}

// Which accounts a bill of each kind posts to.
TableDef postingRules()
{
    TableDef t;
    t.name = "ICF230";
    t.fields = {
        text("BillCode", 2, true),
        text("BillName", 20),
        text("AcCodeD", 10),
        text("AcCodeC", 10),
    };
    // BillCode is two characters, the same width as ICF240's BillCode. Both account columns are
    // indexed.
    t.indexes = {primaryKey("Seckey", {"BillCode"}), index("AcCodeD"), index("AcCodeC")};
    return t;
}

TableDef billHeaders()
{
    TableDef t;
    t.name = "ICF240";
    t.fields = {
        text("BillNo", 12, true),
        text("BillCode", 2),
        date("BillDate"),
        date("InvoiceDate"),
        text("TaxType", 1),
        text("Belong", 1),
        date("CreateDate"),
        text("CreatePeople", 20),
        dbl("ExchangeRate"),
        text("SysNote", 10),
    };
    // Headers are keyed on BillNo alone, and BillDate has a secondary index.
    t.indexes = {primaryKey("Seckey", {"BillNo"}), index("BillDate")};
    return t;
}

TableDef billLines()
{
    TableDef t;
    t.name = "ICF250";
    t.fields = {
        text("BillNo", 12, true),
        text("BillSEQ", 4, true),
        text("ItemCode", 20),
        dbl("QTY"),
        dbl("Price"),
        dbl("AMT"),
        dbl("MavgCost"),
        dbl("YavgCost"),
        dbl("CavgCost"),
        dbl("TaxAMT"),
        dbl("ForeignAMT"),
        dbl("Rebate"),
    };
    // Lines are keyed on bill number plus the four-character text BillSEQ. ItemCode is indexed.
    t.indexes = {primaryKey("Seckey", {"BillNo", "BillSEQ"}), index("ItemCode")};
    return t;
}

}  // namespace

QList<TableDef> icsTables()
{
    return {
        customers(),
        suppliers(),
        categories(),
        items(),
        postingRules(),
        billHeaders(),
        billLines(),
        parameters("ICSPAR"),
        versionTable(),
    };
}

}  // namespace templates::defs
