#include "BoundTextBox.h"

#include "FieldFocus.h"

#include <QFocusEvent>

namespace forms {

BoundTextBox::BoundTextBox(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dataChanged = true;
        // A text put in while the user is elsewhere is read from its start: a
        // long name would otherwise show its end.
        if (!hasFocus())
            setCursorPosition(0);
    });
}

void BoundTextBox::loadText(const QString& text)
{
    m_loading = true;
    setText(text);
    m_loading = false;
    m_dataChanged = false;
    // A record shown shows its beginning, even in the field being edited.
    setCursorPosition(0);
}

void BoundTextBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (isFieldMove(event->reason()))
        emit entered();
}

void BoundTextBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isFieldMove(event->reason()))
        emit left();
}

}  // namespace forms
