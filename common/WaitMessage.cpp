/*
 * Owns a frmGLSMsg shown on construction and closed and deleted on destruction; the QPointer makes
 * each call do nothing once the form is gone.
 */
#include "WaitMessage.h"

namespace voz {

WaitMessage::WaitMessage(const QString& text, QWidget* over)
    : m_form(new frmGLSMsg(over))
{
    m_form->showMessage(text);
}

WaitMessage::~WaitMessage()
{
    if (!m_form)
        return;
    m_form->close();
    delete m_form.data();
}

void WaitMessage::setText(const QString& text)
{
    if (m_form)
        m_form->showMessage(text);
}

void WaitMessage::keepPainted()
{
    if (m_form)
        m_form->keepPainted();
}

}  // namespace voz
