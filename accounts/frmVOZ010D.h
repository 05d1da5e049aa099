#pragma once

#include "BeforeFirstInput.h"
#include "ScreenFrame.h"
#include "app/StartUp.h"
#include "chart/ChartTotals.h"
#include "forms/DataControl.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {
class BoundTextBox;
class DataCombo;
}

namespace voz {

// The account maintenance screen: one account of the chart at a time, class by
// class, in query, modify or add mode.
class frmVOZ010D : public QWidget {
    Q_OBJECT
public:
    // `command` is the command line: empty, an account code, or "ADDNEW".
    explicit frmVOZ010D(const QString& command, QWidget* parent = nullptr);
    ~frmVOZ010D() override;

    // The load step; false when the start-up failed and the screen must not show.
    bool load(const ProgramLocation& program = runningProgram());

    // Form methods other parts of the screen call.
    void ShowQueryModify();
    void ShowEditMode();
    void StartNewAccount();
    void SaveNewAccount();

    forms::DataControl* data1() const { return m_data1; }
    forms::BoundTextBox* txtFile(int i) const { return m_txtFile[size_t(i)]; }
    QString callerReply() const { return m_callerReply; }

    // The toolbar's "Select" and "Print" open screens that sit above this one;
    // the program plugs them in here.
    using ToolbarCommand = std::function<void(frmVOZ010D* screen, const QString& key)>;
    static void setToolbarCommand(ToolbarCommand command);
    static ToolbarCommand installedToolbarCommand() { return toolbarCommand(); }

signals:
    // The close went through (its exit processing done, or the program ending on an error).
    void closed();
    // The class and chart totals are shown (on the first activation, after the first record).
    void totalsShown();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void activate();
    bool refreshAllTotals();
    // The first screen's totals: read once the first record is painted, and
    // before the first key or click is handled.
    void deferTotals();
    void setData1Source();
    // An error no handler traps: shown, then the program ends.
    void endOnError(const dao::DbError& error);

    // Commands
    void cmdStatusClick();
    void cmdAddClick();
    void cmdDeleteClick();
    void toolbarClick(const QString& key);
    static ToolbarCommand& toolbarCommand();
    void tabClick(int tab);

    // Data1
    void data1Reposition();
    void data1Validate(forms::ValidateAction action, bool* cancel);
    void data1Error(int number, const QString& text, bool* suppress);
    // After a write refused as deleted: when another workstation renamed the
    // account (`stored`: its row as this screen read it), tells so and shows
    // the account under its new code. False when no renamed account is found.
    bool showRenamedAccount(const QVariantMap& stored);
    QString classFilter(int tab) const;

    // Pickers
    void pickerEntered(int index);
    void pickerChosen(int index, const QString& text);
    void pickerLeft(int index);
    void comboClick(int index);
    void setPickerWidth(int index, bool wide);

    // Field entry
    void fieldEntered(int index);
    void fieldChanged(int index);
    bool fieldKey(int index, int key);
    void fieldLeft(int index);
    void leaveCode(forms::BoundTextBox* box);
    // A code typed over the shown account's is asked about and carried into
    // every referring table, whichever way the row is about to be written;
    // answered No (or refused), the field shows the stored code again.
    enum class CodeChange { None, Written, Kept };
    CodeChange changeShownCode(bool showRenamed);
    void rowWritten(const QStringList& fields);
    // The stored row about to be written, for the totals to follow it.
    void beginTotalsWrite(const QString& code);
    void refreshTotalsAfterAmount(const QString& code);
    void leaveAmount(forms::BoundTextBox* box);
    // Writes what the fields hold into the row shown, as a refresh would, and
    // shows the row as stored, without reading the chart again. False when
    // there is no row shown, or the write was refused (told, the row shown as stored).
    bool writeShownRow();
    void formatOnEntry(forms::BoundTextBox* box);
    void formatOnLeave(forms::BoundTextBox* box);
    QString boundField(int index) const;
    int fieldIndexOf(QObject* widget) const;

    // Deletion
    bool deleteCurrentAccount(const QString& code, dao::DbError* error);
    void deleteGuard(const QString& code, const dao::DbError& error);
    void rereadAfterDelete();

    void writeCallerReply();
    void focusField(QWidget* w);

    QString m_command;
    QString m_callerReply;
    int m_recordCount = 0;
    int m_recordPosition = 0;
    QString m_codeLabel;
    QPointer<QWidget> m_firstField;
    QPointer<QWidget> m_lastField;
    bool m_loaded = false;
    QPointer<BeforeFirstInput> m_pendingTotals;
    bool m_closing = false;
    bool m_inLeave = false;
    bool m_inCodeChange = false;
    // An amount written during a code change: its voucher line follows the cascade.
    bool m_amountWritten = false;
    // The row being written as it was stored; good until the event loop runs.
    std::optional<TotalsWrite> m_totalsWrite;
    int m_pendingEnter = -1;
    // The row shown, as read, and the one shown before it.
    QVariantMap m_shownRow;
    QVariantMap m_previousRow;

    // The toolbar, status box, class tabs and totals labels, built as the grid builds them.
    ScreenFrame m_frame;
    QPushButton* m_cmdStatus = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdDelete = nullptr;
    QPushButton* m_cmdExit = nullptr;
    forms::DataControl* m_data1 = nullptr;
    // The rows of the code picker (`Data2`) and of the classification picker (`Data3`).
    forms::DataControl* m_codeList = nullptr;
    forms::DataControl* m_classificationList = nullptr;
    std::array<forms::BoundTextBox*, 6> m_txtFile{};
    std::array<QLabel*, 6> m_lblFile{};
    std::array<QComboBox*, 6> m_cboFile{};
    std::array<forms::DataCombo*, 6> m_dbcFile{};
};

}  // namespace voz
