#pragma once

#include "Connection.h"
#include "DbError.h"
#include "FieldType.h"
#include "KeyRow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <list>
#include <unordered_map>
#include <vector>

namespace dao {

// The rows of an open record set, shared by its clones. Row ids never change:
// a deleted row keeps its id, marked, so bookmarks of clones stay valid.
//
// Two ways to hold them. In memory: every field of every row (snapshots, and
// results that cannot be read back by key). Keyed: an updatable set over one
// table keeps only the keys of its rows, in the result's order, packed into one
// buffer; the other fields are read by key a window of rows at a time, so
// opening and moving cost the same on a hundred rows or a hundred thousand.
// A keyed set in the order of its one-column key lists its keys a chunk at a
// time from the first on, as far as it is used: opening it costs the same on
// a million rows as on a hundred.
struct RowStore {
    QList<FieldInfo> columns;
    std::vector<QVariantList> rows;   // in memory only
    std::vector<bool> deleted;
    std::vector<qint64> live;         // ids of rows not deleted, ascending

    // Where writes go when the set is updatable.
    QString baseTable;
    QList<int> keyColumns;            // result columns of the base table's primary key
    QList<int> baseColumns;           // result columns that are fields of the base table
    QStringList baseNames;            // their field names in the base table, pairwise
    bool updatable = false;

    // Rows whose fields were read, by this set and its clones together.
    qint64 rowsRead = 0;

    // Keyed: rows read a window at a time (tests make it small).
    static inline int windowRows = 128;
    static constexpr int CachedWindows = 8;
    // A jump reads only this many rows of its window; moving on from there
    // reads the rest of the window.
    static inline int jumpRows = 32;
    // Keys listed at a time by a set in its key's order (tests make it small).
    static inline int keyChunk = 4096;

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
        live.reserve(deleted.size());
        for (qint64 i = 0; i < qint64(deleted.size()); ++i)
            if (!deleted[size_t(i)])
                live.push_back(i);
    }

    bool keyed() const { return m_db != nullptr; }
    qint64 rowCount() const { return qint64(deleted.size()); }

    // Turns the store keyed: `sql` is the result's statement in the engine's
    // dialect; keyColumns must be set. False when the keys' types cannot be
    // matched reliably (the caller keeps the rows in memory then).
    bool beginKeyed(Connection* db, const QString& sql);
    void appendKey(const QVariantList& key);   // values of keyColumns, in order
    void appendKey(const KeyRow& key);
    // After beginKeyed: the result comes in the order of its one key column,
    // `key` (quoted), and `unordered` is its statement without the order. The
    // keys are then listed as far as they are asked for, the first chunk now.
    bool beginOrdered(const QString& unordered, const QString& key, DbError* error);
    bool listedAll() const { return m_unordered.isEmpty(); }
    // At least `rows` row ids listed, when the result has them; all when negative.
    bool listRows(qint64 rows, DbError* error);
    // Until a row not deleted is listed, or all are.
    bool listLive(DbError* error);
    // Rows of the result beyond those listed, as the engine counts them.
    qint64 unlisted(DbError* error);

    // A row's fields; nullptr when another user deleted the row meanwhile or
    // the engine failed (`error` says which).
    const QVariantList* row(qint64 id, DbError* error = nullptr);
    // The value of a key column without reading the row; -1 when not a key.
    int keyPosition(int column) const { return keyColumns.indexOf(column); }
    QVariant keyValue(qint64 id, int position) const;
    // After a write: the row now holds these fields.
    void storeRow(qint64 id, const QVariantList& values);
    // A row added by this set.
    void appendRow(const QVariantList& values);
    // Queries run to read windows, for tests.
    qint64 windowReads() const { return m_windowReads; }

private:
    enum class KeyKind : char { Text, Integer };
    struct Window {
        std::vector<QVariantList> rows;
        std::vector<bool> gone;
        std::vector<bool> read;
    };
    QByteArray encodeKey(const QVariantList& key) const;
    void encodeKey(const KeyRow& key, QByteArray* out) const;
    QByteArray encodedKey(qint64 id) const;
    QVariantList decodeKey(const QByteArray& bytes) const;
    bool readWindow(qint64 window, size_t index, bool sequential, DbError* error);

    Connection* m_db = nullptr;
    QString m_sql;
    std::vector<KeyKind> m_kinds;
    QByteArray m_keys;                // every row's encoded key, one after another
    std::vector<quint32> m_keyEnds;   // where each row's key ends in m_keys
    std::unordered_map<qint64, QByteArray> m_changedKeys;   // keys changed after the list was read
    std::unordered_map<qint64, Window> m_windows;
    std::list<qint64> m_recent;       // windows held, the last used first
    qint64 m_windowReads = 0;
    qint64 m_lastRow = -1;
    bool m_typed = false;
    QString m_unordered;              // empty once every key is listed
    QString m_orderKey;
    qint64 m_unlisted = -1;           // -1 until counted
};

}  // namespace dao
