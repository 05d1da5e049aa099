#pragma once

#include "GridHost.h"
#include "GridView.h"
#include "accounts/ScreenFrame.h"
#include "dao/DbError.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QPushButton;

namespace forms {
class DataControl;
}

namespace voz {

class GridModel;

// Every account of one class in a grid: names, types, print positions,
// classifications and opening amounts typed row after row.
class frmVOZ010G : public QWidget, public GridHost {
    Q_OBJECT
public:
    explicit frmVOZ010G(QWidget* opener = nullptr);
    ~frmVOZ010G() override;

    bool load();

    void ShowGridMode();
    void PlaceNameEditor() override;
    void InsertAccountBelow() override;
    void TabFilter();

    bool modifyMode() const override;
    GridModel* model() const { return m_model; }
    GridView* grid() const { return m_grid; }
    QAbstractItemView* table() const override { return m_grid; }
    forms::DataControl* data1() const { return m_data1; }
    forms::DataControl* classificationList() const override { return m_classificationList; }

    // The command handlers a key or a button runs.
    void cmdStatusClick();
    void cmdValueClick();
    void toolbarClick(const QString& key);
    void enterMove() override;
    void cleanCurrentCell() override;
    void showHelp(const QString& topic) override;

    // The maintenance screen's "Grid": hides it and shows the grid.
    static frmVOZ010G* open(QWidget* screen);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void activate();
    void columnResized(int column, int oldWidth, int newWidth);
    void refreshTotalsIfDirty();
    // The current class's statement, as many rows as the model has asked for.
    void setClassSource();
    void fetchMoreRows();
    // The total of `code`'s class on its tab (with `writeThrough`, its voucher lines too); the tab stays.
    void showClassTotal(const QString& code, bool writeThrough);
    // Every class tab's total and the debit, credit and difference, as stored; the tab stays.
    void refreshAllTotals();
    // The class tab `by` tabs on, round the ends.
    void stepTab(int by);

    // Reads the rows again with the cursor on the account it was on (else on
    // `fallbackCode`'s), in `column` (-1: the same column); when the account has
    // left the grid, on the row that took its place.
    void refreshKeepingCursor(int column = -1, const QString& fallbackCode = {});

    // Writes and their refusals (GridWrites.cpp).
    void amountSaved(const QString& code);
    bool codeChange(int row, const QString& oldCode, const QString& newCode);
    // A refused write: told once, the row read again, the cursor kept on the
    // account (under its new code when another station renamed it).
    void writeRefused(int column, const dao::DbError& error, const QVariantMap& stored);
    void positionOn(const QString& code, int column);

    QPointer<QWidget> m_opener;
    // The toolbar, status box, class tabs and totals labels, built as the maintenance screen builds them.
    ScreenFrame m_frame;
    QPushButton* m_cmdStatus = nullptr;
    QPushButton* m_cmdValue = nullptr;
    GridView* m_grid = nullptr;
    GridModel* m_model = nullptr;
    forms::DataControl* m_data1 = nullptr;
    // The rows of the classification picker (`Data2`).
    forms::DataControl* m_classificationList = nullptr;
    bool m_dirtyTotals = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_closing = false;
};

}  // namespace voz
