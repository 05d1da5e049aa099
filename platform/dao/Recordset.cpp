/*
 * Moves a cursor over row ids held in a RowStore that clones share: `live` lists the ids not
 * deleted in ascending order, and m_row is one of them or a sentinel off either end. Moves and
 * counts ask the store to list more keys when they reach past what it has listed so far. An edit
 * or add collects values in m_buffer, flagging each set field in m_dirty. update checks key
 * changes and text sizes, then writes an UPDATE conditioned on the values as read, or an INSERT,
 * and stores the written row back into the shared store.
 */
#include "Recordset.h"
#include "KeyChange.h"

#include "RowStore.h"
#include "SqlText.h"

#include <algorithm>
#include <limits>

namespace dao {
namespace {
constexpr qint64 BeforeFirst = -1;
// AfterLast is the largest qint64, so a search for it in `live` lands past every id; movePrevious
// and move rely on that to step back to the last row.
constexpr qint64 AfterLast = std::numeric_limits<qint64>::max();
}  // namespace

Recordset::Recordset(Connection* db, RecordsetType type, std::shared_ptr<RowStore> store, QString sql)
    : m_db(db), m_type(type), m_store(std::move(store)), m_sql(std::move(sql))
{
    m_row = m_store->live.empty() ? AfterLast : m_store->live.front();
}

Recordset::~Recordset() = default;

bool Recordset::updatable() const
{
    // A snapshot is never updatable, even over a store that could be written.
    return m_type == RecordsetType::Dynaset && m_store->updatable;
}

bool Recordset::fail(int number, const QString& text)
{
    m_error = DbError::make(number, text);
    return false;
}

int Recordset::liveIndex() const
{
    const auto& live = m_store->live;
    // Binary search relies on `live` being ascending; a sentinel or a deleted id is not found and
    // gives -1.
    auto it = std::lower_bound(live.begin(), live.end(), m_row);
    if (it == live.end() || *it != m_row)
        return -1;
    return int(it - live.begin());
}

bool Recordset::hasCurrent() const
{
    // The bound on rowCount covers a closed set, whose fresh store has no rows at all.
    return m_row >= 0 && m_row != AfterLast && m_row < m_store->rowCount() && !m_store->deleted[size_t(m_row)];
}

bool Recordset::listed(qint64 position) const
{
    RowStore& s = *m_store;
    // `live` omits deleted ids, so the shortfall is added to every id listed so far. Example: 100
    // ids listed, 95 live, position 120 asks for 100 + 121 - 95 = 126 ids, 26 more, which makes
    // 121 live. The loop repeats only when a page still leaves it short, and stops once everything
    // is listed.
    while (!s.listedAll() && qint64(s.live.size()) <= position)
        if (!s.listRows(s.rowCount() + position + 1 - qint64(s.live.size()), &m_error))
            return false;
    return true;
}

bool Recordset::noRows() const
{
    // Lists until one live row exists or nothing is left; a failed listing counts as no rows, its
    // error kept in m_error.
    return !m_store->listLive(&m_error) || m_store->live.empty();
}

bool Recordset::bof() const
{
    if (noRows())
        return true;
    return m_row == BeforeFirst;
}

bool Recordset::eof() const
{
    if (noRows())
        return true;
    return m_row == AfterLast;
}

bool Recordset::moveFirst()
{
    // Every move first drops a pending edit or add, without an error.
    cancelUpdate();
    if (noRows()) {
        m_row = AfterLast;
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    }
    m_row = m_store->live.front();
    return true;
}

bool Recordset::moveLast()
{
    cancelUpdate();
    // The last row is known only once every key is listed, so all of them are listed first.
    if (!m_store->listRows(-1, &m_error))
        return false;
    if (m_store->live.empty()) {
        m_row = AfterLast;
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    }
    m_row = m_store->live.back();
    return true;
}

bool Recordset::moveNext()
{
    cancelUpdate();
    if (m_row == AfterLast)
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    const auto& live = m_store->live;
    // The first id after the current one; from BeforeFirst, whose id is -1, this is the first
    // listed row.
    auto it = std::upper_bound(live.begin(), live.end(), m_row);
    if (it == live.end() && !m_store->listedAll()) {
        // Listing appends to `live`, which may move its elements, so the place is kept as an index
        // and the iterator taken again afterwards.
        const auto at = it - live.begin();
        if (!listed(at))
            return false;
        it = live.begin() + at;
    }
    m_row = it == live.end() ? AfterLast : *it;
    return true;
}

bool Recordset::movePrevious()
{
    cancelUpdate();
    if (m_row == BeforeFirst)
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    // From AfterLast every key is listed first, so the row before it really is the last one.
    if (m_row == AfterLast && !m_store->listRows(-1, &m_error))
        return false;
    const auto& live = m_store->live;
    auto it = std::lower_bound(live.begin(), live.end(), m_row);
    // From the first row this gives BeforeFirst; from AfterLast, the last id.
    m_row = it == live.begin() ? BeforeFirst : *(it - 1);
    return true;
}

bool Recordset::move(int rows)
{
    if (rows == 0)
        return true;
    cancelUpdate();
    if (m_row == AfterLast && !m_store->listRows(-1, &m_error))
        return false;
    const auto& live = m_store->live;
    qint64 idx;
    if (m_row == BeforeFirst)
        idx = -1;
    else if (m_row == AfterLast)
        idx = qint64(live.size());
    else
        idx = std::lower_bound(live.begin(), live.end(), m_row) - live.begin();
    // Moving further out from an end fails. Example: at index 3, move(-5) gives target -2 and
    // lands on BeforeFirst; a move of 10 over 8 rows lands on AfterLast.
    if ((idx < 0 && rows < 0) || (idx >= qint64(live.size()) && rows > 0))
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    const qint64 target = idx + rows;
    // A negative target needs no listing: the loop in listed never runs for it.
    if (!listed(target))
        return false;
    if (target < 0)
        m_row = BeforeFirst;
    else if (target >= qint64(live.size()))
        m_row = AfterLast;
    else
        m_row = live[size_t(target)];
    return true;
}

int Recordset::recordCount() const
{
    // Counts every row, not only those visited: the listed live ids plus the store's count of
    // those not yet listed, which may run a COUNT query once.
    return int(qint64(m_store->live.size()) + m_store->unlisted(&m_error));
}

int Recordset::absolutePosition() const
{
    return liveIndex();
}

bool Recordset::setAbsolutePosition(int position)
{
    cancelUpdate();
    // The negative check comes first so nothing is listed for it; listing comes before the size
    // check so keys up to `position` are there to check.
    if (position < 0 || !listed(position) || position >= qint64(m_store->live.size()))
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    m_row = m_store->live[size_t(position)];
    return true;
}

Bookmark Recordset::bookmark() const
{
    // A bookmark is the row's id in the shared store, so a bookmark from one set also works on its
    // clones.
    return hasCurrent() ? m_row : -1;
}

bool Recordset::setBookmark(Bookmark bookmark)
{
    cancelUpdate();
    if (bookmark < 0 || bookmark >= m_store->rowCount() || m_store->deleted[size_t(bookmark)])
        return fail(3159, QStringLiteral("Not a valid bookmark."));
    m_row = bookmark;
    return true;
}

std::unique_ptr<Recordset> Recordset::clone() const
{
    // The clone shares the store, its deletions and counters, but starts before the first row with
    // no edit.
    std::unique_ptr<Recordset> c(new Recordset(m_db, m_type, m_store, m_sql));
    c->m_row = BeforeFirst;
    return c;
}

int Recordset::fieldCount() const
{
    return int(m_store->columns.size());
}

const FieldInfo& Recordset::field(int index) const
{
    return m_store->columns.at(index);
}

int Recordset::fieldIndex(const QString& name) const
{
    return m_store->columnIndex(name);
}

QVariant Recordset::value(int index) const
{
    if (index < 0 || index >= fieldCount()) {
        m_error = DbError::make(err::FieldNotFound, QStringLiteral("Item not found in this collection."));
        return {};
    }
    // While editing or adding, reads come from the buffer, so a value just set is what is read
    // back.
    if (m_editMode != EditMode::None)
        return m_buffer.value(index);
    if (!hasCurrent()) {
        m_error = DbError::make(err::NoCurrentRecord, QStringLiteral("No current record."));
        return {};
    }
    // Each row counts once however many fields of it are read; the -2 start matches neither an id
    // nor BeforeFirst.
    if (m_row != m_lastReadRow) {
        m_lastReadRow = m_row;
        ++m_store->rowsRead;
    }
    return fieldOf(m_row, index);
}

QVariant Recordset::fieldOf(qint64 row, int index) const
{
    // A key is at hand without reading the row: a search by key reads no window.
    const int key = m_store->keyed() ? m_store->keyPosition(index) : -1;
    if (key >= 0)
        return m_store->keyValue(row, key);
    // Reading a row may query the engine for its window; a failure leaves its error in m_error and
    // gives an invalid QVariant.
    const QVariantList* values = m_store->row(row, &m_error);
    return values ? values->value(index) : QVariant();
}

QVariant Recordset::value(const QString& name) const
{
    return value(fieldIndex(name));
}

QVariant Recordset::valueAt(int position, int index) const
{
    // valueAt moves nothing and counts nothing; an out-of-range position gives an invalid QVariant
    // without setting an error.
    if (position < 0 || index < 0 || index >= fieldCount() || !listed(position)
        || position >= qint64(m_store->live.size()))
        return {};
    return fieldOf(m_store->live[size_t(position)], index);
}

bool Recordset::setValue(int index, const QVariant& value)
{
    if (m_editMode == EditMode::None)
        return fail(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (index < 0 || index >= fieldCount())
        return fail(err::FieldNotFound, QStringLiteral("Item not found in this collection."));
    // The buffer has fieldCount entries, set up by edit or addNew, so the index checked above is
    // in range.
    m_buffer[index] = value;
    m_dirty[size_t(index)] = true;
    return true;
}

bool Recordset::setValue(const QString& name, const QVariant& value)
{
    return setValue(fieldIndex(name), value);
}

bool Recordset::edit()
{
    if (!updatable())
        return fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    if (!hasCurrent())
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    const QVariantList* values = m_store->row(m_row, &m_error);
    if (!values)
        return false;
    // m_original keeps the row as read: it is the condition of the UPDATE and the base that
    // keyChanged compares against.
    m_buffer = *values;
    m_original = *values;
    m_dirty.assign(size_t(fieldCount()), false);
    m_editMode = EditMode::Editing;
    return true;
}

bool Recordset::addNew()
{
    if (!updatable())
        return fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    // The buffer starts all null with nothing dirty, so the INSERT names only the fields set, and
    // the engine fills the rest with its defaults.
    m_buffer.clear();
    for (int i = 0; i < fieldCount(); ++i)
        m_buffer << QVariant();
    m_dirty.assign(size_t(fieldCount()), false);
    m_editMode = EditMode::Adding;
    return true;
}

void Recordset::cancelUpdate()
{
    m_editMode = EditMode::None;
    m_buffer.clear();
    m_original.clear();
    m_dirty.clear();
}

bool Recordset::update()
{
    if (m_editMode == EditMode::None)
        return fail(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // A changed primary key is refused unless a matching KeyChangePermit is alive on this thread.
    if (m_editMode == EditMode::Editing && !keyChangeAllowed())
        return fail(err::FieldNotUpdatable, QStringLiteral("欄位無法更新：這筆資料的主索引值只能經由代號變更修改。"));
    // A row added lands at the end, and a renamed one keeps its place: every key
    // is listed before, so that neither is listed a second time where it sorts.
    if ((m_editMode == EditMode::Adding || keyChanged()) && !m_store->listRows(-1, &m_error))
        return false;
    // The sizes are checked before anything is written. On success the edit ends; on failure the
    // buffer stays, so the caller can correct it and update again, or cancel.
    const bool ok = fitsFields() && (m_editMode == EditMode::Adding ? writeAdded() : writeEdited());
    if (ok)
        cancelUpdate();
    return ok;
}

bool Recordset::keyChanged() const
{
    for (int c : m_store->keyColumns)
        if (m_dirty[size_t(c)] && m_buffer[c] != m_original[c])
            return true;
    return false;
}

bool Recordset::keyChangeAllowed() const
{
    const RowStore& s = *m_store;
    for (int c : s.keyColumns) {
        if (!m_dirty[size_t(c)] || m_buffer[c] == m_original[c])
            continue;
        // A composite key can never change. A single key needs a permit naming this table, the old
        // value and the new one.
        if (s.keyColumns.size() != 1 || !KeyChangePermit::allows(s.baseTable, m_original[c], m_buffer[c]))
            return false;
    }
    return true;
}

bool Recordset::fitsFields()
{
    const RowStore& s = *m_store;
    for (int k = 0; k < s.baseColumns.size(); ++k) {
        const int c = s.baseColumns[k];
        const FieldInfo& f = s.columns[c];
        // Only dirty, non-null text fields with a positive declared size are measured.
        if (!m_dirty[size_t(c)] || f.type != FieldType::Text || f.size <= 0 || m_buffer[c].isNull())
            continue;
        // Measured with fieldLength rather than the QString's size.
        const qsizetype n = fieldLength(m_buffer[c].toString());
        if (n > f.size) {
            m_error = DbError::make(err::FieldTooSmall, err::fieldTooSmallText(), ErrorClass::ValueTooLong);
            // Names table.column, the limit and the length given, and adds them to the text after
            // a line break.
            m_error.engineText = QStringLiteral("%1.%2：最多 %3 個字元，所給的有 %4 個字元")
                                     .arg(s.baseTable, s.baseNames[k])
                                     .arg(f.size)
                                     .arg(n);
            m_error.text += QLatin1Char('\n') + m_error.engineText;
            return false;
        }
    }
    return true;
}

bool Recordset::writeEdited()
{
    RowStore& s = *m_store;
    QStringList sets;
    QVariantList params;
    for (int k = 0; k < s.baseColumns.size(); ++k) {
        const int c = s.baseColumns[k];
        if (m_dirty[size_t(c)]) {
            sets << m_db->identifier(s.baseNames[k]) + QLatin1String(" = ?");
            params << m_buffer[c];
        }
    }
    // With no field set there is nothing to write, and update still succeeds.
    if (sets.isEmpty())
        return true;
    // The row is written only if it still holds what was read: no silent overwrite.
    const QVariantList old = m_original;
    QStringList where;
    for (int k = 0; k < s.baseColumns.size(); ++k) {
        const int c = s.baseColumns[k];
        const FieldType t = s.columns[c].type;
        // Date, binary and memo columns take no part in the condition; all other base columns must
        // still hold what was read.
        if (t == FieldType::Date || t == FieldType::Binary || t == FieldType::Memo)
            continue;
        where << m_db->nullSafeEquals(m_db->identifier(s.baseNames[k]), old[c], &params);
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_db->identifier(s.baseTable), sets.join(QLatin1String(", ")),
                                 where.join(QLatin1String(" AND ")));
    qint64 n = 0;
    DbError e;
    if (!m_db->execNative(sql, params, &e, &n)) {
        m_error = m_db->mapError(e, QStringLiteral("UPDATE"), s.baseTable);
        return false;
    }
    // No row matched, so the row is read again by its old key to tell a deleted row from a changed
    // one.
    if (n == 0) {
        // Either someone changed the row meanwhile, or it is gone.
        QVariantList keyParams;
        QStringList keyWhere;
        for (int c : s.keyColumns) {
            // Key columns are looked up among the base columns to get their names in the base
            // table.
            keyWhere << m_db->identifier(s.baseNames[s.baseColumns.indexOf(c)]) + QLatin1String(" = ?");
            keyParams << old[c];
        }
        QStringList columns;
        for (const QString& n : s.baseNames)
            columns << m_db->identifier(n);
        ResultTable r;
        m_db->queryNative(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                              .arg(columns.join(QLatin1String(", ")), m_db->identifier(s.baseTable),
                                   keyWhere.join(QLatin1String(" AND "))),
                          keyParams, &r, nullptr);
        if (r.rows.empty())
            return fail(err::RecordDeleted, QStringLiteral("Record is deleted."));
        // The row now holds what the other user saved, so that cancelling the
        // edit shows it and a new edit starts from it.
        QVariantList current = old;
        for (int k = 0; k < s.baseColumns.size() && k < r.columns.size(); ++k)
            current[s.baseColumns[k]] = r.rows.front().value(k);
        s.storeRow(m_row, current);
        m_original = current;
        return fail(err::WriteConflict,
                    QStringLiteral("Another user changed this record after it was read; the change was not saved."));
    }
    // For a keyed store, storeRow also records a key that this write changed.
    s.storeRow(m_row, m_buffer);
    return true;
}

bool Recordset::writeAdded()
{
    RowStore& s = *m_store;
    QStringList cols;
    QStringList marks;
    QVariantList params;
    for (int k = 0; k < s.baseColumns.size(); ++k) {
        const int c = s.baseColumns[k];
        if (m_dirty[size_t(c)]) {
            cols << m_db->identifier(s.baseNames[k]);
            marks << QStringLiteral("?");
            params << m_buffer[c];
        }
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_db->identifier(s.baseTable), cols.join(QLatin1String(", ")),
                                 marks.join(QLatin1String(", ")));
    DbError e;
    if (!m_db->execNative(sql, params, &e)) {
        m_error = m_db->mapError(e, QStringLiteral("INSERT"), s.baseTable);
        return false;
    }
    // Read the row back so that defaults filled by the engine show.
    QVariantList row = m_buffer;
    QStringList keyWhere;
    QVariantList keyParams;
    QStringList readCols;
    for (int k = 0; k < s.baseColumns.size(); ++k)
        readCols << m_db->identifier(s.baseNames[k]);
    // The row is found again by the key values the caller set.
    for (int c : s.keyColumns) {
        keyWhere << m_db->identifier(s.baseNames[s.baseColumns.indexOf(c)]) + QLatin1String(" = ?");
        keyParams << m_buffer[c];
    }
    ResultTable r;
    if (m_db->queryNative(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                              .arg(readCols.join(QLatin1String(", ")), m_db->identifier(s.baseTable),
                                   keyWhere.join(QLatin1String(" AND "))),
                          keyParams, &r, nullptr)
        && !r.rows.empty()) {
        for (int k = 0; k < s.baseColumns.size(); ++k)
            row[s.baseColumns[k]] = r.rows.front().value(k);
    }
    // The new id goes to the end of the store and of `live`, wherever its key would sort; update
    // listed every key first so it is not listed again.
    s.appendRow(row);
    return true;
}

bool Recordset::remove()
{
    if (!updatable())
        return fail(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    // A pending edit or add is dropped before the delete.
    cancelUpdate();
    if (!hasCurrent())
        return fail(err::NoCurrentRecord, QStringLiteral("No current record."));
    RowStore& s = *m_store;
    QStringList keyWhere;
    QVariantList keyParams;
    for (int c : s.keyColumns) {
        keyWhere << m_db->identifier(s.baseNames[s.baseColumns.indexOf(c)]) + QLatin1String(" = ?");
        // fieldOf gives a keyed store's key without reading the row.
        keyParams << fieldOf(m_row, c);
    }
    DbError e;
    qint64 n = 0;
    if (!m_db->execNative(QStringLiteral("DELETE FROM %1 WHERE %2")
                              .arg(m_db->identifier(s.baseTable), keyWhere.join(QLatin1String(" AND "))),
                          keyParams, &e, &n)) {
        m_error = m_db->mapError(e, QStringLiteral("DELETE"), s.baseTable);
        return false;
    }
    // Nothing was deleted: the row was already gone, and the store is left as it was.
    if (n == 0)
        return fail(err::RecordDeleted, QStringLiteral("Record is deleted."));
    s.deleted[size_t(m_row)] = true;
    // m_row keeps the deleted id, so there is no current row, but moveNext and movePrevious still
    // find its neighbours.
    s.rebuildLive();
    return true;
}

bool Recordset::requery()
{
    cancelUpdate();
    DbError e;
    // The statement runs anew through a fresh record set whose store this one takes over; clones
    // keep the old store.
    auto fresh = m_db->openRecordset(m_sql, m_type, &e);
    if (!fresh) {
        m_error = e;
        return false;
    }
    m_store = fresh->m_store;
    m_row = m_store->live.empty() ? AfterLast : m_store->live.front();
    return true;
}

void Recordset::close()
{
    cancelUpdate();
    // An empty store, so the set reads as having no rows; clones keep theirs.
    m_store = std::make_shared<RowStore>();
    m_row = AfterLast;
}

qint64 Recordset::rowsRead() const
{
    return m_store->rowsRead;
}

qint64 Recordset::windowReads() const
{
    return m_store->windowReads();
}

qint64 Recordset::keysListed() const
{
    return m_store->rowCount();
}

void Recordset::resetRowsRead()
{
    // The counter is shared, so this resets it for clones too; -2 makes the next read count even
    // on the same row.
    m_store->rowsRead = 0;
    m_lastReadRow = -2;
}

}  // namespace dao
