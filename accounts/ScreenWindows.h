#pragma once

#include "chart/CodeCascade.h"

#include <QString>

class QWidget;

namespace voz {

// The title a screen of the suite carries for this company ("" for an unknown code).
QString ScreenWindowTitle(const QString& screenCode);

// Asks the window of another screen of this company to close, a bounded number of times.
// False when a window with that title is still there afterwards.
bool CloseScreenWindow(const QString& screenCode);

// Closes the record sets of every data control of a screen.
void CloseDataControls(QWidget* form);

// Closes every database and workspace the program holds. `inOrder`: nothing
// failed on the way, so the files are noted as this program leaves them.
void CloseAllDatabases(bool inOrder);

// Replaces the classification codes with the company template's, in one
// transaction: a failure keeps the codes there were.
bool RefreshClassificationCodes(QString* error);

// The wait message shown while a code change reaches the other systems.
CascadeHooks WaitMessageCascadeHooks();

}  // namespace voz
