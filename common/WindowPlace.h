#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace voz {

// Keeps the place of one of the program's windows for the user: put back at
// once from the settings store (application "RoZor", section "WindowPlace",
// key `name`), saved whenever the window is closed or hidden, and put back
// when a hidden window shows again (the maintenance screen after the grid).
// Call it once the window has its designed size, before it first shows.
void RememberWindowPlace(QWidget* window, const QString& name);

// Where a window whose frame was saved at `saved` goes on the screens there
// are now (their available areas, the primary first): onto the screen it
// overlaps most, else the primary; no larger than that screen and wholly on
// it, so a place kept from a larger or a missing monitor never hides it.
QRect FitOnScreens(const QRect& saved, const QList<QRect>& screens);

}  // namespace voz
