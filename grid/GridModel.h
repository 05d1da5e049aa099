#pragma once

#include "dao/DbError.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVariantMap>

#include <functional>

namespace forms {
class DataControl;
}

namespace voz {

// The rows of the grid's data control as six columns. Rows are read from the
// record set only when the view asks for them; an edit writes one row. The
// grid's statement may read only the first rows of a class: the view asks for
// more as it scrolls to them.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Code, Name, Amount, Type, Position, Sort, ColumnCount };

    explicit GridModel(forms::DataControl* source, QObject* parent = nullptr);

    static QString fieldOf(int column);
    static QString captionOf(int column);
    // The columns whose cells are chosen from a list: type, position, classification.
    static bool isListColumn(int column) { return column == Type || column == Position || column == Sort; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // `more` reads the statement again with more rows; `limit` is how many it
    // reads now (0: all). Rows read again that begin with the rows shown are
    // added below them, so the cursor stays.
    void setFetchMore(std::function<void()> more) { m_more = std::move(more); }
    void setRowLimit(int limit) { m_limit = limit; }
    int rowLimit() const { return m_limit; }
    // Reads more rows until `enough` says so (asked before each read) or none are left.
    void readOn(const std::function<bool()>& enough);
    // Reads more rows until `code`'s row is read, or none is left that could be it.
    int rowReaching(const QString& code);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    // The stored value of a row's field (null as the empty text).
    QString storedText(int row, int column) const;
    int rowOfCode(const QString& code) const;
    // Every field of a row as read, by field name.
    QVariantMap rowValues(int row) const;

    // Writes one field of one row as it stands (no cleaning).
    bool writeValue(int row, int column, const QVariant& value, dao::DbError* error);

    // A changed code goes through here instead of a plain write (the code check).
    using CodeChange = std::function<bool(int row, const QString& oldCode, const QString& newCode)>;
    void setCodeChange(CodeChange change) { m_codeChange = std::move(change); }

    // The value a cell stores for what was typed into it.
    static QVariant cleaned(int column, const QVariant& typed);

signals:
    // An opening amount was written; the totals follow.
    void amountSaved(const QString& code);
    // A cell's write was refused; `stored` is the row as it was read.
    void writeFailed(int column, const dao::DbError& error, const QVariantMap& stored);

private:
    void sourceRefreshed();

    QPointer<forms::DataControl> m_source;
    bool m_editable = false;
    CodeChange m_codeChange;
    std::function<void()> m_more;
    int m_limit = 0;
    int m_rows = 0;
    QString m_lastCode;
    bool m_fetching = false;
    bool m_resetting = false;
};

}  // namespace voz
