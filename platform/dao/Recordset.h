#pragma once

#include "Connection.h"
#include "DbError.h"
#include "FieldType.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace dao {

struct RowStore;

enum class RecordsetType {
    Snapshot,  // read-only copy of the result
    Dynaset,   // updatable when it reads one table with its whole primary key
};

enum class EditMode {
    None,
    Editing,
    Adding,
};

using Bookmark = qint64;

// A record set over a result held in memory, or, when it is writable, over
// its keys with the other fields read by key as rows are visited. Edits
// write through to the base table with the values read as the condition, so a
// row another connection changed meanwhile is never overwritten (3197).
class Recordset {
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    RecordsetType type() const { return m_type; }
    bool updatable() const;
    const DbError& lastError() const { return m_error; }

    // Position
    bool bof() const;
    bool eof() const;
    bool isEmpty() const { return noRows(); }
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool move(int rows);           // relative to the current row
    int recordCount() const;
    int absolutePosition() const;  // 0-based, -1 off the ends
    bool setAbsolutePosition(int position);
    Bookmark bookmark() const;     // -1 without a current row
    bool setBookmark(Bookmark bookmark);
    bool hasCurrent() const;
    std::unique_ptr<Recordset> clone() const;

    // Fields, by name without regard to case
    int fieldCount() const;
    const FieldInfo& field(int index) const;
    int fieldIndex(const QString& name) const;  // -1 when absent
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    // A row's field by its position, without moving (for views over the set).
    QVariant valueAt(int position, int index) const;
    bool setValue(int index, const QVariant& value);
    bool setValue(const QString& name, const QVariant& value);

    // Changes
    EditMode editMode() const { return m_editMode; }
    bool edit();
    bool addNew();
    bool update();
    void cancelUpdate();
    bool remove();                 // delete the current row
    bool requery();
    void close();

    // Rows whose fields were read since the last reset, by this set and its
    // clones; lets a test prove a search touches few rows.
    qint64 rowsRead() const;
    void resetRowsRead();
    // Queries run to read rows by key, by this set and its clones; stays 0
    // while the set holds its rows in memory.
    qint64 windowReads() const;
    // Keys listed so far by this set and its clones: all of them, unless the
    // set is in its key's order and has not been used that far.
    qint64 keysListed() const;

private:
    friend class Database;
    Recordset(Connection* db, RecordsetType type, std::shared_ptr<RowStore> store, QString sql);

    bool fail(int number, const QString& text);
    // Every text written fits its field's size: the embedded engine would store it whole.
    bool fitsFields();
    bool writeAdded();
    bool writeEdited();
    bool keyChangeAllowed() const;
    bool keyChanged() const;
    int liveIndex() const;
    // A set in its key's order lists its keys as far as they are asked for:
    // up to `position` (true when there are fewer), or the first not deleted.
    bool listed(qint64 position) const;
    bool noRows() const;
    QVariant fieldOf(qint64 row, int index) const;

    Connection* m_db = nullptr;
    RecordsetType m_type;
    std::shared_ptr<RowStore> m_store;
    QString m_sql;
    qint64 m_row = -1;              // row id in the store; BeforeFirst / AfterLast off the ends
    EditMode m_editMode = EditMode::None;
    QVariantList m_buffer;          // the row being edited or added
    QVariantList m_original;        // the edited row as read: the condition of its write
    std::vector<bool> m_dirty;
    mutable DbError m_error;
    mutable qint64 m_lastReadRow = -2;
};

}  // namespace dao
