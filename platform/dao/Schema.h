#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dao {

// Table definitions, independent of the engine: the templates are written
// once with these and created on every engine; the structure upgrade reads
// and writes them through the same types.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;               // Text only
    bool required = false;      // NOT NULL
    QVariant defaultValue;      // invalid: none
    bool allowZeroLength = true;
    QString description;
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool ignoreNulls = false;
    bool foreign = false;       // created by a relation; not copied on its own
};

// child (foreignTable.foreignFields) refers to parent (table.fields)
struct RelationDef {
    QString name;
    QString table;              // parent (primary) table
    QString foreignTable;       // child table
    QStringList fields;         // parent columns
    QStringList foreignFields;  // child columns, pairwise
    int attributes = 0;
};

// Table attributes as reported by introspection: 0 is an ordinary table.
namespace tableattr {
constexpr int Ordinary = 0;
constexpr int System = 0x80000002;
constexpr int Hidden = 1;
constexpr int Linked = 0x40000000;
}  // namespace tableattr

struct TableInfo {
    QString name;
    int attributes = tableattr::Ordinary;
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;

    const FieldDef* field(const QString& n) const
    {
        for (const auto& f : fields)
            if (f.name.compare(n, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
    QStringList primaryKey() const
    {
        for (const auto& i : indexes)
            if (i.primary)
                return i.fields;
        return {};
    }
};

}  // namespace dao
