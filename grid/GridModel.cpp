/*
 * Shows the data control's record set as a six-column table, reading cells straight from it and
 * keeping its own row count. A refresh appends rows when fetchMore caused it and the rows shown
 * are unchanged, and otherwise resets the model. fetchMore calls the installed callback, and
 * readOn and rowReaching repeat it. setData cleans a typed value and hands code changes to the
 * code-change callback. It writes other fields through writeValue and reports a refusal with the
 * row as it was read.
 */
#include "GridModel.h"

#include "chart/AccountRules.h"
#include "chart/ChartTotals.h"
#include "common/NumberFormats.h"
#include "core/NumberText.h"
#include "dao/Recordset.h"
#include "dao/SqlText.h"
#include "forms/DataControl.h"

#include <QScopedValueRollback>
#include <QTimer>

namespace voz {

GridModel::GridModel(forms::DataControl* source, QObject* parent) : QAbstractTableModel(parent), m_source(source)
{
    // Every refresh of the control decides the row count again; without this, m_rows would keep
    // the count from the first read.
    connect(m_source, &forms::DataControl::refreshed, this, &GridModel::sourceRefreshed);
}

void GridModel::sourceRefreshed()
{
    const int rows = m_source && m_source->recordset() ? m_source->recordset()->recordCount() : 0;
    // Read again with more rows: the rows shown stay when the last of them is where it was.
    if (m_fetching && rows >= m_rows && (m_rows == 0 || storedText(m_rows - 1, Code) == m_lastCode)) {
        // For example, with 100 rows shown, the read gives 200 and row 99 still holds the saved
        // code, so rows 100 to 199 are inserted and the current cell stays.
        if (rows > m_rows) {
            beginInsertRows(QModelIndex(), m_rows, rows - 1);
            m_rows = rows;
            endInsertRows();
        }
        return;
    }
    // While the reset is announced, m_resetting makes fetchMore wait; the rollback clears it when
    // this scope is left.
    const QScopedValueRollback resetting(m_resetting, true);
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

bool GridModel::canFetchMore(const QModelIndex& parent) const
{
    // With a limit of 100, 100 rows shown can ask for more, but 80 shown means the read came up
    // short. An empty callback or a limit of 0 never fetches.
    return !parent.isValid() && m_more && m_limit > 0 && rowCount() >= m_limit;
}

void GridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent) || m_fetching)
        return;
    // Asked while the rows are being reset (by a view or a checker answering
    // the reset): the rows are added once it is over.
    if (m_resetting) {
        QTimer::singleShot(0, this, [this] { fetchMore({}); });
        return;
    }
    m_fetching = true;
    // This is saved so that sourceRefreshed can tell whether the re-read rows begin with those
    // shown. A refresh is taken as an append only if it arrives before m_more returns, while
    // m_fetching is still set.
    m_lastCode = storedText(m_rows - 1, Code);
    m_more();
    m_fetching = false;
}

void GridModel::readOn(const std::function<bool()>& enough)
{
    while (canFetchMore(QModelIndex()) && !enough()) {
        const int before = rowCount();
        fetchMore(QModelIndex());
        // A read that adds no rows ends the loop, so it cannot spin while canFetchMore stays true.
        if (rowCount() <= before)
            break;
    }
}

int GridModel::rowReaching(const QString& code)
{
    // Rows come in code order: a code past the last row read may be further on.
    readOn([&] {
        // The comparison is case-insensitive, like rowOfCode. When looking for 1105 with 1200 as
        // the last row read, reading stops, since 1105 would have come before 1200.
        return rowOfCode(code) >= 0 || QString::compare(storedText(rowCount() - 1, Code), code, Qt::CaseInsensitive) >= 0;
    });
    return rowOfCode(code);
}

QString GridModel::fieldOf(int column)
{
    static const char* const fields[] = {"AcCode", "AcName", "AcAMT", "AcType", "AcRML", "AcSort"};
    return column >= 0 && column < ColumnCount ? QLatin1String(fields[column]) : QString();
}

QString GridModel::captionOf(int column)
{
    static const char* const captions[] = {"科目代號", "科目名稱", "期初餘額", "型        式", "位        置", "分類代碼"};
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(captions[column]) : QString();
}

int GridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_source || !m_source->recordset())
        return 0;
    // This is m_rows rather than the record count, so rows read beyond those announced stay hidden
    // until they are inserted.
    return m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_source || !m_source->recordset())
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    // A long name elided in its column is read whole from its tooltip.
    const bool nameTip = role == Qt::ToolTipRole && index.column() == Name;
    if (role != Qt::DisplayRole && role != Qt::EditRole && !nameTip)
        return {};
    dao::Recordset* rs = m_source->recordset();
    const int f = rs->fieldIndex(fieldOf(index.column()));
    if (f < 0 || index.row() >= rs->recordCount())
        return {};
    const QVariant v = rs->valueAt(index.row(), f);
    // The display shows the formatted amount and the editor shows the plain number; a null amount
    // is 0 in both.
    if (index.column() == Amount)
        return role == Qt::DisplayRole ? FormatNumber(v.isNull() ? 0.0 : v.toDouble(), QStringLiteral("Standard"))
                                       : dao::plainNumber(v.isNull() ? 0.0 : v.toDouble());
    return v.isNull() ? QVariant(QString()) : v;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    return orientation == Qt::Horizontal ? QVariant(captionOf(section)) : QVariant(section + 1);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

QString GridModel::storedText(int row, int column) const
{
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    if (!rs || row < 0 || row >= rs->recordCount())
        return {};
    const int f = rs->fieldIndex(fieldOf(column));
    const QVariant v = f < 0 ? QVariant() : rs->valueAt(row, f);
    return v.isNull() ? QString() : v.toString();
}

int GridModel::rowOfCode(const QString& code) const
{
    // Rows come in code order.
    int lo = 0, hi = rowCount() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::compare(storedText(mid, Code), code, Qt::CaseInsensitive);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // When the binary search misses, an exact-case scan over every row finds a code that the
    // search walked past.
    for (int r = 0; r < rowCount(); ++r)
        if (storedText(r, Code) == code)
            return r;
    return -1;
}

QVariantMap GridModel::rowValues(int row) const
{
    QVariantMap values;
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    if (!rs || row < 0 || row >= rs->recordCount())
        return values;
    for (int f = 0; f < rs->fieldCount(); ++f)
        values.insert(rs->field(f).name, rs->valueAt(row, f));
    return values;
}

QVariant GridModel::cleaned(int column, const QVariant& typed)
{
    const QString text = typed.isNull() ? QString() : typed.toString();
    switch (column) {
    case Code:
    case Name:
    case Sort:
        return text.trimmed().isEmpty() ? QString() : text;
    case Type:
        return NormalizeAcType(text.trimmed());
    case Position:
        return NormalizeAcRML(text.trimmed());
    case Amount:
        // A bad amount is 0, without a message.
        return platform::readNumber(text).value_or(0.0);
    default:
        return typed;
    }
}

bool GridModel::writeValue(int row, int column, const QVariant& value, dao::DbError* error)
{
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    const int f = rs ? rs->fieldIndex(fieldOf(column)) : -1;
    // This positions the record set on the row and opens an edit. If either step fails, it returns
    // false, with the record set's error when there is a record set.
    if (!rs || f < 0 || !rs->setAbsolutePosition(row) || !rs->edit()) {
        if (error && rs)
            *error = rs->lastError();
        return false;
    }
    rs->setValue(f, value);
    const QString code = storedText(row, Code);
    // TotalsWrite is given the code before the write. Only after a successful update is it given
    // the code the row now holds, which is the new value when the code column changed.
    TotalsWrite totals(code);
    if (!rs->update()) {
        if (error)
            *error = rs->lastError();
        rs->cancelUpdate();
        return false;
    }
    totals.written(column == Code ? value.toString() : code);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_editable)
        return false;
    const int row = index.row();
    const QVariant v = cleaned(index.column(), value);
    if (index.column() == Code) {
        const QString oldCode = storedText(row, Code);
        const QString newCode = v.toString();
        if (oldCode == newCode)
            return true;
        // When a code-change callback is set, it does the whole change and its answer is returned;
        // the generic write below is skipped.
        if (m_codeChange)
            return m_codeChange(row, oldCode, newCode);
    }
    // An amount is written even when unchanged, so amountSaved still fires. Other columns skip the
    // write when the cleaned text equals the stored text.
    if (index.column() != Amount && v.toString() == storedText(row, index.column()))
        return true;
    dao::DbError e;
    // The row is taken before the write so that a listener to writeFailed gets the row as it was
    // read.
    const QVariantMap stored = rowValues(row);
    if (!writeValue(row, index.column(), v, &e)) {
        emit writeFailed(index.column(), e, stored);
        return false;
    }
    if (index.column() == Amount)
        emit amountSaved(storedText(row, Code));
    return true;
}

}  // namespace voz
