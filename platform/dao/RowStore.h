#pragma once

#include "FieldType.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace dao {

// The rows of an open record set, shared by its clones. Row ids never change:
// a deleted row stays in `rows`, marked, so bookmarks of clones stay valid.
struct RowStore {
    QList<FieldInfo> columns;
    std::vector<QVariantList> rows;
    std::vector<bool> deleted;
    std::vector<qint64> live;      // ids of rows not deleted, ascending

    // Where writes go when the set is updatable.
    QString baseTable;
    QList<int> keyColumns;         // result columns of the base table's primary key
    QList<int> baseColumns;        // result columns that are fields of the base table
    QStringList baseNames;         // their field names in the base table, pairwise
    bool updatable = false;

    // Rows whose fields were read, by this set and its clones together.
    qint64 rowsRead = 0;

    int columnIndex(const QString& name) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    void rebuildLive()
    {
        live.clear();
        for (qint64 i = 0; i < qint64(rows.size()); ++i)
            if (!deleted[size_t(i)])
                live.push_back(i);
    }
};

}  // namespace dao
