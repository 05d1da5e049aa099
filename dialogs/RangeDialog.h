#pragma once

#include <QDialog>

#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace forms {
class DataCombo;
class DataControl;
}

namespace dialogs {

// What the range dialogs share: rows of a caption (or "至" for the upper bound
// of the range above), a text box and, for a code, its picker; OK and Cancel;
// the keys of the boxes (Enter and Down walk on, Up walks back, F1 asks for
// help); and on closing, the screen below told which dialog closed.
class RangeDialog : public QDialog {
    Q_OBJECT
public:
    ~RangeDialog() override;

    QLineEdit* txtList(int i) const { return m_rows[size_t(i)].box; }
    // Null for a box without a picker.
    forms::DataCombo* dbcFile(int i) const { return m_rows[size_t(i)].picker; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

    void done(int result) override;

protected:
    // `returnForm` is what `ReturnForm` becomes when the dialog closes.
    RangeDialog(const QString& name, const QString& title, const QString& returnForm, QWidget* parent);

    // The rows both dialogs begin with: the account code range, with pickers on
    // the list `Data10` they share, and the text the name must contain.
    forms::DataControl* addAccountRows();
    // A list the pickers of one or more rows show: `Data1<index>`.
    forms::DataControl* addList(int index);
    // The next row, `txtList<n>` with `lblList<n>`; a null caption makes it the
    // upper bound of the row above. With a list, the box gets a picker `dbcFile<n>`
    // that shows the row of `field` matching the typed text.
    QLineEdit* addRow(const char* caption, int maxLength, int width, forms::DataControl* list = nullptr,
                      const QString& field = {});
    // Where a dialog adds rows of its own below the boxes.
    QGridLayout* rowGrid() const { return m_grid; }
    int rowCount() const { return int(m_rows.size()); }
    // OK and Cancel below everything else; Tab walks the boxes, then OK, then Cancel.
    void addButtons();
    // Every picker reads its list again.
    void reloadPickers();

    // F1: the dialogs' help page at the field HelpField names.
    void showHelp();

    virtual void cmdOKClick() = 0;
    // The first show: the first box takes the focus.
    virtual void activate();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QLabel* caption = nullptr;
        QLineEdit* box = nullptr;
        forms::DataCombo* picker = nullptr;
    };
    int rowOf(QObject* box) const;
    // The caption of a row, or of the range it is the upper bound of.
    QString captionOf(int row) const;

    QString m_returnForm;
    QVBoxLayout* m_root = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<Row> m_rows;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    bool m_activated = false;
    bool m_closed = false;
};

}  // namespace dialogs
