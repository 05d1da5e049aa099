#pragma once

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {
class DataCombo;
class DataControl;
}

namespace dialogs {

// The print selection dialog: the account code range, a text the name must
// contain, the classification range and the paper of the chart of accounts.
// It prints nothing; OK remembers the choice in GLSPAR for the print command.
class frmVOZ010S : public QDialog {
    Q_OBJECT
public:
    explicit frmVOZ010S(QWidget* parent = nullptr);
    ~frmVOZ010S() override;

    QLineEdit* txtList(int i) const { return m_txtList[size_t(i)]; }
    forms::DataCombo* dbcFile(int i) const { return m_dbcFile[size_t(i)]; }
    QComboBox* cboPaperS() const { return m_cboPaperS; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate();
    void cmdOKClick();
    void showPickerRow(int index);
    bool hasPicker(int index) const { return index != 2; }

    std::array<QLineEdit*, 5> m_txtList{};
    std::array<QLabel*, 5> m_lblList{};
    std::array<forms::DataCombo*, 5> m_dbcFile{};
    std::array<forms::DataControl*, 5> m_data1{};
    QComboBox* m_cboPaperS = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    bool m_activated = false;
    bool m_closed = false;
};

// The maintenance screen's "Select": the dialog, modally.
void ShowPrintSelection(QWidget* screen);

}  // namespace dialogs
