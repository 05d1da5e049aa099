/*
 * Presents the rows of a data control's recordset as a Qt table, one column per field name given
 * at construction. The model keeps no copy of the rows: every count and cell is read from the
 * control's current recordset, and a field name is resolved to an index on each read. When the
 * control reports that it reopened its record source, the model resets so views drop their cached
 * rows. An edit positions the recordset on the edited row, converts the value for the column's
 * type, and updates; a refused write is cancelled and reported through writeFailed.
 */
#include "RecordsetTableModel.h"

#include "DataControl.h"

#include <cmath>

namespace forms {

RecordsetTableModel::RecordsetTableModel(DataControl* source, QStringList fields, QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), m_source(source), m_fields(std::move(fields)), m_captions(std::move(captions))
{
    // Reopening replaces the recordset, so views must drop every index and count they hold.
    connect(m_source, &DataControl::refreshed, this, &RecordsetTableModel::reset);
}

void RecordsetTableModel::reset()
{
    // Nothing happens between begin and end because the model has no state of its own; views
    // re-read the new recordset afterwards.
    beginResetModel();
    endResetModel();
}

int RecordsetTableModel::rowCount(const QModelIndex& parent) const
{
    // m_source is a QPointer, so a destroyed control gives zero rows.
    if (parent.isValid() || !m_source || !m_source->recordset())
        return 0;
    return m_source->recordset()->recordCount();
}

int RecordsetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

int RecordsetTableModel::fieldIndex(int column) const
{
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    // A name the recordset does not have gives -1, which data() and setData() treat as no cell.
    return rs ? rs->fieldIndex(m_fields.value(column)) : -1;
}

int RecordsetTableModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant RecordsetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int f = fieldIndex(index.column());
    if (f < 0)
        return {};
    return m_source->recordset()->valueAt(index.row(), f);
}

QVariant RecordsetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_captions.value(section, m_fields.value(section));
    return section + 1;
}

Qt::ItemFlags RecordsetTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordsetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_editable)
        return false;
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    const int f = fieldIndex(index.column());
    // Each write first moves the recordset's current row to the edited row.
    if (!rs || f < 0 || !rs->setAbsolutePosition(index.row()) || !rs->edit())
        return false;
    const dao::FieldType type = rs->field(f).type;
    const bool number = type == dao::FieldType::Double || type == dao::FieldType::Single || type == dao::FieldType::Currency;
    // Typed text follows the same rule as a bound field, so blank text in any column is written as
    // Null.
    if (value.typeId() == QMetaType::QString)
        rs->setValue(f, valueForColumn(value.toString(), type));
    else if (number && value.canConvert<double>() && !std::isfinite(value.toDouble()))
        rs->setValue(f, 0.0);
    else
        rs->setValue(f, value);
    if (!rs->update()) {
        // The error is read and put into the user's wording before cancelUpdate drops the refused
        // edit.
        const dao::DbError e = forUser(rs->lastError());
        rs->cancelUpdate();
        emit writeFailed(e.number, e.text);
        return false;
    }
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

}  // namespace forms
