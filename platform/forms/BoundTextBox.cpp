#include "BoundTextBox.h"

#include "FieldFocus.h"

#include <QFocusEvent>

namespace forms {

BoundTextBox::BoundTextBox(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dataChanged = true;
    });
}

void BoundTextBox::loadText(const QString& text)
{
    m_loading = true;
    setText(text);
    m_loading = false;
    m_dataChanged = false;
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
