#include "frmVOZ010G.h"

#include "GridModel.h"
#include "GridRows.h"
#include "chart/CodeCascade.h"
#include "accounts/ScreenWindows.h"
#include "common/ErrorReport.h"
#include "common/FormTitle.h"
#include "common/HelpNote.h"
#include "common/PickerLists.h"
#include "common/ValueLookups.h"
#include "common/Parameters.h"
#include "common/Session.h"
#include "common/TranslateSql.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "dao/Recordset.h"
#include "dao/SqlText.h"
#include "dialogs/frmVOZ010X.h"
#include "forms/DataControl.h"
#include "accounts/ClassTotals.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace voz {

namespace {

const QString kForm = QStringLiteral("frmVOZ010G");
const QString kGrid = QStringLiteral("DBGrid1");
constexpr int kTwipsPerPixel = 15;

QStringList typeItems()
{
    return {QStringLiteral("0    標        題"), QStringLiteral("1    一        般"), QStringLiteral("3    存貨盤存"),
            QStringLiteral("5    合        計"), QStringLiteral("6    總        計")};
}

QStringList positionItems()
{
    return {QStringLiteral("R    小計欄"), QStringLiteral("M   合計欄"), QStringLiteral("L    總計欄")};
}

QString helpFieldOf(int column)
{
    switch (column) {
    case GridModel::Code: return QStringLiteral("科目代號");
    case GridModel::Name: return QStringLiteral("科目名稱");
    case GridModel::Type: return QStringLiteral("型        式");
    case GridModel::Position: return QStringLiteral("位        置");
    case GridModel::Sort: return QStringLiteral("分類代碼");
    default: return QString();
    }
}

void showHelp(const QString& topic)
{
    QString form = topic;
    QString object = session().HelpField;
    QString project, projectName, system;
    ShowHelpNote(form, object, project, projectName, system);
}

bool isListColumn(int column)
{
    return column == GridModel::Type || column == GridModel::Position || column == GridModel::Sort;
}

}  // namespace

// ---------------------------------------------------------------- GridView

GridView::GridView(frmVOZ010G* form) : QTableView(form), m_form(form) {}

void GridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    m_form->setLastGridKey(key);
    frmVOZ010G::KeyScope scope(m_form);
    if (key == Qt::Key_F1) {
        showHelp(QStringLiteral("建檔"));
        return;
    }
    const QModelIndex current = currentIndex();
    if (key == Qt::Key_Insert) {
        if (current.column() == GridModel::Code && m_form->modifyMode())
            m_form->InsertAccountBelow();
        setFocus();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        m_form->cleanCurrentCell();
        if (!scope.failed())
            m_form->enterMove();
        return;
    }
    // Alt+Down or F4 opens the list of a list column.
    if (((key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || key == Qt::Key_F4) && current.isValid()
        && isListColumn(current.column()) && m_form->modifyMode()) {
        if (auto* d = qobject_cast<GridDelegate*>(itemDelegate()))
            d->setOpenList(true);
        edit(current);
        return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::step(int rows, int columns)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model())
        return;
    const int row = std::clamp(current.row() + rows, 0, std::max(0, model()->rowCount() - 1));
    const int column = std::clamp(current.column() + columns, 0, model()->columnCount() - 1);
    setCurrentIndex(model()->index(row, column));
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool enter = std::exchange(m_enterPending, false);
    QTableView::closeEditor(editor, enter ? QAbstractItemDelegate::NoHint : hint);
    if (enter)
        m_form->enterMove();
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    session().HelpField = helpFieldOf(current.column());
    if (current.column() == GridModel::Name && current != previous)
        QTimer::singleShot(0, m_form, [form = m_form] { form->PlaceNameEditor(); });
}

// ---------------------------------------------------------------- GridDelegate

GridDelegate::GridDelegate(frmVOZ010G* form) : QStyledItemDelegate(form), m_form(form) {}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int column = index.column();
    if (!isListColumn(column)) {
        // Text for every column, the amount too: a bad amount is taken and becomes 0.
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (column == GridModel::Name)
            editor->setObjectName(QStringLiteral("Text1"));
        if (column == GridModel::Amount)
            editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Q_UNUSED(option);
        return editor;
    }
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (column == GridModel::Sort) {
        combo->setObjectName(QStringLiteral("dbcFile5"));
        if (dao::Recordset* rs = m_form->data2()->recordset()) {
            const int f = rs->fieldIndex(QStringLiteral("dbcFile"));
            for (int r = 0; f >= 0 && r < rs->recordCount(); ++r)
                combo->addItem(rs->valueAt(r, f).toString());
        }
    } else {
        combo->setObjectName(QStringLiteral("cboFile%1").arg(column));
        combo->addItems(column == GridModel::Type ? typeItems() : positionItems());
    }
    // Choosing an item writes it into the cell and closes the list.
    connect(combo, &QComboBox::activated, this, [this, combo] {
        if (combo->property("done").toBool())
            return;
        combo->setProperty("done", true);
        auto* self = const_cast<GridDelegate*>(this);
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    if (std::exchange(m_openList, false))
        QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
    return combo;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(-1);
        combo->setEditText(index.data(Qt::EditRole).toString());
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::EditRole).toString());
        line->selectAll();
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    const QString text = combo->currentText();
    // An item gives its code: the first character, or the first ten for a classification.
    const QString value = index.column() == GridModel::Sort ? text.left(10).trimmed() : text.trimmed().left(1);
    model->setData(index, value, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect r = option.rect;
    if (qobject_cast<QComboBox*>(editor))
        r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    editor->setGeometry(r);
    Q_UNUSED(index);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The list columns show their drop-down button in modify mode only.
    if (m_form->modifyMode() && isListColumn(index.column())) {
        QStyleOption arrow;
        const int side = std::min(option.rect.height(), 16);
        arrow.rect = QRect(option.rect.right() - side, option.rect.top() + (option.rect.height() - side) / 2, side, side);
        arrow.palette = option.palette;
        arrow.state = QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter);
    }
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (event->type() != QEvent::KeyPress || !editor)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* ke = static_cast<QKeyEvent*>(event);
    const int key = ke->key();
    m_form->setLastGridKey(key);
    frmVOZ010G::KeyScope scope(m_form);
    GridView* view = m_form->grid();
    auto leave = [&](int rows, int columns) {
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (!scope.failed())
            view->step(rows, columns);
        view->setFocus();
        return true;
    };
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Written at once, then on to the next cell (a list may have taken its item already).
        if (!editor->property("done").toBool()) {
            editor->setProperty("done", true);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        if (!scope.failed())
            m_form->enterMove();
        return true;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (key == Qt::Key_Up)
            return leave(-1, 0);
        if (key == Qt::Key_Down)
            return leave(1, 0);
        if (key == Qt::Key_Right && line->cursorPosition() == line->text().size() && !line->hasSelectedText())
            return leave(0, 1);
        if (key == Qt::Key_Left && line->cursorPosition() == 0 && !line->hasSelectedText())
            return leave(0, -1);
        if (key == Qt::Key_Insert) {
            line->deselect();
            line->setCursorPosition(0);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- frmVOZ010G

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

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->setIconSize(QSize(20, 20));
    struct Button {
        const char* key;
        const char* caption;
        QStyle::StandardPixmap icon;
        QKeySequence shortcut;
    };
    // Keys of their own, so a session needs no mouse; F1 is taken by the grid's key handler.
    const Button buttons[] = {{"KeyX", "刪除範圍(Ctrl+R)", QStyle::SP_TrashIcon, QKeySequence(Qt::CTRL | Qt::Key_R)},
                              {"ReData", "重新整理(F5)", QStyle::SP_BrowserReload, QKeySequence(Qt::Key_F5)},
                              {"KeyF1", "操作說明(F1)", QStyle::SP_DialogHelpButton, QKeySequence()}};
    for (const Button& b : buttons) {
        QAction* a = m_toolbar->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.caption));
        a->setObjectName(QLatin1String(b.key));
        if (!b.shortcut.isEmpty()) {
            a->setShortcut(b.shortcut);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        const QString key = QLatin1String(b.key);
        connect(a, &QAction::triggered, this, [this, key] { toolbarClick(key); });
    }
    auto* spacer = new QWidget(m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    m_txtStatus = new QLineEdit(m_toolbar);
    m_txtStatus->setObjectName(QStringLiteral("txtStatus"));
    m_txtStatus->setReadOnly(true);
    m_txtStatus->setFocusPolicy(Qt::NoFocus);
    m_txtStatus->setAlignment(Qt::AlignCenter);
    m_txtStatus->setFixedWidth(180);
    m_toolbar->addWidget(m_txtStatus);
    root->addWidget(m_toolbar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->setExpanding(true);
    m_tabs->setFocusPolicy(Qt::TabFocus);
    for (const char* t : {"資產", "負債", "業主權益", "收入", "非營業收入", "成本", "營業費用", "非營業損失"})
        m_tabs->addTab(QString::fromUtf8(t));
    root->addWidget(m_tabs);

    m_data1 = new forms::DataControl(this);
    m_data1->setObjectName(QStringLiteral("Data1"));
    m_data1->hide();
    m_data2 = new forms::DataControl(this);
    m_data2->setObjectName(QStringLiteral("Data2"));
    m_data2->hide();
    // A failed refresh leaves the grid as it was, without a message.
    connect(m_data1, &forms::DataControl::error, this, [](int, const QString&, bool* suppress) { *suppress = true; });

    m_model = new GridModel(m_data1, this);
    m_model->setCodeChange([this](int row, const QString& o, const QString& n) { return codeChange(row, o, n); });
    connect(m_model, &GridModel::amountSaved, this, &frmVOZ010G::amountSaved, Qt::QueuedConnection);
    connect(m_model, &GridModel::writeFailed, this, &frmVOZ010G::writeRefused);
    m_grid = new GridView(this);
    m_grid->setObjectName(kGrid);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(new GridDelegate(this));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    const int designed[] = {110, 260, 150, 110, 110, 120};
    for (int c = 0; c < GridModel::ColumnCount; ++c)
        m_grid->setColumnWidth(c, designed[c]);
    m_grid->horizontalHeader()->setStretchLastSection(false);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, &frmVOZ010G::columnResized);
    root->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    m_cmdStatus = new QPushButton(this);
    m_cmdStatus->setObjectName(QStringLiteral("CmdStatus"));
    connect(m_cmdStatus, &QPushButton::clicked, this, &frmVOZ010G::cmdStatusClick);
    bottom->addWidget(m_cmdStatus);
    m_cmdValue = new QPushButton(QStringLiteral("僅顯示非零值之科目"), this);
    m_cmdValue->setObjectName(QStringLiteral("CmdValue"));
    connect(m_cmdValue, &QPushButton::clicked, this, &frmVOZ010G::cmdValueClick);
    bottom->addWidget(m_cmdValue);
    bottom->addStretch(1);
    const char* const totalCaptions[3] = {"借方金額", "貸方金額", "差異金額"};
    for (int i = 0; i < 3; ++i) {
        auto* lbl = new QLabel(QString::fromUtf8(totalCaptions[i]) + QStringLiteral("：0.00"), this);
        lbl->setObjectName(QStringLiteral("lblList%1").arg(i));
        lbl->setMinimumWidth(200);
        lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(lbl);
        m_lblList[size_t(i)] = lbl;
    }
    root->addLayout(bottom);

    connect(m_tabs, &QTabBar::currentChanged, this, [this] {
        if (m_loaded)
            TabFilter();
    });
    m_grid->viewport()->installEventFilter(this);
    m_txtStatus->installEventFilter(this);
    resize(1100, 680);
}

bool frmVOZ010G::load()
{
    m_loading = true;
    // 1. Column widths kept for this user.
    for (int c = 0; c < GridModel::ColumnCount; ++c) {
        bool ok = false;
        const int twips = xGetSetting(kForm, kGrid, GridModel::fieldOf(c) + QStringLiteral("ColSize"), 0).toInt(&ok);
        if (ok && twips > 0)
            m_grid->setColumnWidth(c, std::max(1, twips / kTwipsPerPixel));
    }
    // 2. The classification list and the grid's rows.
    SetDBData(m_data2);
    SetDBList(m_data2, QStringLiteral("GLF610"), QString());
    SetDBData(m_data1);
    // 3.
    m_txtStatus->setProperty("Tag", QStringLiteral("0"));
    ShowGridMode();
    setWindowTitle(QStringLiteral("會計科目檔"));
    SetFormTitle(this);
    m_cmdValue->setProperty("Tag", QStringLiteral("0"));
    m_loaded = true;
    TabFilter();
    session().ReturnForm.clear();
    m_loading = false;
    return session().GlsDatabase != nullptr;
}

bool frmVOZ010G::modifyMode() const { return m_txtStatus->property("Tag").toString() == QLatin1String("1"); }

void frmVOZ010G::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loaded && !property("activated").toBool()) {
        setProperty("activated", true);
        QTimer::singleShot(0, this, &frmVOZ010G::activate);
    }
}

void frmVOZ010G::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && property("activated").toBool()
        && !session().ReturnForm.isEmpty())
        activate();
}

void frmVOZ010G::activate()
{
    Session& s = session();
    const QString r = s.ReturnForm.toUpper();
    if (r == QLatin1String("VOZ010X")) {
        s.ReturnForm.clear();
        m_data1->refresh();
        return;
    }
    if (r == QLatin1String("GLS")) {
        s.ReturnForm.clear();
        return;
    }
    if (!r.isEmpty()) {
        s.ReturnForm.clear();
        return;
    }
    for (int c : {1, 2, 3, 5, 4, 7, 6, 8})
        RefreshClassTotal(totalsView(), s.ClassFirst[size_t(c)], false);
    RefreshOpeningTotals(totalsView());
    if (m_tabs->currentIndex() != 0)
        m_tabs->setCurrentIndex(0);
    m_grid->setFocus();
}

void frmVOZ010G::ShowGridMode()
{
    const bool modify = modifyMode();
    m_cmdStatus->setText(modify ? QStringLiteral("&I 查詢") : QStringLiteral("&E 修改"));
    m_txtStatus->setText(modify ? QStringLiteral("目前狀態: 修 改") : QStringLiteral("目前狀態: 查 詢"));
    const QColor back = modify ? QColor(255, 0, 255) : QColor(128, 255, 255);
    m_txtStatus->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: black; }").arg(back.name()));
    // Leaving modify mode writes what an open editor holds, then locks the grid.
    if (!modify && m_grid->editing()) {
        const QModelIndex current = m_grid->currentIndex();
        m_grid->setCurrentIndex(QModelIndex());
        m_grid->setCurrentIndex(current);
    }
    m_model->setEditable(modify);
    m_grid->viewport()->update();
}

void frmVOZ010G::cmdStatusClick()
{
    const int tag = m_txtStatus->property("Tag").toString().toInt();
    m_txtStatus->setProperty("Tag", QString::number(1 - tag));
    ShowGridMode();
    m_grid->setFocus();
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
    if (!m_dirtyTotals)
        return;
    const QModelIndex current = m_grid->currentIndex();
    const QString code = current.isValid() ? m_model->storedText(current.row(), GridModel::Code) : QString();
    m_data1->refresh();
    if (!code.isEmpty())
        RefreshClassTotal(totalsView(), code, true);
    RefreshOpeningTotals(totalsView());
    m_dirtyTotals = false;
}

void frmVOZ010G::TabFilter()
{
    refreshTotalsIfDirty();
    const Session& s = session();
    const int c = ClassOfTab(m_tabs->currentIndex());
    const QString first = s.ClassFirst[size_t(c)];
    const QString last = s.ClassLast[size_t(c)];
    QString sql = QStringLiteral("SELECT GLF010.* FROM GLF010 WHERE Left(GLF010.AcCode,%1) >= ").arg(first.size())
                  + dao::quoted(first) + QStringLiteral(" AND Left(GLF010.AcCode,%1) <= ").arg(last.size())
                  + dao::quoted(last) + QLatin1Char(' ');
    if (m_cmdValue->property("Tag").toString() == QLatin1String("1"))
        sql += QStringLiteral("AND GLF010.AcAMT <> 0 ");
    sql += QStringLiteral("ORDER BY GLF010.AcCode;");
    TranslateSql(sql, false);
    m_data1->setRecordSource(sql);
    m_data1->refresh();
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    m_grid->setFocus();
}

void frmVOZ010G::cmdValueClick()
{
    const bool on = m_cmdValue->property("Tag").toString() == QLatin1String("1");
    m_cmdValue->setProperty("Tag", on ? QStringLiteral("0") : QStringLiteral("1"));
    TabFilter();
}

void frmVOZ010G::cleanCurrentCell()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || !m_model->editable())
        return;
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

void frmVOZ010G::positionOn(const QString& code, int column)
{
    const int row = m_model->rowOfCode(code);
    if (row < 0)
        return;
    const QModelIndex i = m_model->index(row, column);
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

void frmVOZ010G::amountSaved(const QString& code)
{
    // The totals follow the amount at once; the cursor stays on the account.
    m_dirtyTotals = true;
    const QModelIndex before = m_grid->currentIndex();
    if (!m_data1->refresh())
        return;
    RefreshClassTotal(totalsView(), code, true);
    RefreshOpeningTotals(totalsView());
    m_dirtyTotals = false;
    int column = before.isValid() ? before.column() : GridModel::Amount;
    if (m_lastGridKey == Qt::Key_Return || m_lastGridKey == Qt::Key_Enter || m_lastGridKey == Qt::Key_Down)
        column = GridModel::Amount;
    else if (m_lastGridKey == Qt::Key_Up)
        column = GridModel::Name;
    positionOn(code, column);
    m_grid->setFocus();
}

bool frmVOZ010G::codeChange(int row, const QString& oldCode, const QString& newCode)
{
    Session& s = session();
    if (!modifyMode() || !s.GlsDatabase)
        return false;
    if (newCode.trimmed().isEmpty())
        return false;
    QString key = newCode;
    // A code that belongs to another account is refused before anything moves.
    if (!IsKeyAbsent(*s.GlsDatabase, QStringLiteral("GLF010"), QStringLiteral("AcCode"), key, QString())) {
        platform::MessageService::show(QStringLiteral("科目代號重覆！！！"), 0, s.ProgramTitle, this);
        return false;
    }
    dao::DbError e;
    const QVariantMap stored = m_model->rowValues(row);
    const bool ok = CascadeAccountCode(newCode, oldCode, [this, row, &newCode](dao::DbError* err) {
        return m_model->writeValue(row, GridModel::Code, newCode, err);
    }, &e, WaitMessageCascadeHooks());
    if (!ok) {
        writeRefused(GridModel::Code, e, stored);
        return false;
    }
    // The row moves to its new place in code order.
    const int column = m_grid->currentIndex().column();
    QTimer::singleShot(0, this, [this, newCode, column] {
        m_data1->refresh();
        positionOn(newCode, std::max(column, 0));
    });
    return true;
}

void frmVOZ010G::writeRefused(int column, const dao::DbError& error, const QVariantMap& stored)
{
    Session& s = session();
    QString oldCode, newCode;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key().compare(QLatin1String("AcCode"), Qt::CaseInsensitive) == 0)
            oldCode = ValueText(it.value());
    const bool renamed = error.number == dao::err::RecordDeleted && s.GlsDatabase
                         && FindRenamedAccount(*s.GlsDatabase, stored, &oldCode, &newCode);
    const bool otherStation = error.number == dao::err::RecordDeleted || error.number == dao::err::WriteConflict;
    // What another station did is told as the maintenance screen tells it;
    // anything else met while a key is handled is the key handler's error.
    const bool keyError = m_keyDepth > 0 && !otherStation;
    if (m_keyDepth > 0)
        m_keyFailed = true;
    const QString message = renamed ? RenamedAccountMessage(oldCode, newCode)
                                    : QString::number(error.number) + QChar(13) + forms::forUser(error).text;
    const QString code = renamed ? newCode : oldCode;
    const int row = m_grid->currentIndex().row();
    // Read again once the editor has closed: the stored values, nothing of the refused edit.
    QTimer::singleShot(0, this, [this, message, code, column, row, keyError, error] {
        m_data1->refresh();
        if (m_model->rowOfCode(code) >= 0)
            positionOn(code, column);
        else if (m_model->rowCount() > 0)
            m_grid->setCurrentIndex(m_model->index(std::clamp(row, 0, m_model->rowCount() - 1), column));
        if (keyError) {
            QString place = kForm;
            ReportError(place, QStringLiteral("DBGrid1_KeyDown"), error.number, error.text);
        } else {
            platform::MessageService::show(message, 16, session().ProgramTitle, this);
        }
        m_grid->setFocus();
    });
}

void frmVOZ010G::InsertAccountBelow()
{
    Session& s = session();
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || !s.GlsDatabase)
        return;
    const QString code = m_model->storedText(current.row(), GridModel::Code);
    const QString newCode = InsertedCode(code);
    if (newCode.isEmpty()) {
        platform::MessageService::show(QStringLiteral("科目代號「%1」已滿十個字，無法在其下插入新科目；"
                                                      "請改在較短的科目代號上插入。")
                                           .arg(code),
                                       48, s.ProgramTitle, this);
        return;
    }
    InsertAccountRow(*s.GlsDatabase, newCode, QString(), QStringLiteral("1"), QStringLiteral("R"),
                     SideOfCode(newCode, QString()), m_model->storedText(current.row(), GridModel::Sort));
    m_data1->refresh();
    positionOn(newCode, GridModel::Code);
}

void frmVOZ010G::toolbarClick(const QString& key)
{
    if (key == QLatin1String("KeyX")) {
        dialogs::ShowRangeDelete(this);
        activate();
        m_grid->setFocus();
    } else if (key == QLatin1String("ReData")) {
        m_data1->refresh();
    } else if (key == QLatin1String("KeyF1")) {
        showHelp(QStringLiteral("輸入"));
    }
}

void frmVOZ010G::columnResized(int column, int, int newWidth)
{
    if (m_loading || !m_loaded)
        return;
    xSaveSetting(kForm, kGrid, GridModel::fieldOf(column) + QStringLiteral("ColSize"), newWidth * kTwipsPerPixel);
}

bool frmVOZ010G::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_txtStatus && event->type() == QEvent::FocusIn) {
        m_grid->setFocus();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void frmVOZ010G::closeEvent(QCloseEvent* event)
{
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
    s.ReturnForm = QStringLiteral("VOZ010G");
    CloseDataControls(this);
    if (m_opener) {
        m_opener->show();
        m_opener->activateWindow();
    }
    QWidget::closeEvent(event);
}

frmVOZ010G* frmVOZ010G::open(QWidget* screen)
{
    auto* grid = new frmVOZ010G(screen);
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
