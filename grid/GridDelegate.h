#pragma once

#include <QStyledItemDelegate>

namespace voz {

class GridHost;

// The editors of the grid's cells: the name editor `Text1`, the lists of the
// type and position columns and the classification picker.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(GridHost* host, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a list cell shows its drop-down button.
    static QRect dropButtonRect(const QRect& cell);

    // The next list editor opens its list at once.
    void setOpenList(bool open) { m_openList = open; }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    GridHost* m_host;
    mutable bool m_openList = false;
};

}  // namespace voz
