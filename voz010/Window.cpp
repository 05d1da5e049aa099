// The program's window: the account maintenance screen.

#include "accounts/frmVOZ010D.h"
#include "app/Connections.h"
#include "common/Session.h"
#include "dialogs/PrintCommands.h"
#include "grid/GridCommand.h"

#include "forms/DataControl.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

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
    // The program is its screen: it ends when the screen's close goes through, and
    // never because some other window was the last one Qt counted.
    QObject::connect(screen, &voz::frmVOZ010D::closed, screen, [] { QCoreApplication::exit(0); });
    screen->show();
    // For the start-up benchmark: once the first record is painted (or, told
    // "totals", once the totals are too), say what shows and end.
    if (qEnvironmentVariableIsSet("VOZ_EXIT_WHEN_SHOWN")) {
        auto showAndEnd = [screen] {
            screen->repaint();
            const QByteArray caption = screen->data1()->caption().toUtf8();
            std::printf("shown: %s\n", caption.constData());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        };
        if (qgetenv("VOZ_EXIT_WHEN_SHOWN") == "totals")
            QObject::connect(screen, &voz::frmVOZ010D::totalsShown, screen,
                             [screen, showAndEnd] { QTimer::singleShot(0, screen, showAndEnd); });
        else
            QTimer::singleShot(0, screen, showAndEnd);
    }
    const int rc = QApplication::exec();
    delete screen;
    // Ended in order, the files are as this program left them; after an error, the next start checks them.
    if (rc == 0)
        voz::CloseSessionDatabases();
    else
        voz::resetSession();
    return rc;
}
