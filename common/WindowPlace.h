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
// True when a kept place was put back.
bool RememberWindowPlace(QWidget* window, const QString& name);

// Where a window whose frame was saved at `saved` goes on the screens there
// are now (their available areas, the primary first): on the screen it
// overlaps most, else the primary, and no larger than that screen. It stays
// where it was while its top edge can be taken hold of there (on the screen,
// with 100 pixels of it in sight); otherwise, as when it was kept on a larger
// or a missing monitor, it is moved wholly onto that screen.
QRect FitOnScreens(const QRect& saved, const QList<QRect>& screens);

}  // namespace voz
