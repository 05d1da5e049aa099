#pragma once

class QLineEdit;
namespace forms {
class DataCombo;
}

namespace dialogs {

// A dialog's code box and its drop-down list take turns: entering the list hides
// the box and opens the list; leaving it shows the box with the chosen code.
void EnterPicker(QLineEdit* box, forms::DataCombo* dbc);
void LeavePicker(QLineEdit* box, forms::DataCombo* dbc);

}  // namespace dialogs
