/*
 * Builds the table definitions that several template databases share: the chart of accounts, a
 * settings table keyed by form, frame and label, and a version table, each put together from the
 * helpers in Defs.h. The list functions then assemble the complete table sets of the VAT, AIS,
 * error-message and menu databases. The AIS set adds its own settings table keyed by form, object
 * and property. Every builder returns a new TableDef by value, so a caller can change what it
 * receives without touching another caller's copy.
 */
#include "Defs.h"

namespace templates::defs {

using dao::TableDef;

// AcCode is the only required field and alone forms the primary key "Seckey". AcAMT carries a
// default of 0.0.
TableDef chartOfAccounts()
{
    TableDef t;
    t.name = "GLF010";
    t.fields = {
        text("AcCode", 10, true),
        text("AcName", 50),
        text("AcType", 1),
        text("AcRML", 1),
        text("AcDC", 1),
        text("AcSort", 10),
        text("AcCTS", 10),
        text("AcPage", 1),
        withDefault(dbl("AcAMT"), 0.0),
    };
    t.indexes = {primaryKey("Seckey", {"AcCode"}), index("AcSort")};
    return t;
}

// Each program keeps its settings as form / frame / label rows, so a setting
// is found by where the user sees it.
TableDef parameters(const QString& tableName)
{
    // The caller picks the table name, so VATPAR, AISPAR, ICSPAR and GLSPAR all share this
    // structure. Its three required key columns together form the primary key, so each
    // form/frame/label triple holds at most one row.
    TableDef t;
    t.name = tableName;
    t.fields = {
        text("xForm", 50, true),
        text("Frame", 50, true),
        text("Label", 50, true),
        text("xBegin", 100),
        text("xEnd", 100),
        text("Note", 255),
    };
    t.indexes = {primaryKey("PrimaryKey", {"xForm", "Frame", "Label"})};
    return t;
}

// The structure upgrade compares this number with the one it knows.
TableDef versionTable()
{
    // xVersion is a required Long and the sole primary-key column, so each version number appears
    // once.
    TableDef t;
    t.name = "xVersion";
    t.fields = {
        lng("xVersion", true),
        text("VersionValue", 20),
        text("Description", 100),
    };
    t.indexes = {primaryKey("PrimaryKey", {"xVersion"})};
    return t;
}

QList<TableDef> vatTables()
{
    // The VAT database carries the same chart of accounts as GLS, plus VATPAR and the version
    // table.
    return {chartOfAccounts(), parameters("VATPAR"), versionTable()};
}

QList<TableDef> aisTables()
{
    // The key spans form, object and property, so a form can hold one value for each property of
    // each of its objects.
    TableDef settings;
    settings.name = "RoZorPar";
    settings.fields = {
        text("FormName", 100, true),
        text("ObjectName", 50, true),
        text("ObjectProperty", 50, true),
        text("PropertyValue", 255),
    };
    settings.indexes = {primaryKey("PrimaryKey", {"FormName", "ObjectName", "ObjectProperty"})};
    // Unlike the VAT set, the AIS set has no version table.
    return {parameters("AISPAR"), settings};
}

QList<TableDef> errorMsgTables()
{
    TableDef t;
    t.name = "ErrorMsg";
    t.fields = {
        text("WrongID", 10, true),
        text("Processor", 255),
        text("SystemProcessor", 255),
    };
    t.indexes = {primaryKey("PrimaryKey", {"WrongID"})};
    return {t};
}

QList<TableDef> menuTables()
{
    TableDef t;
    t.name = "GLSMenu";
    t.fields = {
        text("ProgramID", 10, true),
        text("Caption", 50),
        text("Command", 100),
        text("MenuGroup", 20),
        lng("SortOrder"),
    };
    t.indexes = {primaryKey("PrimaryKey", {"ProgramID"}), index("MenuGroup")};
    return {t};
}

}  // namespace templates::defs
