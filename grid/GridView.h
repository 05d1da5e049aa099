#pragma once

#include <QTableView>

namespace voz {

class GridHost;

// The grid's table: Enter walks the cells, Insert adds an account below.
class GridView : public QTableView {
    Q_OBJECT
public:
    GridView(GridHost* host, QWidget* parent);

    // Enter in an editor moves on once the editor has closed.
    void setEnterPending() { m_enterPending = true; }
    bool editing() const { return state() == EditingState; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    // Opens the list of a list cell, its drop-down showing.
    bool openList(const QModelIndex& index);

    GridHost* m_host;
    bool m_enterPending = false;
};

}  // namespace voz
