// The program's window: the account maintenance screen.

#include "accounts/frmVOZ010D.h"
#include "app/Connections.h"
#include "common/Session.h"
#include "dialogs/PrintCommands.h"
#include "grid/GridCommand.h"

#include "forms/DataControl.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

void printMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:") || line.startsWith("VmRSS:"))
            std::printf("%s\n", line.simplified().constData());
    std::fflush(stdout);
}

// For the close benchmark: the moment the close begins, as clock and
// processor time, and the memory peak from then on (the kernel's high-water
// mark starts again from what is resident now).
void markCloseStart()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double cpuMs = (self.ru_utime.tv_sec + self.ru_stime.tv_sec) * 1e3
                         + (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e3;
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    std::printf("close-mark: %lld.%09ld %.3f %d\n", static_cast<long long>(now.tv_sec), now.tv_nsec, cpuMs,
                peakReset ? 1 : 0);
    std::fflush(stdout);
}

}  // namespace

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
    // For the close benchmark: once the totals show, the close as the exit
    // button runs it, timed from here to the end of the process.
    const bool closeWhenShown = qEnvironmentVariableIsSet("VOZ_CLOSE_WHEN_SHOWN");
    if (closeWhenShown)
        QObject::connect(screen, &voz::frmVOZ010D::totalsShown, screen, [screen] {
            QTimer::singleShot(0, screen, [screen] {
                screen->repaint();
                markCloseStart();
                printMemory();
                if (auto* exit = screen->findChild<QPushButton*>(QStringLiteral("CmdExit")))
                    exit->click();
            });
        });
    const int rc = QApplication::exec();
    delete screen;
    // Ended in order, the files are as this program left them; after an error, the next start checks them.
    if (rc == 0)
        voz::CloseSessionDatabases();
    else
        voz::resetSession();
    if (closeWhenShown)
        printMemory();
    return rc;
}
