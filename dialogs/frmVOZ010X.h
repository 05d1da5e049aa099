#pragma once

#include "dao/DbError.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dao {
class Database;
}
namespace forms {
class DataCombo;
class DataControl;
}

namespace dialogs {

// Deletes a range of accounts at once: codes from, to (every code that begins
// with the upper code is in), and optionally a text the name contains.
class frmVOZ010X : public QDialog {
    Q_OBJECT
public:
    explicit frmVOZ010X(QWidget* parent = nullptr);
    ~frmVOZ010X() override;

    QLineEdit* txtList(int i) const { return m_txtList[size_t(i)]; }
    forms::DataCombo* dbcFile(int i) const { return m_dbcFile[size_t(i)]; }
    QPushButton* cmdOK() const { return m_cmdOK; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdOKClick();

    std::array<QLineEdit*, 3> m_txtList{};
    std::array<QLabel*, 3> m_lblList{};
    std::array<forms::DataCombo*, 2> m_dbcFile{};
    forms::DataControl* m_data1 = nullptr;
    QPushButton* m_cmdOK = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    bool m_activated = false;
    bool m_closed = false;
};

// The range statement: rows the engine refuses (used accounts) stay. Nothing
// when all three texts are blank. False when the statement itself failed.
bool DeleteAccountRange(dao::Database& db, const QString& from, const QString& to, const QString& nameContains,
                        dao::DbError* error = nullptr);

// The grid's "KeyX": the dialog, modally.
void ShowRangeDelete(QWidget* grid);

}  // namespace dialogs
