/*
 * Defines the tables of the general-ledger database: voucher headers and lines, fixed assets,
 * notes, banks and bank accounts, goods records, voucher templates, phrases, and the
 * classification, statement-section and cash-flow code tables. The individual builders stay in an
 * anonymous namespace. Only glsTables and glsRelations are visible outside, and Templates.cpp
 * reaches them through Kind::Gls. glsTables adds the shared chart of accounts, version table and
 * GLSPAR to these tables. glsRelations links the chart of accounts to voucher lines and fixed
 * assets on AcCode.
 */
#include "Defs.h"

namespace templates::defs {

using dao::TableDef;

namespace {

TableDef voucherHeaders()
{
    TableDef t;
    // The header is keyed on VoucherNo alone, so a voucher number can be used only once, whatever
    // its date. VouDate has its own secondary index.
    t.name = "GLF020";
    t.fields = {
        date("VouDate"),
        text("VoucherNo", 12, true),
        text("VouKind", 1),
        text("PrintMark", 1),
        text("Belong", 1),
        date("CreateDate"),
        text("CreatePeople", 20),
        text("AllotUnifyNo", 12),
        text("SysNote", 20),
        text("xCurrency", 10),
        dbl("ExchangeRate"),
        date("RateDate"),
    };
    t.indexes = {primaryKey("Seckey", {"VoucherNo"}), index("VouDate")};
    return t;
}

TableDef voucherLines()
{
    TableDef t;
    // Lines are keyed on voucher number plus VouSEQ. VouSEQ is four characters of text, so
    // sequences compare as text: "10" sorts before "9" unless written with leading zeros.
    t.name = "GLF030";
    t.fields = {
        text("VoucherNo", 12, true),
        text("VouSEQ", 4, true),
        text("AcCode", 10),
        text("VouRemark", 100),
        text("Control", 100),
        text("VouType", 1),
        dbl("Debit"),
        dbl("Credit"),
        text("GroupID", 12),
        text("Notes", 30),
        text("CheckNo", 10),
        dbl("RejectAMT"),
        text("RejectValue", 100),
        text("AuditSymbol", 10),
        dbl("ForeignDebit"),
        dbl("ForeignCredit"),
    };
    // The AcCode index sits on the child side of the GLF010 relation built in glsRelations.
    t.indexes = {primaryKey("Seckey", {"VoucherNo", "VouSEQ"}), index("AcCode")};
    return t;
}

TableDef fixedAssets()
{
    TableDef t;
    // Two account columns: AcCode is indexed and is the column the GLF010 relation uses.
    // DeprAcCode carries no index or relation.
    t.name = "GLF050";
    t.fields = {
        text("AssetNo", 10, true),
        text("AssetName", 50),
        text("AcCode", 10),
        text("DeprAcCode", 10),   // where the yearly depreciation is booked
        date("GetDate"),
        dbl("Quantity"),
        dbl("Cost"),
        lng("Life"),              // months
        dbl("Salvage"),
        text("DeprMethod", 1),
        dbl("AccumDepr"),
        text("Location", 30),
        text("Custodian", 20),
        text("Notes", 50),
    };
    t.indexes = {primaryKey("Seckey", {"AssetNo"}), index("AcCode")};
    return t;
}

TableDef notes()
{
    TableDef t;
    t.name = "GLF060";
    t.fields = {
        text("CheckNo", 10, true),
        text("NoteKind", 1),      // R receivable, P payable
        date("IssueDate"),
        date("DueDate"),
        text("AcCode", 10),
        dbl("Amount"),
        text("BankNo", 10),
        text("Drawer", 50),
        text("Status", 1),
        text("VoucherNo", 12),
        text("Notes", 50),
    };
    // Notes get a second secondary index on DueDate besides the account one.
    t.indexes = {primaryKey("Seckey", {"CheckNo"}), index("AcCode"), index("DueDate")};
    return t;
}

TableDef banks()
{
    TableDef t;
    // Banks hold only a number and a name. GLF06B refers to them through BankNo, with no relation
    // declared.
    t.name = "GLF06A";
    t.fields = {text("BankNo", 10, true), text("BankName", 50)};
    t.indexes = {primaryKey("Seckey", {"BankNo"})};
    return t;
}

TableDef bankAccounts()
{
    TableDef t;
    // Keyed on AcCode under the primary-key name "PrimaryKey", while the other ledger tables here
    // use "Seckey".
    t.name = "GLF06B";
    t.fields = {
        text("AcCode", 10, true),
        text("AcName", 50),
        text("BankNo", 10),
        text("AccountNo", 16),
        text("Notes", 50),
    };
    t.indexes = {primaryKey("PrimaryKey", {"AcCode"})};
    return t;
}

TableDef goodsRecords()
{
    TableDef t;
    t.name = "GLF080";
    t.fields = {
        text("RecordNo", 12, true),
        date("RecordDate"),
        text("AcCode", 10),
        text("ItemName", 50),
        text("Unit", 10),
        dbl("Quantity"),
        dbl("Price"),
        dbl("Amount"),
        text("VoucherNo", 12),
        text("Notes", 50),
    };
    t.indexes = {primaryKey("Seckey", {"RecordNo"}), index("AcCode")};
    return t;
}

TableDef voucherTemplates()
{
    TableDef t;
    // This header and GLF0301 mirror GLF020 and GLF030 in fewer columns and share their key
    // layout.
    t.name = "GLF0201";
    t.fields = {text("VoucherNo", 12, true), text("VoucherName", 50), text("VouKind", 1)};
    t.indexes = {primaryKey("Seckey", {"VoucherNo"})};
    return t;
}

TableDef voucherTemplateLines()
{
    TableDef t;
    t.name = "GLF0301";
    t.fields = {
        text("VoucherNo", 12, true),
        text("VouSEQ", 4, true),
        text("AcCode", 10),
        text("VouRemark", 100),
        dbl("Debit"),
        dbl("Credit"),
    };
    t.indexes = {primaryKey("Seckey", {"VoucherNo", "VouSEQ"}), index("AcCode")};
    return t;
}

TableDef phrases()
{
    TableDef t;
    t.name = "GLF510";
    t.fields = {text("PhraseNo", 10, true), text("Phrase", 100)};
    t.indexes = {primaryKey("Seckey", {"PhraseNo"})};
    return t;
}

TableDef classificationCodes()
{
    TableDef t;
    t.name = "GLF610";
    // Keyed on AcSort, the same column name that GLF010 carries with its own secondary index.
    t.fields = {text("AcSort", 10, true), text("SortName", 50)};
    t.indexes = {primaryKey("Seckey", {"AcSort"})};
    return t;
}

// Statement sections the reports group the classes under.
TableDef statementSections()
{
    TableDef t;
    t.name = "GLF810";
    t.fields = {text("SortNo", 10, true), text("SortName", 50), text("Statement", 1)};
    t.indexes = {primaryKey("Seckey", {"SortNo"})};
    return t;
}

TableDef cashFlowCodes()
{
    TableDef t;
    t.name = "GLF910";
    // The key column is spelled AcCTs here and AcCTS in GLF010.
    t.fields = {text("AcCTs", 10, true), text("CTsName", 50)};
    t.indexes = {primaryKey("Seckey", {"AcCTs"})};
    return t;
}

}  // namespace

QList<TableDef> glsTables()
{
    // GLF010 comes first in the list. build() creates tables in list order, together with the
    // relations in which each is the child, so GLF010 already exists when GLF030 and GLF050 are
    // created with their relations to it.
    return {
        chartOfAccounts(),
        voucherHeaders(),
        voucherLines(),
        fixedAssets(),
        notes(),
        banks(),
        bankAccounts(),
        goodsRecords(),
        voucherTemplates(),
        voucherTemplateLines(),
        phrases(),
        classificationCodes(),
        statementSections(),
        cashFlowCodes(),
        versionTable(),
        parameters("GLSPAR"),
    };
}

// An account still booked or carried as an asset cannot be deleted.
QList<dao::RelationDef> glsRelations()
{
    // Both relations go from GLF010 on AcCode. In build() each is passed along with the child
    // table it names.
    return {
        relation("GLF010", "GLF030", "AcCode"),
        relation("GLF010", "GLF050", "AcCode"),
    };
}

}  // namespace templates::defs
