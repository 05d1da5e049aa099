#include "BoundTextBox.h"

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
    if (event->reason() != Qt::PopupFocusReason)
        emit entered();
}

void BoundTextBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit left();
}

}  // namespace forms
