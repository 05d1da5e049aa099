/*
 * Routes the maintenance screen's toolbar keys to these screens; any key besides "Select" and
 * "Print" does nothing.
 */
#include "PrintCommands.h"

#include "accounts/frmVOZ010D.h"
#include "frmVOZ010S.h"
#include "reports/GLSCRXReport.h"

namespace dialogs {

void InstallPrintCommands()
{
    voz::frmVOZ010D::setToolbarCommand([](voz::frmVOZ010D* screen, const QString& key) {
        if (key == QLatin1String("Select"))
            ShowPrintSelection(screen);
        else if (key == QLatin1String("Print"))
            reports::ShowChartReport(screen);
    });
}

}  // namespace dialogs
