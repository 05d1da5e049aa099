#pragma once

#include <QString>

namespace platform {

// A program of the suite titles its main window with its title and the
// company tag ("會計科目檔【12345678.01 大同商行】"), and each further screen
// with the screen's name put in before the tag ("會計科目檔－表單輸入【…】"),
// so a user and a window list tell them apart.
QString ScreenWindowTitle(const QString& mainTitle, const QString& screen);

// Whether a window titled `title` belongs to the program whose main window is
// titled `sought`: that title itself, or one of its screens' titles. A
// program asked to close is found while another of its screens stands in for
// its main window.
bool TitleNamesWindow(const QString& title, const QString& sought);

}  // namespace platform
