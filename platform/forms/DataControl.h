#pragma once

#include "dao/DbError.h"
#include "dao/Recordset.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace dao {
class Database;
}

namespace forms {

class BoundTextBox;

// The value a column takes for a text typed into a field: a number column
// takes a number (0 for text that is none), an empty text is Null.
QVariant valueForColumn(const QString& text, dao::FieldType type);

// A data error as the user reads it (rows changed or deleted by another workstation in Chinese).
dao::DbError forUser(dao::DbError error);

// Why the current row is about to change.
enum class ValidateAction {
    MoveFirst,
    MovePrevious,
    MoveNext,
    MoveLast,
    AddNew,
    Update,
    Delete,
    Find,
    Bookmark,
    Close,
    Refresh,
};

// A record source with a navigation bar: it opens its statement as a dynaset on
// its database, shows one row at a time in the fields bound to it, and writes
// their edits back before the row changes.
class DataControl : public QWidget {
    Q_OBJECT
public:
    explicit DataControl(QWidget* parent = nullptr);
    ~DataControl() override;

    // Binding values the suite hands every data control.
    void setConnect(const QString& connect) { m_connect = connect; }
    QString connect() const { return m_connect; }
    void setDatabaseName(const QString& name) { m_databaseName = name; }
    QString databaseName() const { return m_databaseName; }
    void setDefaultCursorType(int type) { m_defaultCursorType = type; }
    void setDefaultType(int type) { m_defaultType = type; }
    void setDatabase(dao::Database* db) { m_db = db; }
    dao::Database* database() const { return m_db; }

    void setRecordSource(const QString& sql) { m_recordSource = sql; }
    QString recordSource() const { return m_recordSource; }
    void setCaption(const QString& caption);
    QString caption() const;

    // Writes a pending edit, then opens the record source afresh on its first row.
    bool refresh();
    dao::Recordset* recordset() const { return m_rs.get(); }
    bool hasRows() const { return m_rs && m_rs->recordCount() > 0; }

    // Moves as the bar's buttons do; each asks for validation first.
    bool moveFirst();
    bool movePrevious();
    bool moveNext();
    bool moveLast();
    // Positions on a row found elsewhere (a clone's bookmark).
    bool moveToBookmark(dao::Bookmark bookmark);

    // A new row in the fields; written by update().
    bool addNew();
    // Writes the fields that changed into the current row (or the new row).
    // A refusal is left to the caller: false, lastError(), the edit kept.
    // The control's own writes (moves, refresh) report a refusal through
    // error() once and drop the edit for the row as stored.
    bool update();
    // Drops a pending edit and shows the current row as the database holds it now.
    void reloadCurrent();
    void cancelUpdate();
    bool deleteCurrent();
    bool adding() const;

    // Reloads the bound fields from the current row.
    void updateControls();
    void bind(BoundTextBox* field);
    void close();

    const dao::DbError& lastError() const { return m_error; }

signals:
    // The record source was opened afresh (lists over it reload).
    void refreshed();
    void repositioned();
    // Before the current row changes; set *cancel to keep it.
    void validate(forms::ValidateAction action, bool* cancel);
    // Before fields typed into the current stored row are written, on every
    // path that writes them (moves, refresh, update, close): a screen may write
    // the row itself (a key change with what the key carries) and set *written,
    // or change the fields first. Not sent for a new row.
    void aboutToWrite(bool* written);
    // After a row was written, with the fields of the row that were written.
    void written(const QStringList& fields);
    // A failure of a data operation; set *suppress to show nothing.
    void error(int number, const QString& text, bool* suppress);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool move(ValidateAction action);
    bool writePending(bool automatic = true);
    bool refused(bool automatic);
    void report();

    QString m_connect;
    QString m_databaseName;
    int m_defaultCursorType = 0;
    int m_defaultType = 2;
    QString m_recordSource;
    dao::Database* m_db = nullptr;
    std::unique_ptr<dao::Recordset> m_rs;
    QList<QPointer<BoundTextBox>> m_fields;
    QLabel* m_caption = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    dao::DbError m_error;
    bool m_loading = false;
    bool m_announcing = false;
};

}  // namespace forms
