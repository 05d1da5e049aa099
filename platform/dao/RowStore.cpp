/*
 * Holds a result either as whole rows in memory or, once keyed, as a packed list of encoded keys
 * whose other fields are read by key, a window of rows at a time, keeping a few windows by recent
 * use. In key order, beginOrdered and listRows list keys in pages, each resuming after the last
 * key listed. An id indexes the keys and `deleted` alike, and `live` gathers the ids in the order
 * they were listed. Rows that a record set writes come back through storeRow and appendRow, which
 * keep the keys and the cached windows in step.
 */
#include "RowStore.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>

namespace dao {
namespace {
// Tags that start each part of an encoded key.
enum : char { NullTag = 0, TextTag = 1, IntegerTag = 2 };
}

bool RowStore::beginKeyed(Connection* db, const QString& sql)
{
    m_kinds.clear();
    // Only text, byte, integer and long key columns can be keyed; any other type, or no key at
    // all, makes this return false.
    for (int c : keyColumns) {
        const FieldType t = columns[c].type;
        if (isTextual(t))
            m_kinds.push_back(KeyKind::Text);
        else if (t == FieldType::Byte || t == FieldType::Integer || t == FieldType::Long)
            m_kinds.push_back(KeyKind::Integer);
        else
            return false;
    }
    if (m_kinds.empty())
        return false;
    m_db = db;
    m_sql = sql.trimmed();
    // Trailing semicolons go, since the statement is later wrapped as a subquery.
    while (m_sql.endsWith(QLatin1Char(';')))
        m_sql = m_sql.chopped(1).trimmed();
    return true;
}

QByteArray RowStore::encodeKey(const QVariantList& key) const
{
    QByteArray out;
    encodeKey(VariantKeyRow(key), &out);
    return out;
}

void RowStore::encodeKey(const KeyRow& key, QByteArray* out) const
{
    // The list and the rows read back both go through here, so a key matches
    // whatever type the engine handed it in. A text or number the engine holds
    // as the key's kind is taken as it stands; ASCII text is its own UTF-8
    // either way, other text goes the long way so that it compares as decoded.
    for (size_t k = 0; k < m_kinds.size(); ++k) {
        // Column k of a KeyRow is the k-th key part, not the record set's column k.
        const int c = int(k);
        if (key.isNull(c)) {
            out->append(char(NullTag));
        } else if (m_kinds[k] == KeyKind::Integer) {
            qint64 n = 0;
            // Falls back to the QVariant when the engine holds no integer.
            if (!key.integer(c, &n))
                n = key.value(c).toLongLong();
            char bytes[9] = {char(IntegerTag)};
            qToLittleEndian<qint64>(n, bytes + 1);
            // An integer is its tag and 8 bytes little-endian: 5 becomes 9 bytes, the tag, 05,
            // then seven zeros.
            out->append(bytes, 9);
        } else {
            QByteArrayView raw;
            QByteArray converted;
            // A byte with its high bit set is non-ASCII, so such text is converted through QString
            // to get the UTF-8 of its decoded form.
            if (!key.text(c, &raw) || std::any_of(raw.begin(), raw.end(), [](char ch) { return ch & 0x80; })) {
                converted = key.value(c).toString().toUtf8();
                raw = converted;
            }
            char head[5] = {char(TextTag)};
            // A text is its tag, a 4-byte little-endian length, then its bytes: "ab" becomes the
            // tag, 02 00 00 00, 'a', 'b'.
            qToLittleEndian<quint32>(quint32(raw.size()), head + 1);
            out->append(head, 5);
            out->append(raw.data(), raw.size());
        }
    }
}

QVariantList RowStore::decodeKey(const QByteArray& bytes) const
{
    QVariantList out;
    qsizetype at = 0;
    // Stops at the end of the bytes; the null tag, or any unknown tag, gives an invalid QVariant.
    for (size_t k = 0; k < m_kinds.size() && at < bytes.size(); ++k) {
        const char tag = bytes[at++];
        if (tag == IntegerTag) {
            out << QVariant(qFromLittleEndian<qint64>(bytes.constData() + at));
            at += 8;
        } else if (tag == TextTag) {
            const auto n = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at));
            at += 4;
            out << QVariant(QString::fromUtf8(bytes.constData() + at, n));
            at += n;
        } else {
            out << QVariant();
        }
    }
    return out;
}

void RowStore::appendKey(const QVariantList& key)
{
    appendKey(VariantKeyRow(key));
}

void RowStore::appendKey(const KeyRow& key)
{
    encodeKey(key, &m_keys);
    // m_keyEnds holds cumulative end offsets, so key i spans from the end of key i-1 to its own
    // end; `deleted` grows alongside so every id indexes both.
    m_keyEnds.push_back(quint32(m_keys.size()));
    deleted.push_back(false);
}

bool RowStore::beginOrdered(const QString& unordered, const QString& key, DbError* error)
{
    m_unordered = unordered.trimmed();
    // Qualified with q, the alias the statement gets in listRows.
    m_orderKey = QStringLiteral("q.") + key;
    return listRows(keyChunk, error);
}

bool RowStore::listRows(qint64 rows, DbError* error)
{
    // rows < 0 asks for every key; otherwise nothing is read once that many ids exist.
    if (listedAll() || (rows >= 0 && rowCount() >= rows))
        return true;
    QString sql = QStringLiteral("SELECT ") + m_orderKey + QStringLiteral(" FROM (") + m_unordered + QStringLiteral(") AS q");
    QVariantList params;
    if (rowCount() > 0) {
        // Resumes after the last key listed, taking it through encodedKey so a key changed by an
        // edit counts; only the first key part is used.
        sql += QStringLiteral(" WHERE ") + m_orderKey + QStringLiteral(" > ?");
        params << decodeKey(encodedKey(rowCount() - 1)).value(0);
    }
    sql += QStringLiteral(" ORDER BY ") + m_orderKey;
    // At least keyChunk keys per page, so a request for a few more still reads a whole chunk.
    const qint64 wanted = rows < 0 ? -1 : std::max<qint64>(rows - rowCount(), keyChunk);
    if (wanted >= 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(wanted);
    const qint64 before = rowCount();
    DbError e;
    if (!m_db->queryKeysNative(sql, params, [this](const KeyRow& k) { appendKey(k); }, &e)) {
        e.sql = sql;
        if (error)
            *error = m_db->mapError(e, QStringLiteral("SELECT"), QString());
        return false;
    }
    const qint64 got = rowCount() - before;
    // Each page's ids are new and above every earlier one, so `live` stays ascending.
    for (qint64 id = before; id < rowCount(); ++id)
        live.push_back(id);
    // An unlimited page, or one shorter than asked, has reached the end: the statement is dropped
    // and nothing is left unlisted.
    if (wanted < 0 || got < wanted) {
        m_unordered.clear();
        m_unlisted = 0;
    } else if (m_unlisted >= 0) {
        // A count already known loses the keys just listed.
        m_unlisted = std::max<qint64>(0, m_unlisted - got);
    }
    return true;
}

bool RowStore::listLive(DbError* error)
{
    // Asks for one more key at a time, since every key listed may already be deleted.
    while (live.empty() && !listedAll())
        if (!listRows(rowCount() + 1, error))
            return false;
    return true;
}

qint64 RowStore::unlisted(DbError* error)
{
    if (listedAll())
        return 0;
    // Counted once, when first needed; a negative value means not yet counted.
    if (m_unlisted < 0) {
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM (") + m_unordered + QStringLiteral(") AS q");
        ResultTable r;
        DbError e;
        if (!m_db->queryNative(sql, {}, &r, &e) || r.rows.empty()) {
            e.sql = sql;
            if (error)
                *error = m_db->mapError(e, QStringLiteral("SELECT"), QString());
            // A failed count gives 0, with the error passed back.
            return 0;
        }
        // The rows listed and still there are in the count; those this set deleted are not.
        m_unlisted = std::max<qint64>(0, r.rows.front().value(0).toLongLong() - qint64(live.size()));
    }
    return m_unlisted;
}

QByteArray RowStore::encodedKey(qint64 id) const
{
    // A key changed by storeRow overrides the packed bytes, which cannot grow in place.
    auto changed = m_changedKeys.find(id);
    if (changed != m_changedKeys.end())
        return changed->second;
    const quint32 begin = id == 0 ? 0 : m_keyEnds[size_t(id - 1)];
    return m_keys.mid(begin, m_keyEnds[size_t(id)] - begin);
}

QVariant RowStore::keyValue(qint64 id, int position) const
{
    return decodeKey(encodedKey(id)).value(position);
}

const QVariantList* RowStore::row(qint64 id, DbError* error)
{
    if (!keyed())
        return &rows[size_t(id)];
    // Window number and place within it: with windows of 100 rows, id 250 is index 50 of window 2.
    const qint64 w = id / windowRows;
    auto it = m_windows.find(w);
    const auto index = size_t(id - w * windowRows);
    // A step to a neighbouring row reads the rest of its window; any other access is a jump.
    const bool sequential = id == m_lastRow + 1 || id == m_lastRow - 1;
    m_lastRow = id;
    // Reads when the window is not held, is shorter than its rows (rows were added since), or has
    // not yet read this row.
    if (it == m_windows.end() || index >= it->second.rows.size() || !it->second.read[index]) {
        if (!readWindow(w, index, sequential, error))
            return nullptr;
        it = m_windows.find(w);
    } else if (m_recent.front() != w) {
        m_recent.remove(w);
        m_recent.push_front(w);
    }
    // A row whose key was not found when its window was read no longer exists.
    if (it->second.gone[index]) {
        if (error)
            *error = DbError::make(err::RecordDeleted, QStringLiteral("Record is deleted."));
        return nullptr;
    }
    return &it->second.rows[index];
}

bool RowStore::readWindow(qint64 w, size_t index, bool sequential, DbError* error)
{
    const qint64 begin = w * windowRows;
    const qint64 end = std::min(begin + windowRows, rowCount());
    auto held = m_windows.find(w);
    if (held != m_windows.end() && held->second.rows.size() != size_t(end - begin)) {
        m_windows.erase(held);   // rows were added since: read it anew
        m_recent.remove(w);
        held = m_windows.end();
    }
    Window window;
    if (held != m_windows.end()) {
        window = std::move(held->second);
    } else {
        window.rows.resize(size_t(end - begin));
        window.gone.assign(size_t(end - begin), true);
        window.read.assign(size_t(end - begin), false);
    }
    // A jump reads a few rows around its target; a move on from there, the rest.
    qint64 from = begin, to = end;
    if (!sequential) {
        // A jump reads only the aligned block around it: with a block of 8, index 13 reads indices
        // 8 to 15.
        const qint64 block = std::clamp(jumpRows, 1, windowRows);
        from = begin + qint64(index) / block * block;
        to = std::min(from + block, end);
    }

    QHash<QByteArray, qint64> wanted;
    QStringList conditions;
    QVariantList params;
    const bool single = keyColumns.size() == 1;
    for (qint64 id = from; id < to; ++id) {
        // Rows already read or deleted are not asked for again.
        if (window.read[size_t(id - begin)] || deleted[size_t(id)])
            continue;
        const QByteArray encoded = encodedKey(id);
        const QVariantList key = decodeKey(encoded);
        // A row with a null key part is never asked for; it is still marked read below, so it
        // reads as deleted.
        if (key.contains(QVariant()))
            continue;   // no key, no row to find
        wanted.insert(encoded, id);
        if (single) {
            conditions << QStringLiteral("?");
        } else {
            QStringList parts;
            for (int k = 0; k < keyColumns.size(); ++k)
                parts << QStringLiteral("q.") + m_db->identifier(columns[keyColumns[k]].name) + QStringLiteral(" = ?");
            conditions << QLatin1Char('(') + parts.join(QLatin1String(" AND ")) + QLatin1Char(')');
        }
        // Key values go into params in the order of the '?' marks: one IN list for a single key,
        // one ANDed group per row otherwise.
        params += key;
    }
    if (!wanted.isEmpty()) {
        // The set's own statement, limited to this window's keys: the fields
        // come out exactly as the statement computes them.
        const QString where = single ? QStringLiteral("q.") + m_db->identifier(columns[keyColumns[0]].name)
                                           + QStringLiteral(" IN (") + conditions.join(QLatin1String(", "))
                                           + QLatin1Char(')')
                                     : conditions.join(QLatin1String(" OR "));
        const QString sql = QStringLiteral("SELECT * FROM (") + m_sql + QStringLiteral(") AS q WHERE ") + where;
        ResultTable r;
        DbError e;
        ++m_windowReads;
        if (!m_db->queryNative(sql, params, &r, &e)) {
            e.sql = sql;
            if (error)
                *error = m_db->mapError(e, QStringLiteral("SELECT"), QString());
            if (held != m_windows.end())
                held->second = std::move(window);
            return false;
        }
        if (r.columns.size() != columns.size()) {
            if (error)
                *error = DbError::make(err::Generic, QStringLiteral("The rows read back do not match the record set."));
            return false;
        }
        // Only the first read sets the types of computed columns.
        if (!m_typed) {
            // Computed columns take the type the engine gives their values.
            for (int c = 0; c < columns.size(); ++c)
                if (!baseColumns.contains(c))
                    columns[c].type = r.columns[c].type;
            m_typed = true;
        }
        for (QVariantList& values : r.rows) {
            QVariantList key;
            for (int c : keyColumns)
                key << values.value(c);
            // Rows are matched by their encoded key, so a key of another QVariant type still
            // matches; rows not asked for are skipped.
            auto found = wanted.constFind(encodeKey(key));
            if (found == wanted.constEnd())
                continue;
            const auto at = size_t(*found - begin);
            window.rows[at] = std::move(values);
            window.gone[at] = false;
        }
    }
    // The whole range is marked read, rows found or not; those not found stay gone.
    for (qint64 id = from; id < to; ++id)
        window.read[size_t(id - begin)] = true;
    m_windows[w] = std::move(window);
    m_recent.remove(w);
    m_recent.push_front(w);
    // Windows beyond CachedWindows are dropped, least recently used first.
    while (m_recent.size() > size_t(CachedWindows)) {
        m_windows.erase(m_recent.back());
        m_recent.pop_back();
    }
    return true;
}

void RowStore::storeRow(qint64 id, const QVariantList& values)
{
    if (!keyed()) {
        rows[size_t(id)] = values;
        return;
    }
    QVariantList key;
    for (int c : keyColumns)
        key << values.value(c);
    const QByteArray encoded = encodeKey(key);
    // A key the write changed is recorded, so later listing and reads use it.
    if (encoded != encodedKey(id))
        m_changedKeys[id] = encoded;
    const qint64 w = id / windowRows;
    auto it = m_windows.find(w);
    const auto index = size_t(id - w * windowRows);
    // Updates the cached window when it holds the row; otherwise the next read fetches it by its
    // new key.
    if (it != m_windows.end() && index < it->second.rows.size()) {
        it->second.rows[index] = values;
        it->second.gone[index] = false;
        it->second.read[index] = true;
    }
}

void RowStore::appendRow(const QVariantList& values)
{
    if (!keyed()) {
        rows.push_back(values);
        deleted.push_back(false);
    } else {
        QVariantList key;
        for (int c : keyColumns)
            key << values.value(c);
        appendKey(key);
        const qint64 id = rowCount() - 1;
        const qint64 w = id / windowRows;
        auto it = m_windows.find(w);
        if (it != m_windows.end()) {
            // A held window that ends just before the new id grows by it; any other held window is
            // dropped, to be read anew.
            if (size_t(id - w * windowRows) == it->second.rows.size()) {
                it->second.rows.push_back(values);
                it->second.gone.push_back(false);
                it->second.read.push_back(true);
            } else {
                m_windows.erase(it);
                m_recent.remove(w);
            }
        }
    }
    // The new id goes last in `live`, whatever its key.
    live.push_back(rowCount() - 1);
}

}  // namespace dao
