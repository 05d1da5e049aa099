#pragma once

#include "RangeDialog.h"

class QComboBox;

namespace dialogs {

// The print selection dialog: the account code range, a text the name must
// contain, the classification range and the paper of the chart of accounts.
// It prints nothing; OK remembers the choice in GLSPAR for the print command.
class frmVOZ010S : public RangeDialog {
    Q_OBJECT
public:
    explicit frmVOZ010S(QWidget* parent = nullptr);
    ~frmVOZ010S() override;

    QComboBox* cboPaperS() const { return m_cboPaperS; }

protected:
    void activate() override;
    void cmdOKClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_cboPaperS = nullptr;
};

// The maintenance screen's "Select": the dialog, modally.
void ShowPrintSelection(QWidget* screen);

}  // namespace dialogs
