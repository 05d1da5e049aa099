/*
 * Builders for dao::FieldDef and dao::IndexDef that take the common settings as arguments with
 * defaults; makeIndex turns unique on whenever primary is set, so a primary index is always
 * unique.
 */
#pragma once

#include "dao/Schema.h"

// Short forms for the table definitions the tests build.
inline dao::FieldDef makeField(const QString& name, dao::FieldType type, int size = 0, bool required = false,
                               const QVariant& defaultValue = {})
{
    dao::FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.required = required;
    f.defaultValue = defaultValue;
    return f;
}

inline dao::IndexDef makeIndex(const QString& name, const QStringList& fields, bool primary = false,
                               bool unique = false, bool foreign = false)
{
    dao::IndexDef i;
    i.name = name;
    i.fields = fields;
    i.primary = primary;
    i.unique = unique || primary;
    i.foreign = foreign;
    return i;
}
