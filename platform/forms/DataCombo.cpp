/*
 * Shows one column of a `DataControl`'s record set as a non-editable drop-down list and rebuilds
 * it whenever the control emits `refreshed`. `reload` keeps the chosen text when it is still among
 * the rows. A choice made by a click or by Enter is reported as `chosen`. `entered` and `left`
 * follow focus moves, but the list's own popup taking the focus does not count as leaving.
 */
#include "DataCombo.h"

#include "DataControl.h"

#include "FieldFocus.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace forms {

DataCombo::DataCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(20);
    // `activated` fires only for the user's choice, never for `setCurrentIndex` in code.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0)
            emit chosen(itemText(index));
    });
}

void DataCombo::setRowSource(DataControl* source, const QString& listField)
{
    // Every connection from the old source to this list is cut, so two sources never feed it.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_listField = listField;
    if (m_source)
        connect(m_source, &DataControl::refreshed, this, &DataCombo::reload);
    reload();
}

void DataCombo::reload()
{
    const QString keep = text();
    // Signals are blocked while the list is cleared and refilled. A kept text that is no longer a
    // row gives index -1, which leaves the list's text empty.
    QSignalBlocker block(this);
    clear();
    dao::Recordset* rs = m_source ? m_source->recordset() : nullptr;
    if (rs) {
        const int col = rs->fieldIndex(m_listField);
        QStringList items;
        items.reserve(rs->recordCount());
        for (int i = 0; col >= 0 && i < rs->recordCount(); ++i)
            items << rs->valueAt(i, col).toString();
        addItems(items);
    }
    setCurrentIndex(findText(keep, Qt::MatchExactly));
}

void DataCombo::setText(const QString& text)
{
    QSignalBlocker block(this);
    setCurrentIndex(text.isEmpty() ? -1 : findText(text, Qt::MatchExactly));
}

QString DataCombo::text() const
{
    return currentIndex() >= 0 ? currentText() : QString();
}

void DataCombo::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // Recorded for `lastFocusReason`.
    m_focusReason = event->reason();
    if (isFieldMove(event->reason()))
        emit entered();
}

void DataCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Its own list closing hands the focus around without the user leaving.
    const Qt::FocusReason r = event->reason();
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason || r == Qt::ShortcutFocusReason)
        emit left();
}

void DataCombo::keyPressEvent(QKeyEvent* event)
{
    // Enter on a chosen row is consumed here and is not passed to `QComboBox`.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex() >= 0) {
        emit chosen(currentText());
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DataCombo::wheelEvent(QWheelEvent* event)
{
    // A wheel turning over the list must not choose an account by accident.
    if (!hasFocus())
        return;
    // The list changes by the wheel only while it has the focus.
    QComboBox::wheelEvent(event);
}

}  // namespace forms
