#pragma once

#include "accounts/ClassTotals.h"
#include "dao/DbError.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QTableView>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolBar;

namespace forms {
class DataControl;
}

namespace voz {

class GridModel;
class frmVOZ010G;

// The grid's table: Enter walks the cells, Insert adds an account below.
class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(frmVOZ010G* form);

    // Enter in an editor moves on once the editor has closed.
    void setEnterPending() { m_enterPending = true; }
    bool editing() const { return state() == EditingState; }
    // Moves the current cell by rows and columns, staying inside the grid.
    void step(int rows, int columns);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    frmVOZ010G* m_form;
    bool m_enterPending = false;
};

// The editors of the grid's cells: the name editor `Text1`, the lists of the
// type and position columns and the classification picker.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(frmVOZ010G* form);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The next list editor opens its list at once.
    void setOpenList(bool open) { m_openList = open; }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    frmVOZ010G* m_form;
    mutable bool m_openList = false;
};

// Every account of one class in a grid: names, types, print positions,
// classifications and opening amounts typed row after row.
class frmVOZ010G : public QWidget {
    Q_OBJECT
public:
    explicit frmVOZ010G(QWidget* opener = nullptr);
    ~frmVOZ010G() override;

    bool load();

    void ShowGridMode();
    void PlaceNameEditor();
    void InsertAccountBelow();
    void TabFilter();

    bool modifyMode() const;
    GridModel* model() const { return m_model; }
    GridView* grid() const { return m_grid; }
    forms::DataControl* data1() const { return m_data1; }
    forms::DataControl* data2() const { return m_data2; }
    int lastGridKey() const { return m_lastGridKey; }
    void setLastGridKey(int key) { m_lastGridKey = key; }

    // Held while the grid's keys are handled: an error raised meanwhile is
    // reported as the key handler's, and the key goes no further.
    class KeyScope {
    public:
        explicit KeyScope(frmVOZ010G* form) : m_form(form)
        {
            if (m_form->m_keyDepth++ == 0)
                m_form->m_keyFailed = false;
        }
        ~KeyScope() { --m_form->m_keyDepth; }
        KeyScope(const KeyScope&) = delete;
        KeyScope& operator=(const KeyScope&) = delete;
        bool failed() const { return m_form->m_keyFailed; }

    private:
        frmVOZ010G* m_form;
    };

    // The command handlers a key or a button runs.
    void cmdStatusClick();
    void cmdValueClick();
    void toolbarClick(const QString& key);
    void enterMove();
    void cleanCurrentCell();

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
    void amountSaved(const QString& code);
    bool codeChange(int row, const QString& oldCode, const QString& newCode);
    // A refused write: told once, the row read again, the cursor kept on the
    // account (under its new code when another station renamed it).
    void writeRefused(int column, const dao::DbError& error, const QVariantMap& stored);
    void positionOn(const QString& code, int column);
    void columnResized(int column, int oldWidth, int newWidth);
    void refreshTotalsIfDirty();

    QPointer<QWidget> m_opener;
    QToolBar* m_toolbar = nullptr;
    QLineEdit* m_txtStatus = nullptr;
    QPushButton* m_cmdStatus = nullptr;
    QPushButton* m_cmdValue = nullptr;
    QTabBar* m_tabs = nullptr;
    GridView* m_grid = nullptr;
    GridModel* m_model = nullptr;
    forms::DataControl* m_data1 = nullptr;
    forms::DataControl* m_data2 = nullptr;
    std::array<QLabel*, 3> m_lblList{};
    TotalsView totalsView() const { return {m_tabs, m_lblList}; }
    int m_lastGridKey = 0;
    bool m_dirtyTotals = false;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_keyDepth = 0;
    bool m_keyFailed = false;
};

}  // namespace voz
