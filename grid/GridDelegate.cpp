#include "GridDelegate.h"

#include "GridHost.h"
#include "GridModel.h"
#include "chart/AccountRules.h"
#include "dao/Recordset.h"
#include "forms/DataControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace voz {
namespace {

QStringList typeItems()
{
    return {QStringLiteral("0    標        題"), QStringLiteral("1    一        般"), QStringLiteral("3    存貨盤存"),
            QStringLiteral("5    合        計"), QStringLiteral("6    總        計")};
}

QStringList positionItems()
{
    return {QStringLiteral("R    小計欄"), QStringLiteral("M   合計欄"), QStringLiteral("L    總計欄")};
}

// Moves the current cell by rows and columns, staying inside the grid.
void step(QAbstractItemView* view, int rows, int columns)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->model())
        return;
    const int row = std::clamp(current.row() + rows, 0, std::max(0, view->model()->rowCount() - 1));
    const int column = std::clamp(current.column() + columns, 0, view->model()->columnCount() - 1);
    view->setCurrentIndex(view->model()->index(row, column));
}

// What a cell's text may hold, as the screen's text boxes hold it (0: no limit).
int maxLengthOf(int column)
{
    switch (column) {
    case GridModel::Code: return AcCodeMaxLength;
    case GridModel::Name: return AcNameMaxLength;
    default: return 0;
    }
}

// The text box a key of the editor goes to: the editor itself, or a list's own.
QLineEdit* textOf(QWidget* editor)
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(editor);
}

// Held while the key handler writes a cell: a question or message shown
// meanwhile takes the focus, and that must not write the cell a second time.
class WritingScope {
public:
    explicit WritingScope(QWidget* editor) : m_editor(editor) { m_editor->setProperty("writing", true); }
    ~WritingScope()
    {
        if (m_editor)
            m_editor->setProperty("writing", false);
    }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

private:
    QPointer<QWidget> m_editor;
};

}  // namespace

QRect GridDelegate::dropButtonRect(const QRect& cell)
{
    const int side = std::min(cell.height(), 16);
    return QRect(cell.right() - side, cell.top() + (cell.height() - side) / 2, side, side);
}

GridDelegate::GridDelegate(GridHost* host, QObject* parent) : QStyledItemDelegate(parent), m_host(host) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    if (!GridModel::isListColumn(column)) {
        // Text for every column, the amount too: a bad amount is taken and becomes 0.
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (column == GridModel::Name)
            editor->setObjectName(QStringLiteral("Text1"));
        if (column == GridModel::Amount)
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Q_UNUSED(option);
        return editor;
    }
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is what the cell stores (cleaned): no item completes it behind the user's back.
    combo->setCompleter(nullptr);
    if (column == GridModel::Sort) {
        combo->setObjectName(QStringLiteral("dbcFile5"));
        if (dao::Recordset* rs = m_host->classificationList()->recordset()) {
            const int f = rs->fieldIndex(QStringLiteral("dbcFile"));
            for (int r = 0; f >= 0 && r < rs->recordCount(); ++r)
                combo->addItem(rs->valueAt(r, f).toString());
        }
        // Codes that differ only at the end are told apart by their names: the list shows them whole.
        QAbstractItemView* list = combo->view();
        const int scroll = list->verticalScrollBar() ? list->verticalScrollBar()->sizeHint().width() : 0;
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scroll + 8);
    } else {
        combo->setObjectName(QStringLiteral("cboFile%1").arg(column));
        combo->addItems(column == GridModel::Type ? typeItems() : positionItems());
    }
    // Choosing an item writes it into the cell and closes the list.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        if (combo->property("done").toBool())
            return;
        combo->setProperty("done", true);
        auto* self = const_cast<GridDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    if (std::exchange(m_openList, false))
        QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
    return combo;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A value stored longer than the limit is shown whole, so passing through does not cut it.
        if (const int limit = maxLengthOf(index.column()))
            line->setMaxLength(std::max<int>(limit, int(text.size())));
        line->setText(text);
    }
    // Typing into a cell replaces its value, in every column.
    if (QLineEdit* line = textOf(editor))
        line->selectAll();
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    const QString text = combo->currentText();
    // An item gives its code: the first character, or the first ten for a classification.
    const QString value = index.column() == GridModel::Sort ? text.left(10).trimmed() : text.trimmed().left(1);
    model->setData(index, value, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect r = option.rect;
    if (qobject_cast<QComboBox*>(editor))
        r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    editor->setGeometry(r);
    Q_UNUSED(index);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The list columns show their drop-down button in modify mode only.
    if (m_host->modifyMode() && GridModel::isListColumn(index.column())) {
        QStyleOption arrow;
        arrow.rect = dropButtonRect(option.rect);
        arrow.palette = option.palette;
        arrow.state = QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter);
    }
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::FocusOut && editor->property("writing").toBool())
        return false;
    if (event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    const int key = ke->key();
    m_host->setLastGridKey(key);
    GridHost::KeyScope scope(m_host);
    QAbstractItemView* view = m_host->table();
    auto write = [&] {
        WritingScope writing(editor);
        emit commitData(editor);
    };
    auto leave = [&](int rows, int columns) {
        write();
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (!scope.failed())
            step(view, rows, columns);
        view->setFocus();
        return true;
    };
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Written at once, then on to the next cell (a list may have taken its item already).
        if (!editor->property("done").toBool()) {
            editor->setProperty("done", true);
            write();
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        if (!scope.failed())
            m_host->enterMove();
        return true;
    }
    // F4 and Alt+Down open a list; the list takes them.
    if (key == Qt::Key_F4 || (ke->modifiers() & Qt::AltModifier))
        return QStyledItemDelegate::eventFilter(object, event);
    if (QLineEdit* line = textOf(editor)) {
        // A text wholly selected, as a cell's text is on entering it, is at both its ends.
        const bool whole = line->selectedText().size() == line->text().size();
        const bool atEnd = line->cursorPosition() == line->text().size() && (!line->hasSelectedText() || whole);
        const bool atStart = (line->cursorPosition() == 0 && !line->hasSelectedText()) || whole;
        if (key == Qt::Key_Up)
            return leave(-1, 0);
        if (key == Qt::Key_Down)
            return leave(1, 0);
        if (key == Qt::Key_Right && atEnd)
            return leave(0, 1);
        if (key == Qt::Key_Left && atStart)
            return leave(0, -1);
        if (key == Qt::Key_Insert) {
            line->deselect();
            line->setCursorPosition(0);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace voz
