#pragma once

#include "RangeDialog.h"

namespace dialogs {

// Deletes a range of accounts at once: codes from, to (every code that begins
// with the upper code is in), and optionally a text the name contains. It
// says how many accounts the range holds and asks first, then says what went.
class frmVOZ010X : public RangeDialog {
    Q_OBJECT
public:
    explicit frmVOZ010X(QWidget* parent = nullptr);
    ~frmVOZ010X() override;

protected:
    void cmdOKClick() override;
};

// The grid's "KeyX": the dialog, modally.
void ShowRangeDelete(QWidget* grid);

}  // namespace dialogs
