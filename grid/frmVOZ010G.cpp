/*
 * Shows the accounts of one class from GLF010 in an editable grid. Rows are read through m_data1,
 * whose record source setClassSource rebuilds for the current tab as a TOP-n statement. GridModel
 * presents those rows and asks for more through fetchMoreRows, which doubles n. The status box's
 * "Tag" property holds the mode ("1" is modify), and the model's editability follows it in
 * ShowGridMode. open() constructs the form, calls load(), then shows it; the first show queues
 * activate. Closing hands control back to the opener through the session's ReturnForm, which
 * activate also reads on later activations.
 */
#include "frmVOZ010G.h"

#include "GridDelegate.h"
#include "GridModel.h"
#include "GridRows.h"
#include "accounts/ClassTotals.h"
#include "accounts/ScreenWindows.h"
#include "chart/ChartTotals.h"
#include "common/FormTitle.h"
#include "common/HelpNote.h"
#include "common/PickerLists.h"
#include "common/Parameters.h"
#include "common/Session.h"
#include "common/TranslateSql.h"
#include "common/WindowPlace.h"
#include "dao/SqlText.h"
#include "dialogs/frmVOZ010X.h"
#include "forms/DataControl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace voz {

namespace {

const QString kForm = QStringLiteral("frmVOZ010G");
const QString kGrid = QStringLiteral("DBGrid1");
// Column widths are stored as twips at fifteen per pixel: a 110-pixel column is saved as 1650 and
// read back as 1650 / 15 = 110.
constexpr int kTwipsPerPixel = 15;
// Rows a class opens with: a few screens of them.
constexpr int kFirstRows = 256;

}  // namespace

// A top-level window parented to the opener and deleted when closed; m_opener is a QPointer, so it
// reads null if the opener has gone.
frmVOZ010G::frmVOZ010G(QWidget* opener) : QWidget(opener, Qt::Window), m_opener(opener)
{
    setObjectName(kForm);
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
}

frmVOZ010G::~frmVOZ010G() = default;

void frmVOZ010G::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 4, 8, 8);

    // Keys of their own, so a session needs no mouse; F1 is taken by the grid's key handler.
    const ToolbarKey keys[] = {{"KeyX", "刪除範圍(Ctrl+R)", QStyle::SP_TrashIcon, QKeySequence(Qt::CTRL | Qt::Key_R)},
                               {"ReData", "重新整理(F5)", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
                               {"KeyF1", "操作說明(F1)", QStyle::SP_DialogHelpButton}};
    // Each toolbar button reaches toolbarClick with its key name, such as "KeyX" or "ReData".
    m_frame = BuildScreenFrame(this, keys, [this](const QString& key) { toolbarClick(key); }, Qt::TabFocus,
                               QStringLiteral("0.00"));
    root->addWidget(m_frame.toolbar);
    root->addWidget(m_frame.tabs);

    m_data1 = new forms::DataControl(this);
    m_data1->setObjectName(QStringLiteral("Data1"));
    m_data1->hide();
    m_classificationList = new forms::DataControl(this);
    m_classificationList->setObjectName(QStringLiteral("Data2"));
    m_classificationList->hide();
    // A failed refresh leaves the grid as it was, without a message.
    connect(m_data1, &forms::DataControl::error, this, [](int, const QString&, bool* suppress) { *suppress = true; });

    m_model = new GridModel(m_data1, this);
    // A typed code goes through codeChange, which confirms it, cascades it and writes the row
    // itself.
    m_model->setCodeChange([this](int row, const QString& o, const QString& n) { return codeChange(row, o, n); });
    m_model->setFetchMore([this] { fetchMoreRows(); });
    // Queued, so amountSaved runs only after the key that ended the edit has moved the cursor; its
    // choice of column depends on that.
    connect(m_model, &GridModel::amountSaved, this, &frmVOZ010G::amountSaved, Qt::QueuedConnection);
    // Direct connection; writeRefused defers its own refresh until the editor has closed.
    connect(m_model, &GridModel::writeFailed, this, &frmVOZ010G::writeRefused);
    m_grid = new GridView(this, this);
    m_grid->setObjectName(kGrid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new GridDelegate(this, this));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key typed on a cell opens its editor, so a value can be typed without double-clicking.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    // One designed pixel width per column; GridModel::ColumnCount must not exceed the six entries
    // here.
    const int designed[] = {110, 260, 150, 110, 110, 120};
    for (int c = 0; c < GridModel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, designed[c]);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    // Every resize is saved by columnResized, which ignores the resizes made while load applies
    // the kept widths.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, &frmVOZ010G::columnResized);
    root->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    m_cmdStatus = new QPushButton(this);
    m_cmdStatus->setObjectName(QStringLiteral("CmdStatus"));
    connect(m_cmdStatus, &QPushButton::clicked, this, &frmVOZ010G::cmdStatusClick);
    bottom->addWidget(m_cmdStatus);
    m_cmdValue = new QPushButton(QStringLiteral("&V 僅顯示非零值之科目"), this);
    m_cmdValue->setObjectName(QStringLiteral("CmdValue"));
    m_cmdValue->setToolTip(QStringLiteral("僅顯示非零值之科目，再按一次顯示全部 (Alt+V)"));
    connect(m_cmdValue, &QPushButton::clicked, this, &frmVOZ010G::cmdValueClick);
    bottom->addWidget(m_cmdValue);
    bottom->addStretch(1);
    for (QLabel* lbl : m_frame.totals) {
        lbl->setMinimumWidth(200);
        lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(lbl);
    }
    root->addLayout(bottom);

    // Before load finishes, a tab change reads nothing; load runs TabFilter itself once the
    // controls are ready.
    connect(m_frame.tabs, &QTabBar::currentChanged, this, [this] {
        if (m_loaded)
            TabFilter();
    });
    // The class tabs by keys, wherever the focus is; Ctrl+Tab stays the cells'.
    const struct {
        QKeySequence key;
        int by;
    } tabKeys[] = {{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1}, {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& k : tabKeys) {
        auto* shortcut = new QShortcut(k.key, this);
        // Window context lets the keys switch tabs even while the focus is in an editor.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, by = k.by] { stepTab(by); });
    }
    for (int t = 0; t < m_frame.tabs->count(); ++t)
        m_frame.tabs->setTabToolTip(t, m_frame.tabs->tabText(t) + QStringLiteral(" (Ctrl+PgDn 下一類，Ctrl+PgUp 上一類)"));
    m_grid->viewport()->installEventFilter(this);
    // Focus that lands on the status box is passed on to the grid (see eventFilter).
    m_frame.status->installEventFilter(this);
    resize(1100, 680);
    RememberWindowPlace(this, objectName());
}

// Order matters: widths, then data sources, then mode, then rows. A false result (no GlsDatabase)
// makes open() delete the form.
bool frmVOZ010G::load()
{
    m_loading = true;
    // 1. Column widths kept for this user.
    for (int c = 0; c < GridModel::ColumnCount; ++c) {
        bool ok = false;
        // A missing setting gives 0 and is skipped. max(1, …) keeps a tiny value from hiding the
        // column: 10 twips / 15 = 0, so the width becomes 1.
        const int twips = xGetSetting(kForm, kGrid, GridModel::fieldOf(c) + QStringLiteral("ColSize"), 0).toInt(&ok);
        if (ok && twips > 0)
            m_grid->setColumnWidth(c, std::max(1, twips / kTwipsPerPixel));
    }
    // 2. The classification list and the grid's rows.
    SetDBData(m_classificationList);
    SetDBList(m_classificationList, QStringLiteral("GLF610"), QString());
    SetDBData(m_data1);
    // 3.
    m_frame.status->setProperty("Tag", QStringLiteral("0"));
    ShowGridMode();
    setWindowTitle(ScreenTitle(QStringLiteral("表單輸入")));
    m_cmdValue->setProperty("Tag", QStringLiteral("0"));
    // Set before TabFilter, so the tab handler and showEvent both treat the form as ready.
    m_loaded = true;
    TabFilter();
    // Cleared so the first activate takes the empty branch: all totals are read and the first tab
    // is selected.
    session().ReturnForm.clear();
    m_loading = false;
    return session().GlsDatabase != nullptr;
}

bool frmVOZ010G::modifyMode() const { return m_frame.status->property("Tag").toString() == QLatin1String("1"); }

void frmVOZ010G::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The "activated" property lets only the first show queue activate; later returns come through
    // changeEvent.
    if (m_loaded && !property("activated").toBool()) {
        setProperty("activated", true);
        // Queued so activate runs after the window has finished showing.
        QTimer::singleShot(0, this, &frmVOZ010G::activate);
    }
}

void frmVOZ010G::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A re-activation does anything only when another screen has left its name in ReturnForm.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && property("activated").toBool()
        && !session().ReturnForm.isEmpty())
        activate();
}

void frmVOZ010G::activate()
{
    Session& s = session();
    // Compared in upper case, so "voz010x" and "VOZ010X" take the same branch.
    const QString r = s.ReturnForm.toUpper();
    // Coming back from VOZ010X, the rows and every total are read again, and the cursor stays on
    // its account.
    if (r == QLatin1String("VOZ010X")) {
        s.ReturnForm.clear();
        refreshKeepingCursor();
        refreshAllTotals();
        return;
    }
    if (r == QLatin1String("GLS")) {
        s.ReturnForm.clear();
        return;
    }
    // Any other returning form is only cleared; nothing is read again.
    if (!r.isEmpty()) {
        s.ReturnForm.clear();
        return;
    }
    refreshAllTotals();
    if (m_frame.tabs->currentIndex() != 0)
        m_frame.tabs->setCurrentIndex(0);
    m_grid->setFocus();
}

void frmVOZ010G::ShowGridMode()
{
    const bool modify = modifyMode();
    ShowQueryOrModify(m_frame.status, m_cmdStatus, modify);
    // Leaving modify mode writes what an open editor holds, then locks the grid.
    if (!modify && m_grid->editing()) {
        const QModelIndex current = m_grid->currentIndex();
        // Clearing the current index closes the open editor, which commits its value; restoring
        // the index puts the cursor back.
        m_grid->setCurrentIndex(QModelIndex());
        m_grid->setCurrentIndex(current);
    }
    m_model->setEditable(modify);
    m_grid->viewport()->update();
}

void frmVOZ010G::cmdStatusClick()
{
    const int tag = m_frame.status->property("Tag").toString().toInt();
    // Flips the tag between modes: 1 - 0 = 1 (to modify), and 1 - 1 = 0 (to query).
    m_frame.status->setProperty("Tag", QString::number(1 - tag));
    ShowGridMode();
    m_grid->setFocus();
    // Entering modify mode with the cursor on a name opens its editor at once.
    PlaceNameEditor();
}

void frmVOZ010G::PlaceNameEditor()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!modifyMode() || !current.isValid() || current.column() != GridModel::Name
        || m_grid->editing())
        return;
    m_grid->edit(current);
}

void frmVOZ010G::refreshTotalsIfDirty()
{
    // Does nothing unless m_dirtyTotals is set; the refresh re-reads the rows so the totals see
    // the latest amounts.
    if (!m_dirtyTotals)
        return;
    const QModelIndex current = m_grid->currentIndex();
    const QString code = current.isValid() ? m_model->storedText(current.row(), GridModel::Code) : QString();
    m_data1->refresh();
    if (!code.isEmpty())
        showClassTotal(code, true);
    RefreshOpeningTotals(m_frame.totalsView());
    m_dirtyTotals = false;
}

void frmVOZ010G::showClassTotal(const QString& code, bool writeThrough)
{
    // A class's total selects its tab; the grid stays on the class it shows.
    const QSignalBlocker quiet(m_frame.tabs);
    const int tab = m_frame.tabs->currentIndex();
    RefreshClassTotal(m_frame.totalsView(), code, writeThrough);
    m_frame.tabs->setCurrentIndex(tab);
}

void frmVOZ010G::refreshAllTotals()
{
    const Session& s = session();
    // Each value indexes ClassFirst, so it must hold at least nine entries; writeThrough is false,
    // so only the stored totals are shown.
    for (int c : {1, 2, 3, 5, 4, 7, 6, 8})
        showClassTotal(s.ClassFirst[size_t(c)], false);
    RefreshOpeningTotals(m_frame.totalsView());
    m_dirtyTotals = false;
}

void frmVOZ010G::stepTab(int by)
{
    const int count = m_frame.tabs->count();
    // Adding count keeps the operand non-negative for %. With eight tabs, from 0 by -1 gives (0 -
    // 1 + 8) % 8 = 7, and from 7 by +1 gives 0.
    if (count > 0)
        m_frame.tabs->setCurrentIndex((m_frame.tabs->currentIndex() + by + count) % count);
}

void frmVOZ010G::TabFilter()
{
    // What an open editor holds is written before the rows are read again.
    if (m_grid->editing()) {
        const QModelIndex current = m_grid->currentIndex();
        // The same clear-and-restore closes the editor so its value is committed before the rows
        // are replaced.
        m_grid->setCurrentIndex(QModelIndex());
        m_grid->setCurrentIndex(current);
    }
    refreshTotalsIfDirty();
    // A new class or filter starts again from the first kFirstRows rows.
    m_model->setRowLimit(kFirstRows);
    setClassSource();
    m_data1->refresh();
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    m_grid->setFocus();
}

void frmVOZ010G::setClassSource()
{
    const Session& s = session();
    const int c = ClassOfTab(m_frame.tabs->currentIndex());
    const QString first = s.ClassFirst[size_t(c)];
    const QString last = s.ClassLast[size_t(c)];
    // The first rows of a large class show without reading the rest: the
    // statement reads as many as the grid has asked for. Codes compare by
    // character codes, so the code's own bound lets the engine start at the
    // class in its index instead of testing every code before it.
    QString sql = QStringLiteral("SELECT TOP %1 GLF010.* FROM GLF010 WHERE GLF010.AcCode >= ").arg(m_model->rowLimit())
                  + dao::quoted(first) + QStringLiteral(" AND Left(GLF010.AcCode,%1) >= ").arg(first.size())
                  + dao::quoted(first) + QStringLiteral(" AND Left(GLF010.AcCode,%1) <= ").arg(last.size())
                  + dao::quoted(last) + QLatin1Char(' ');
    // Tag "1" means only accounts with a non-zero amount are shown.
    if (m_cmdValue->property("Tag").toString() == QLatin1String("1"))
        sql += QStringLiteral("AND GLF010.AcAMT <> 0 ");
    sql += QStringLiteral("ORDER BY GLF010.AcCode;");
    TranslateSql(sql, false);
    m_data1->setRecordSource(sql);
}

void frmVOZ010G::fetchMoreRows()
{
    // The limit doubles on each request (256, 512, 1024); the whole statement is read again rather
    // than appended to.
    m_model->setRowLimit(m_model->rowLimit() * 2);
    setClassSource();
    m_data1->refresh();
}

void frmVOZ010G::cmdValueClick()
{
    const bool on = m_cmdValue->property("Tag").toString() == QLatin1String("1");
    // Toggles the filter, then TabFilter reads the class again from its first rows.
    m_cmdValue->setProperty("Tag", on ? QStringLiteral("0") : QStringLiteral("1"));
    TabFilter();
}

void frmVOZ010G::cleanCurrentCell()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || !m_model->editable())
        return;
    // Only a cell whose cleaned value differs from the stored text is written back; the amount
    // column is never rewritten here.
    const QString stored = m_model->storedText(current.row(), current.column());
    const QVariant clean = GridModel::cleaned(current.column(), stored);
    if (current.column() != GridModel::Amount && clean.toString() != stored)
        m_model->setData(current, clean);
}

void frmVOZ010G::enterMove()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    int lastVisible = GridModel::ColumnCount - 1;
    // Trailing hidden columns are skipped, so Enter on the last visible column moves to column 0
    // of the next row. On the last row the cursor stays where it is.
    while (lastVisible > 0 && m_grid->isColumnHidden(lastVisible))
        --lastVisible;
    QModelIndex next;
    if (current.column() >= lastVisible) {
        if (current.row() + 1 < m_model->rowCount())
            next = m_model->index(current.row() + 1, 0);
    } else {
        next = m_model->index(current.row(), current.column() + 1);
    }
    if (next.isValid())
        m_grid->setCurrentIndex(next);
    m_grid->setFocus();
}

void frmVOZ010G::toolbarClick(const QString& key)
{
    if (key == QLatin1String("KeyX")) {
        dialogs::ShowRangeDelete(this);
        // After the dialog, activate decides from ReturnForm what to read again.
        activate();
        m_grid->setFocus();
    } else if (key == QLatin1String("ReData")) {
        refreshKeepingCursor();
        // Asked for by the user: the totals are read from the whole chart.
        ForgetKeptTotals();
        refreshAllTotals();
    } else if (key == QLatin1String("KeyF1")) {
        showHelp(QStringLiteral("輸入"));
    }
}

void frmVOZ010G::showHelp(const QString& topic)
{
    QString form = topic;
    QString object = session().HelpField;
    QString project, projectName, system;
    ShowHelpNote(form, object, project, projectName, system, this);
}

void frmVOZ010G::columnResized(int column, int, int newWidth)
{
    if (m_loading || !m_loaded)
        return;
    // Saved in twips: a 120-pixel column is stored as 1800.
    xSaveSetting(kForm, kGrid, GridModel::fieldOf(column) + QStringLiteral("ColSize"), newWidth * kTwipsPerPixel);
}

bool frmVOZ010G::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame.status && event->type() == QEvent::FocusIn) {
        m_grid->setFocus();
        // Returning false lets the status box still receive its focus event.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void frmVOZ010G::closeEvent(QCloseEvent* event)
{
    // m_closing makes a second close event go straight to the base handler, so the cleanup runs
    // once.
    if (m_closing) {
        QWidget::closeEvent(event);
        return;
    }
    m_closing = true;
    // An open editor writes what it holds first.
    m_grid->setCurrentIndex(QModelIndex());
    Session& s = session();
    if (s.GlsDatabase)
        RemoveUnnamedInsertedRows(*s.GlsDatabase);
    // Tells the opener, through its own activate, that the grid has closed.
    s.ReturnForm = QStringLiteral("VOZ010G");
    CloseDataControls(this);
    // Null when the opener has already been destroyed; then no window is brought back.
    if (m_opener) {
        m_opener->show();
        m_opener->activateWindow();
    }
    QWidget::closeEvent(event);
}

frmVOZ010G* frmVOZ010G::open(QWidget* screen)
{
    auto* grid = new frmVOZ010G(screen);
    // The opener is hidden only when load succeeds; on failure the form is deleted unshown and
    // null is returned.
    if (!grid->load()) {
        delete grid;
        return nullptr;
    }
    if (screen)
        screen->hide();
    grid->show();
    grid->activateWindow();
    return grid;
}

}  // namespace voz
