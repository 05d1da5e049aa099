#include "GridView.h"

#include "GridDelegate.h"
#include "GridHost.h"
#include "GridModel.h"
#include "common/Session.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

namespace voz {
namespace {

// The caption the help launcher is given for the column the user is in.
QString helpFieldOf(int column)
{
    switch (column) {
    case GridModel::Code: return QStringLiteral("科目代號");
    case GridModel::Name: return QStringLiteral("科目名稱");
    case GridModel::Amount: return QStringLiteral("期初餘額");
    case GridModel::Type: return QStringLiteral("型        式");
    case GridModel::Position: return QStringLiteral("位        置");
    case GridModel::Sort: return QStringLiteral("分類代碼");
    default: return QString();
    }
}

}  // namespace

GridView::GridView(GridHost* host, QWidget* parent) : QTableView(parent), m_host(host) {}

void GridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    m_host->setLastGridKey(key);
    GridHost::KeyScope scope(m_host);
    if (key == Qt::Key_F1) {
        m_host->showHelp(QStringLiteral("建檔"));
        return;
    }
    const QModelIndex current = currentIndex();
    if (key == Qt::Key_Insert) {
        if (current.column() == GridModel::Code && m_host->modifyMode())
            m_host->InsertAccountBelow();
        setFocus();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_host->cleanCurrentCell();
        if (!scope.failed())
            m_host->enterMove();
        return;
    }
    // Alt+Down or F4 opens the list of a list column.
    if (((key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || key == Qt::Key_F4) && openList(current))
        return;
    QTableView::keyPressEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    // A click is no key: a cell it leaves keeps the cursor where it went.
    m_host->setLastGridKey(0);
    // One click on a list cell's drop-down button opens its list.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && at.isValid()
        && GridDelegate::dropButtonRect(visualRect(at)).contains(event->position().toPoint())) {
        setCurrentIndex(at);
        if (openList(at))
            return;
    }
    QTableView::mousePressEvent(event);
}

bool GridView::openList(const QModelIndex& index)
{
    if (!index.isValid() || !GridModel::isListColumn(index.column()) || !m_host->modifyMode())
        return false;
    auto* d = qobject_cast<GridDelegate*>(itemDelegate());
    if (d)
        d->setOpenList(true);
    if (!edit(index, AllEditTriggers, nullptr) && d)
        d->setOpenList(false);
    return true;
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool enter = std::exchange(m_enterPending, false);
    QTableView::closeEditor(editor, enter ? QAbstractItemDelegate::NoHint : hint);
    if (enter)
        m_host->enterMove();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    session().HelpField = helpFieldOf(current.column());
    if (current.column() == GridModel::Name && current != previous)
        QTimer::singleShot(0, this, [host = m_host] { host->PlaceNameEditor(); });
}

QModelIndex GridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The class is read as far as it is scrolled: Ctrl+End means its last
    // account, not the last one read so far.
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier))
        if (auto* rows = qobject_cast<GridModel*>(model()))
            rows->readOn([] { return false; });
    return QTableView::moveCursor(cursorAction, modifiers);
}

}  // namespace voz
