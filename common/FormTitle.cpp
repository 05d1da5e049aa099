/*
 * Builds the company tag from the session's unify number, account and company name. It adds the
 * tag to captions; SetFormTitle ignores a null form and appends another tag on each call.
 */
#include "FormTitle.h"

#include "Session.h"
#include "core/WindowTitles.h"

#include <QWidget>

namespace voz {

QString CompanyTag()
{
    const Session& s = session();
    return QStringLiteral("【") + s.UnifyNo + QLatin1Char('.') + s.Account + QLatin1Char(' ') + s.CompanyName
           + QStringLiteral("】");
}

void SetFormTitle(QWidget* form)
{
    if (form)
        form->setWindowTitle(form->windowTitle() + CompanyTag());
}

QString ScreenTitle(const QString& screen)
{
    return platform::ScreenWindowTitle(session().ProgramTitle + CompanyTag(), screen);
}

}  // namespace voz
