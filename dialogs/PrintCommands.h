#pragma once

namespace dialogs {

// Gives the maintenance screen's "Select" and "Print" their screens: the print
// selection dialog and, after preparing the chart report, the report viewer.
void InstallPrintCommands();

}  // namespace dialogs
