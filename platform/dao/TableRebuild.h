#pragma once

#include "Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace dao {

// A table written anew, for structure changes an engine cannot make in place:
// the new form is created under a scratch name, the rows copied, the old table
// dropped and its name taken.
struct RebuildPlan {
    TableDef target;                 // fields, primary key and the indexes to put back
    QList<RelationDef> asChild;      // references this table makes
    QStringList expressions;         // per target field, SQL over the old columns; empty: the default
    QString where;                   // rows to keep; empty: all
};

}  // namespace dao
