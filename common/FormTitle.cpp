#include "FormTitle.h"

#include "Session.h"

#include <QWidget>

namespace voz {

void SetFormTitle(QWidget* form)
{
    if (!form)
        return;
    const Session& s = session();
    form->setWindowTitle(form->windowTitle() + QStringLiteral("【") + s.UnifyNo + QLatin1Char('.') + s.Account
                         + QLatin1Char(' ') + s.CompanyName + QStringLiteral("】"));
}

}  // namespace voz
