/*
 * The code box and its picker take turns through the picker's tag. EnterPicker marks it "True";
 * LeavePicker copies a code back only when it finds that mark, then clears it, so a second leave
 * signal changes nothing.
 */
#include "CodePicker.h"

#include "common/SendKeys.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"

#include <QLineEdit>

namespace dialogs {

void EnterPicker(QLineEdit* box, forms::DataCombo* dbc)
{
    box->hide();
    dbc->setTag(QStringLiteral("True"));
    // A mouse press has opened the list already.
    if (dbc->lastFocusReason() != Qt::MouseFocusReason)
        voz::xSendKeys(QStringLiteral("%{DOWN}"));
}

void LeavePicker(QLineEdit* box, forms::DataCombo* dbc)
{
    box->show();
    if (dbc->tag() == QLatin1String("True")) {
        // The code is the list text cut to the box's maximum length and trimmed; an empty result
        // keeps the box's text.
        const QString code = dbc->text().left(box->maxLength()).trimmed();
        dbc->setTag(QStringLiteral("False"));
        if (!code.isEmpty())
            box->setText(code);
    }
    box->setFocus(Qt::OtherFocusReason);
}

}  // namespace dialogs
