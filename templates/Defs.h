/*
 * Inline helpers that turn a column or key into a dao definition, so that each table definition
 * reads as one call per column. text is the only helper that sets a size; typed leaves size at the
 * FieldDef default. dbl, date and memo always make optional fields, while lng and text can be
 * required. withDefault takes a finished FieldDef by value and returns the changed copy, so it
 * wraps another helper. The header also declares the table builders and per-database lists that
 * the table source files define.
 */
#pragma once

// Shorthand for the table definitions, kept out of the public header.

#include "dao/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace templates::defs {

inline dao::FieldDef text(const QString& name, int size, bool required = false)
{
    dao::FieldDef f;
    f.name = name;
    f.type = dao::FieldType::Text;
    f.size = size;
    f.required = required;
    return f;
}

inline dao::FieldDef typed(const QString& name, dao::FieldType type, bool required = false)
{
    dao::FieldDef f;
    f.name = name;
    f.type = type;
    f.required = required;
    return f;
}

// Double fields are always optional here; requiring one would need typed directly.
inline dao::FieldDef dbl(const QString& name) { return typed(name, dao::FieldType::Double); }
inline dao::FieldDef lng(const QString& name, bool required = false) { return typed(name, dao::FieldType::Long, required); }
inline dao::FieldDef date(const QString& name) { return typed(name, dao::FieldType::Date); }
inline dao::FieldDef memo(const QString& name) { return typed(name, dao::FieldType::Memo); }

// Takes the field by value and returns the copy, e.g. withDefault(dbl("AcAMT"), 0.0).
inline dao::FieldDef withDefault(dao::FieldDef f, const QVariant& value)
{
    f.defaultValue = value;
    return f;
}

inline dao::IndexDef primaryKey(const QString& name, const QStringList& fields)
{
    dao::IndexDef i;
    i.name = name;
    i.fields = fields;
    // A primary key is always marked unique as well.
    i.primary = true;
    i.unique = true;
    return i;
}

// Secondary indexes are named after their column, as the screens refer to them.
inline dao::IndexDef index(const QString& field)
{
    // Leaves primary and unique at their IndexDef defaults, e.g. index("AcSort") gives a
    // one-column index named "AcSort".
    dao::IndexDef i;
    i.name = field;
    i.fields = {field};
    return i;
}

inline dao::RelationDef relation(const QString& parent, const QString& child, const QString& field)
{
    dao::RelationDef r;
    // The name joins parent and child, e.g. relation("GLF010", "GLF030", "AcCode") is named
    // "GLF010GLF030", and the one field name is used on both sides.
    r.name = parent + child;
    r.table = parent;
    r.foreignTable = child;
    r.fields = {field};
    r.foreignFields = {field};
    return r;
}

// Tables more than one database carries.
dao::TableDef chartOfAccounts();                    // GLF010
dao::TableDef parameters(const QString& tableName); // GLSPAR and its siblings
dao::TableDef versionTable();                       // xVersion

QList<dao::TableDef> glsTables();
QList<dao::RelationDef> glsRelations();
QList<dao::TableDef> icsTables();
QList<dao::TableDef> vatTables();
QList<dao::TableDef> aisTables();
QList<dao::TableDef> errorMsgTables();
QList<dao::TableDef> menuTables();

}  // namespace templates::defs
