#pragma once

namespace forms {

// An Alt+letter that no button, tab or menu of the window takes is swallowed:
// a field never receives it as text. Installed once for the application;
// calling it again does nothing.
void guardMnemonics();

}  // namespace forms
