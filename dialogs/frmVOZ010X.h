#pragma once

#include "RangeDialog.h"
#include "dao/DbError.h"

namespace dao {
class Database;
}

namespace dialogs {

// Deletes a range of accounts at once: codes from, to (every code that begins
// with the upper code is in), and optionally a text the name contains.
class frmVOZ010X : public RangeDialog {
    Q_OBJECT
public:
    explicit frmVOZ010X(QWidget* parent = nullptr);
    ~frmVOZ010X() override;

protected:
    void cmdOKClick() override;
};

// The range statement: rows the engine refuses (used accounts) stay. Nothing
// when all three texts are blank. False when the statement itself failed.
bool DeleteAccountRange(dao::Database& db, const QString& from, const QString& to, const QString& nameContains,
                        dao::DbError* error = nullptr);

// The grid's "KeyX": the dialog, modally.
void ShowRangeDelete(QWidget* grid);

}  // namespace dialogs
