// The program's window: the account maintenance screen.

#include "accounts/frmVOZ010D.h"
#include "common/Session.h"
#include "dialogs/PrintCommands.h"
#include "grid/GridCommand.h"

#include <QApplication>

int voz010Window(const QStringList& arguments)
{
    // The command line names one account for a calling program, or "ADDNEW".
    const QString command = arguments.size() > 1 ? arguments.at(1).trimmed() : QString();
    dialogs::InstallPrintCommands();
    grid::InstallGridCommand();
    auto* screen = new voz::frmVOZ010D(command);
    if (!screen->load()) {
        delete screen;
        voz::resetSession();
        return 1;
    }
    screen->show();
    const int rc = QApplication::exec();
    delete screen;
    voz::resetSession();
    return rc;
}
