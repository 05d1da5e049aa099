/*
 * Wraps the maintenance screen's toolbar command so that the "Grid" key opens the grid screen and
 * every other key goes to the handler installed earlier.
 */
#include "GridCommand.h"

#include "accounts/frmVOZ010D.h"
#include "frmVOZ010G.h"

namespace grid {

void InstallGridCommand()
{
    voz::frmVOZ010D::ToolbarCommand previous = voz::frmVOZ010D::installedToolbarCommand();
    voz::frmVOZ010D::setToolbarCommand([previous](voz::frmVOZ010D* screen, const QString& key) {
        if (key == QLatin1String("Grid"))
            voz::frmVOZ010G::open(screen);
        else if (previous)
            previous(screen, key);
    });
}

}  // namespace grid
