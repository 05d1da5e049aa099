#pragma once

#include "frmGLSMsg.h"

#include <QPointer>
#include <QString>

namespace voz {

// Shows the wait message for the lifetime of the object and closes it on
// every way out of the scope.
class WaitMessage {
public:
    explicit WaitMessage(const QString& text, QWidget* over = nullptr);
    ~WaitMessage();
    WaitMessage(const WaitMessage&) = delete;
    WaitMessage& operator=(const WaitMessage&) = delete;

    void setText(const QString& text);
    // Between steps of the work: the text stays painted.
    void keepPainted();
    frmGLSMsg* form() const { return m_form; }

private:
    QPointer<frmGLSMsg> m_form;
};

}  // namespace voz
