/*
 * Maintains the chart of accounts one record at a time. The screen has a toolbar, class tabs with
 * totals, and six bound boxes for code, name, type, position, classification and opening amount,
 * moved through GLF010 by a data control. load must run before the form is shown: it opens the
 * session, refreshes the classification codes and sets the record source. showEvent then schedules
 * activate, which runs again on later activations when a child screen has set ReturnForm. Query or
 * modify mode lives in the status box's Tag property ("0"/"1"), and add or edit mode in the
 * session's EditMode.
 */
#include "frmVOZ010D.h"

#include "chart/AccountRules.h"
#include "chart/ChartRules.h"
#include "chart/CodeCascade.h"
#include "ScreenWindows.h"
#include "app/Connections.h"
#include "app/StartUp.h"
#include "common/ErrorReport.h"
#include "common/SendKeys.h"
#include "common/PickerLists.h"
#include "common/Session.h"
#include "common/FormTitle.h"
#include "common/HelpNote.h"
#include "common/WindowPlace.h"
#include "common/ValueLookups.h"
#include "common/NumberFormats.h"
#include "common/TranslateSql.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"
#include "dao/SqlText.h"
#include "forms/BoundTextBox.h"
#include "forms/DataCombo.h"
#include "ClassTotals.h"
#include "ScreenFrame.h"
#include "opening/OpeningVoucher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QAbstractItemView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

namespace voz {
namespace {

// Field names bound to txtFile0..5 in order. kMaxLength holds each box's length limit at the same
// index; pickerChosen and comboClick also use it to cut a picked line down to its code.
const char* const kFieldNames[6] = {"AcCode", "AcName", "AcType", "AcRML", "AcSort", "AcAMT"};
const int kMaxLength[6] = {10, 50, 1, 1, 10, 20};

// Picks the first Traditional Chinese family whose name contains "Mono" in any case, falling back
// to the system's fixed-width font, so the digits of amounts and list codes line up.
QFont monospaceFont()
{
    for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese))
        if (family.contains(QLatin1String("Mono"), Qt::CaseInsensitive))
            return QFont(family);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

frmVOZ010D::frmVOZ010D(const QString& command, QWidget* parent) : QWidget(parent), m_command(command)
{
    setObjectName(QStringLiteral("frmVOZ010D"));
    // The form is not deleted on close, so its owner still holds the object after closeEvent and
    // the closed signal.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("會計科目檔"));
    buildControls();
}

frmVOZ010D::~frmVOZ010D() = default;

void frmVOZ010D::buildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 4, 8, 8);

    // Keys of their own, so the toolbar is reached without a mouse.
    const ToolbarKey keys[] = {{"Grid", "「表單」輸入", QStyle::SP_FileDialogDetailedView, QKeySequence(Qt::CTRL | Qt::Key_G)},
                               {"Select", "「篩選」條件", QStyle::SP_FileDialogContentsView, QKeySequence(Qt::CTRL | Qt::Key_L)},
                               {"Print", "列印", QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_P)},
                               {},
                               {"KeyF1", "操作說明(F1)", QStyle::SP_DialogHelpButton}};
    // The tabs take no focus, so Tab and Enter walk only the fields and buttons.
    m_frame = BuildScreenFrame(this, keys, [this](const QString& key) { toolbarClick(key); }, Qt::NoFocus);
    root->addWidget(m_frame.toolbar);
    connect(m_frame.tabs, &QTabBar::tabBarClicked, this, &frmVOZ010D::tabClick);
    root->addWidget(m_frame.tabs);

    auto* page = new QFrame(this);
    page->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const char* const captions[6] = {"科目代號", "科目名稱", "型        式", "位        置", "分類代碼", "期初金額"};
    const int widths[6] = {150, 420, 40, 40, 150, 220};
    for (int i = 0; i < 6; ++i) {
        auto* lbl = new QLabel(QString::fromUtf8(captions[i]), page);
        lbl->setObjectName(QStringLiteral("lblfile%1").arg(i));
        m_lblFile[size_t(i)] = lbl;
        auto* box = new forms::BoundTextBox(page);
        box->setObjectName(QStringLiteral("txtFile%1").arg(i));
        box->setDataField(QLatin1String(kFieldNames[i]));
        box->setMaxLength(kMaxLength[i]);
        box->setFixedWidth(widths[i]);
        box->installEventFilter(this);
        m_txtFile[size_t(i)] = box;
        // Each box reports entry, leaving and edits with its own index, which the handlers use to
        // reach the matching label, combo or picker.
        connect(box, &forms::BoundTextBox::entered, this, [this, i] { fieldEntered(i); });
        connect(box, &forms::BoundTextBox::left, this, [this, i] { fieldLeft(i); });
        connect(box, &QLineEdit::textChanged, this, [this, i] { fieldChanged(i); });

        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(box);
        // Type (index 2) and position (index 3) get a fixed-list combo beside the box; comboClick
        // copies the chosen item's leading characters into the box.
        if (i == 2 || i == 3) {
            auto* cbo = new QComboBox(page);
            cbo->setObjectName(QStringLiteral("cboFile%1").arg(i));
            cbo->addItems(i == 2 ? AcTypeItems() : AcRMLItems());
            cbo->setCurrentIndex(-1);
            cbo->setFixedWidth(170);
            cbo->setFocusPolicy(Qt::ClickFocus);
            connect(cbo, qOverload<int>(&QComboBox::activated), this, [this, i] { comboClick(i); });
            m_cboFile[size_t(i)] = cbo;
            cell->addWidget(cbo);
        }
        // Code (index 0) and classification (index 4) get a data-bound picker. The code picker
        // moves to an account, and the classification picker fills its field.
        if (i == 0 || i == 4) {
            auto* dbc = new forms::DataCombo(page);
            dbc->setObjectName(QStringLiteral("dbcFile%1").arg(i));
            dbc->setFont(monospaceFont());
            dbc->setFocusPolicy(Qt::ClickFocus);
            dbc->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            dbc->setMinimumContentsLength(8);
            dbc->setPlaceholderText(i == 0 ? QStringLiteral("科目清單") : QStringLiteral("分類清單"));
            dbc->setToolTip(i == 0 ? QStringLiteral("依科目代號查詢") : QStringLiteral("選擇分類代碼"));
            connect(dbc, &forms::DataCombo::entered, this, [this, i] { pickerEntered(i); });
            connect(dbc, &forms::DataCombo::chosen, this, [this, i](const QString& t) { pickerChosen(i, t); });
            connect(dbc, &forms::DataCombo::left, this, [this, i] { pickerLeft(i); });
            m_dbcFile[size_t(i)] = dbc;
            cell->addWidget(dbc);
        }
        cell->addStretch(1);
        // Rows in the order Enter walks them: the amount before the
        // classification, after which Enter goes to the buttons.
        const int row = i == 5 ? 4 : (i == 4 ? 5 : i);
        grid->addWidget(lbl, row, 0);
        grid->addLayout(cell, row, 1);
    }
    m_txtFile[5]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_txtFile[5]->setFont(monospaceFont());
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);

    m_data1 = new forms::DataControl(page);
    m_data1->setObjectName(QStringLiteral("Data1"));
    m_data1->setFixedWidth(300);
    for (auto* box : m_txtFile)
        m_data1->bind(box);
    connect(m_data1, &forms::DataControl::repositioned, this, &frmVOZ010D::data1Reposition);
    connect(m_data1, &forms::DataControl::validate, this, &frmVOZ010D::data1Validate);
    connect(m_data1, &forms::DataControl::error, this, &frmVOZ010D::data1Error);
    // Runs first when a write begins. changeShownCode reports whether it wrote the row itself, and
    // its answer is left in written for the next handler.
    connect(m_data1, &forms::DataControl::aboutToWrite, this,
            [this](bool* written) { *written = changeShownCode(false) == CodeChange::Written; });
    // Connected after the code change above: what that writes itself the totals read whole.
    connect(m_data1, &forms::DataControl::aboutToWrite, this, [this](bool* written) {
        const dao::Recordset* rs = m_data1->recordset();
        // Only when the row was not written already and a current row exists are the totals
        // prepared with that row's code.
        if (!*written && rs && rs->hasCurrent())
            beginTotalsWrite(ValueText(rs->valueAt(rs->absolutePosition(), rs->fieldIndex(QStringLiteral("AcCode")))));
    });
    connect(m_data1, &forms::DataControl::written, this, &frmVOZ010D::rowWritten);
    grid->addWidget(m_data1, 7, 1, Qt::AlignLeft);
    root->addWidget(page, 1);

    m_codeList = new forms::DataControl(this);
    m_codeList->setObjectName(QStringLiteral("Data2"));
    m_codeList->hide();
    m_classificationList = new forms::DataControl(this);
    m_classificationList->setObjectName(QStringLiteral("Data3"));
    m_classificationList->hide();
    connect(m_classificationList, &forms::DataControl::error, this, &frmVOZ010D::data1Error);
    // Each picker lists the rows of its own hidden data control.
    m_dbcFile[0]->setRowSource(m_codeList);
    m_dbcFile[4]->setRowSource(m_classificationList);

    auto* totals = new QHBoxLayout;
    for (QLabel* lbl : m_frame.totals) {
        lbl->setFont(monospaceFont());
        lbl->setFrameShape(QFrame::Panel);
        lbl->setFrameShadow(QFrame::Sunken);
        lbl->setMinimumWidth(260);
        lbl->setContentsMargins(6, 2, 6, 2);
        totals->addWidget(lbl);
    }
    totals->addStretch(1);
    root->addLayout(totals);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdStatus = new QPushButton(QStringLiteral("&E 修改"), this);
    m_cmdStatus->setObjectName(QStringLiteral("CmdStatus"));
    m_cmdAdd = new QPushButton(QStringLiteral("&A 增 加"), this);
    m_cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    m_cmdDelete = new QPushButton(QStringLiteral("&D 刪 除"), this);
    m_cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    m_cmdExit = new QPushButton(QStringLiteral("&X 結束"), this);
    m_cmdExit->setObjectName(QStringLiteral("CmdExit"));
    for (QPushButton* b : {m_cmdStatus, m_cmdAdd, m_cmdDelete, m_cmdExit}) {
        b->setMinimumSize(110, 34);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(m_cmdStatus, &QPushButton::clicked, this, &frmVOZ010D::cmdStatusClick);
    connect(m_cmdAdd, &QPushButton::clicked, this, &frmVOZ010D::cmdAddClick);
    connect(m_cmdDelete, &QPushButton::clicked, this, &frmVOZ010D::cmdDeleteClick);
    connect(m_cmdExit, &QPushButton::clicked, this, &QWidget::close);
    root->addLayout(buttons);

    // Walk lists box indexes, so the chain runs 0, 1, 2, 3, 5, 4, and the classification box then
    // hands over to CmdStatus.
    const int walk[] = {0, 1, 2, 3, 5, 4};
    for (int k = 0; k + 1 < 6; ++k)
        setTabOrder(m_txtFile[size_t(walk[k])], m_txtFile[size_t(walk[k + 1])]);
    setTabOrder(m_txtFile[4], m_cmdStatus);
    setTabOrder(m_cmdStatus, m_cmdAdd);
    setTabOrder(m_cmdAdd, m_cmdDelete);
    setTabOrder(m_cmdDelete, m_cmdExit);
    resize(1240, 620);
    // Keyed by the object name set in the constructor, which must therefore be set before this
    // call.
    RememberWindowPlace(this, objectName());
}

bool frmVOZ010D::load(const ProgramLocation& program)
{
    Session& s = session();
    // 1. The start-up of the whole program.
    StartFailure failure;
    // On a failed start an empty message shows nothing. m_closing then lets closeEvent accept
    // without doing its closing work.
    if (!OpenSession(false, program, Interaction::Window, &failure)) {
        if (!failure.message.isEmpty())
            platform::MessageService::show(failure.message, 16, s.ProgramTitle);
        m_closing = true;
        return false;
    }
    // 2. The voucher screen of this company must not be open while the chart changes under it.
    CloseScreenWindow(QStringLiteral("GLM023"));
    // 3.
    OpenSubsystemDatabase(QStringLiteral("ICS"), s.UnifyNo, s.Account);
    // 4. Classification codes come from the company template at every start.
    QString error;
    if (!RefreshClassificationCodes(&error)) {
        platform::MessageService::show(error, 16, s.ProgramTitle);
        m_closing = true;
        return false;
    }
    // 5.-6.
    LoadClassRanges();
    SetDBData(m_classificationList);
    SetDBList(m_classificationList, QStringLiteral("GLF610"), QString());
    SetDBData(m_codeList);
    // 7.
    s.CurrentAcCode = m_command;
    if (!s.CurrentAcCode.isEmpty()) {
        m_callerReply = s.CurrentAcCode;
        m_frame.toolbar->setEnabled(false);
    } else {
        m_callerReply.clear();
    }
    // 8.
    SetDBData(m_data1);
    // setData1Source reads CurrentAcCode, so it must run after the command has been stored.
    setData1Source();
    m_data1->refresh();
    // 9.
    m_firstField = m_txtFile[0];
    m_codeLabel = QStringLiteral("【科目代號】");
    // Tag "0" is query mode; ShowQueryModify locks the fields to match.
    m_frame.status->setProperty("Tag", QStringLiteral("0"));
    ShowQueryModify();
    setWindowTitle(QStringLiteral("會計科目檔"));
    SetFormTitle(this);
    // Only after this flag do showEvent and changeEvent activate the screen and closeEvent do its
    // closing work.
    m_loaded = true;
    return true;
}

void frmVOZ010D::setData1Source()
{
    // Started for one account, the screen follows that account through a code change.
    const QString code = session().CurrentAcCode;
    // Without an account the whole chart is read; with one, only the rows with that code.
    QString source = QStringLiteral("SELECT GLF010.* FROM GLF010 ");
    if (!code.isEmpty())
        source += QStringLiteral("WHERE GLF010.AcCode =") + dao::quoted(code) + QLatin1Char(' ');
    source += QStringLiteral("ORDER BY GLF010.AcCode;");
    // TranslateSql may rewrite source in place before it becomes the record source.
    TranslateSql(source, false);
    m_data1->setRecordSource(source);
}

void frmVOZ010D::endOnError(const dao::DbError& error)
{
    // No handler traps it: the program ends, in order, without its exit processing.
    platform::MessageService::show(QString::number(error.number) + QChar(13) + error.text, 16, session().ProgramTitle);
    m_closing = true;
    close();
    QCoreApplication::exit(1);
}

void frmVOZ010D::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The activated property marks the first show, so later shows do not schedule activate again.
    if (m_loaded && !property("activated").toBool()) {
        setProperty("activated", true);
        // Whatever closed before the screen was ever up (the start-up's wait message
        // over an upgrade) is no child of it: the first activation is the first.
        session().ReturnForm.clear();
        // After the window is up, as the first activation of the screen.
        QTimer::singleShot(0, this, &frmVOZ010D::activate);
    }
}

void frmVOZ010D::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Later activations run activate only when a child screen has left its name in ReturnForm.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_loaded && property("activated").toBool()
        && !session().ReturnForm.isEmpty())
        activate();
}

bool frmVOZ010D::refreshAllTotals()
{
    // A deferred refresh still waiting is cancelled, since this one covers every class.
    if (m_pendingTotals)
        m_pendingTotals->cancel();
    const Session& s = session();
    dao::DbError e;
    // Classes in the order of their tabs, each starting from its first code in the session's
    // ClassFirst. The first failure ends the program through endOnError, and false is returned.
    for (int c : {1, 2, 3, 5, 4, 7, 6, 8}) {
        if (!RefreshClassTotal(m_frame.totalsView(), s.ClassFirst[size_t(c)], false, &e)) {
            endOnError(e);
            return false;
        }
    }
    if (!RefreshOpeningTotals(m_frame.totalsView(), &e)) {
        endOnError(e);
        return false;
    }
    m_frame.tabs->setCurrentIndex(0);
    emit totalsShown();
    return true;
}

void frmVOZ010D::deferTotals()
{
    // A scan of the whole chart: on a large chart the first record would wait for it.
    delete m_pendingTotals;
    // The previous pending object is deleted first, so at most one refresh waits. The callback
    // does nothing once the form is closing or the ledger is closed.
    m_pendingTotals = new BeforeFirstInput(
        [this] {
            if (!m_closing && session().GlsDatabase)
                refreshAllTotals();
        },
        this);
    // Forces a paint, and paintEvent is where the refresh is set off.
    update();
}

void frmVOZ010D::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Once painted, at the event loop's next turn: the painted record reaches the screen first.
    if (m_pendingTotals && m_pendingTotals->pending())
        QTimer::singleShot(0, m_pendingTotals.data(), &BeforeFirstInput::run);
}

void frmVOZ010D::activate()
{
    Session& s = session();
    // ReturnForm names the child screen that last closed, compared in upper case; empty means this
    // is the first activation.
    const QString r = s.ReturnForm.toUpper();
    if (r.isEmpty()) {
        if (m_data1->hasRows()) {
            // The count needs no move to the last row, which would list every key before the first paint.
            m_recordCount = m_data1->recordset()->recordCount();
            m_data1->moveFirst();
            s.EditMode = QStringLiteral("Edit");
            ShowEditMode();
            // Started for one account, the screen offers no add or delete of other accounts.
            if (!s.CurrentAcCode.isEmpty()) {
                m_cmdAdd->setEnabled(false);
                m_cmdDelete->setEnabled(false);
            }
        } else {
            // An empty record source starts a new account. If the screen was started for an
            // account, its code is filled in; for ADDNEW the mode button is disabled instead, so
            // the screen stays in add mode.
            StartNewAccount();
            if (!s.CurrentAcCode.isEmpty()) {
                if (s.CurrentAcCode != QLatin1String("ADDNEW"))
                    m_txtFile[0]->setText(s.CurrentAcCode);
                else
                    m_cmdStatus->setEnabled(false);
            }
        }
        LoadNumberFormats();
        m_lastField = m_txtFile[0];
        focusField(m_txtFile[0]);
        deferTotals();
    } else if (r == QLatin1String("VOZ010S")) {
        // Back from the classification screen, the picker's list is reloaded.
        SetDBList(m_classificationList, QStringLiteral("GLF610"), QString());
        s.ReturnForm.clear();
    } else if (r == QLatin1String("VOZ010G")) {
        // Back from the grid, the totals are rebuilt first. On failure the program is already
        // ending, so nothing else runs.
        if (!refreshAllTotals())
            return;
        s.ReturnForm.clear();
        m_data1->refresh();
    } else if (r == QLatin1String("VOZ010U")) {
        s.ReturnForm.clear();
        m_data1->refresh();
    } else {
        s.ReturnForm.clear();
    }
}

void frmVOZ010D::focusField(QWidget* w)
{
    // Focus moves never stop a handler: a hidden or disabled target is passed over.
    if (w && w->isVisible() && w->isEnabled())
        w->setFocus(Qt::OtherFocusReason);
}

void frmVOZ010D::ShowQueryModify()
{
    const QString tag = m_frame.status->property("Tag").toString();
    const bool lock = tag == QLatin1String("0");
    // A tag other than "0" or "1" leaves the button and status box as they are. The fields then
    // follow lock, which is false for such a tag.
    if (lock || tag == QLatin1String("1"))
        ShowQueryOrModify(m_frame.status, m_cmdStatus, !lock);
    for (int i = 0; i < 6; ++i) {
        m_txtFile[size_t(i)]->setLocked(lock);
        if (m_cboFile[size_t(i)])
            m_cboFile[size_t(i)]->setEnabled(!lock);
        // The code picker stays usable in query mode, since records are looked up through it.
        if (i != 0 && m_dbcFile[size_t(i)])
            m_dbcFile[size_t(i)]->setLocked(lock);
    }
}

void frmVOZ010D::ShowEditMode()
{
    // Every mode but AddNew shows the edit layout. In add mode the navigator and code picker are
    // hidden or disabled, and the mode button is off.
    if (session().EditMode != QLatin1String("AddNew")) {
        m_cmdAdd->setText(QStringLiteral("&A 增 加"));
        m_cmdDelete->setText(QStringLiteral("&D 刪 除"));
        m_dbcFile[0]->setVisible(true);
        m_data1->setEnabled(true);
        m_frame.status->setText(QStringLiteral("目前狀態：修改"));
        m_cmdStatus->setEnabled(true);
        ShowQueryModify();
    } else {
        // Adding always works in modify mode, so the fields unlock before the yellow status colour
        // is set.
        m_frame.status->setProperty("Tag", QStringLiteral("1"));
        ShowQueryModify();
        m_cmdAdd->setText(QStringLiteral("&Y 確 定"));
        m_cmdDelete->setText(QStringLiteral("&C 取 消"));
        m_dbcFile[0]->setVisible(false);
        m_data1->setEnabled(false);
        m_frame.status->setText(QStringLiteral("目前狀態：新增"));
        SetStatusColor(m_frame.status, QColor(255, 255, 0));
        m_cmdStatus->setEnabled(false);
    }
}

void frmVOZ010D::StartNewAccount()
{
    // Rows and the code list are read again before the new row is started.
    m_data1->refresh();
    m_codeList->refresh();
    m_data1->updateControls();
    m_data1->addNew();
    session().EditMode = QStringLiteral("AddNew");
    ShowEditMode();
    dao::Recordset* rs = m_data1->recordset();
    for (auto* box : m_txtFile) {
        // Numeric fields (Double or Long) start at 0 and the others start empty; a box whose field
        // is not in the recordset also starts empty.
        const int f = rs ? rs->fieldIndex(box->dataField()) : -1;
        const bool numeric = f >= 0 && (rs->field(f).type == dao::FieldType::Double || rs->field(f).type == dao::FieldType::Long);
        box->setText(numeric ? QStringLiteral("0") : QString());
    }
    // A new account starts with type 1 and position M.
    m_txtFile[2]->setText(QStringLiteral("1"));
    m_txtFile[3]->setText(QStringLiteral("M"));
}

void frmVOZ010D::cmdStatusClick()
{
    const int tag = m_frame.status->property("Tag").toInt();
    // The tag toggles as 1 - tag between "0" and "1"; a missing or non-numeric tag reads as 0 and
    // becomes "1".
    m_frame.status->setProperty("Tag", QString::number(1 - tag));
    ShowQueryModify();
    // A button pressed by its mnemonic keeps the focus where it was: no focus
    // change, so the entry (which selects the text) runs here.
    QWidget* last = m_lastField;
    const bool hadFocus = last && last->hasFocus();
    focusField(last);
    const int index = fieldIndexOf(last);
    if (index >= 0 && hadFocus)
        fieldEntered(index);
}

void frmVOZ010D::cmdAddClick()
{
    SaveNewAccount();
    // Unless the screen is still in AddNew after SaveNewAccount, the next new account is started.
    if (session().EditMode != QLatin1String("AddNew"))
        StartNewAccount();
    // Started for one account, the screen closes after the add so that closeEvent writes the
    // caller's reply.
    if (!m_callerReply.isEmpty())
        close();
    else
        focusField(m_firstField);
}

QString frmVOZ010D::classFilter(int tab) const
{
    // Maps the tab index to its class, then builds a WHERE clause for that class.
    return QStringLiteral("WHERE ") + ClassFilterSql(ClassOfTab(tab));
}

void frmVOZ010D::tabClick(int tab)
{
    if (tab < 0)
        return;
    Session& s = session();
    if (s.EditMode == QLatin1String("AddNew")) {
        // Leaving add mode by a class tab drops the new row, as a move does.
        m_data1->cancelUpdate();
        s.EditMode = QStringLiteral("Edit");
        ShowEditMode();
    }
    m_frame.tabs->setCurrentIndex(tab);
    // Moves to the lowest account code in the tab's class; an empty class leaves the current row
    // where it is.
    const QString first = FirstOrLastValue(*session().GlsDatabase, QStringLiteral("GLF010"), QStringLiteral("Min"),
                                           QStringLiteral("AcCode"), QStringLiteral("GLF010.AcCode"), classFilter(tab), false);
    if (!first.isEmpty())
        SeekRecord(m_data1, QStringLiteral("AcCode"), first);
}

void frmVOZ010D::data1Reposition()
{
    dao::Recordset* rs = m_data1->recordset();
    if (!rs)
        return;
    // The row shown before the move is kept in m_previousRow for data1Error. m_shownRow is filled
    // only while the row is neither being edited nor added.
    m_previousRow = std::exchange(m_shownRow, {});
    if (rs->hasCurrent() && rs->editMode() == dao::EditMode::None)
        for (int i = 0; i < rs->fieldCount(); ++i)
            m_shownRow.insert(rs->field(i).name, rs->value(i));
    m_recordCount = rs->recordCount();
    // absolutePosition is zero-based, so the caption reads "1 之 120" on the first of 120 rows.
    m_recordPosition = rs->absolutePosition() + 1;
    m_data1->setCaption(QString::number(m_recordPosition) + QStringLiteral(" 之 ") + QString::number(m_recordCount));
    formatOnLeave(m_txtFile[5]);
    focusField(m_firstField);
    // A code outside the listed classes gives 0 and selects the first tab.
    const int c = ClassOfCode(m_txtFile[0]->text(), {2, 3, 4, 7, 5, 6, 8});
    m_frame.tabs->setCurrentIndex(c == 0 ? 0 : TabOfClass(c));
}

void frmVOZ010D::data1Validate(forms::ValidateAction action, bool* cancel)
{
    Session& s = session();
    switch (action) {
    case forms::ValidateAction::MoveFirst:
    case forms::ValidateAction::MovePrevious:
    case forms::ValidateAction::MoveNext:
    case forms::ValidateAction::MoveLast: {
        // Moving away from a new row without a code drops it; the mode returns to Edit either way.
        if (s.EditMode == QLatin1String("AddNew") && !HasValue(m_txtFile[0]->text()))
            m_data1->cancelUpdate();
        s.EditMode = QStringLiteral("Edit");
        break;
    }
    case forms::ValidateAction::Close:
        m_data1->cancelUpdate();
        break;
    default:
        break;
    }
    Q_UNUSED(cancel);
}

void frmVOZ010D::data1Error(int number, const QString& text, bool* suppress)
{
    // Error number 438 is marked suppressed, with no message.
    if (number == 438) {
        *suppress = true;
        return;
    }
    // The control has re-read the rows already: the row shown before that is the one refused.
    if (number == dao::err::RecordDeleted && sender() == m_data1 && showRenamedAccount(m_previousRow)) {
        *suppress = true;
        return;
    }
    // Every other error is shown here and marked suppressed.
    platform::MessageService::show(QString::number(number) + QChar(13) + text, 16, session().ProgramTitle);
    *suppress = true;
}

bool frmVOZ010D::showRenamedAccount(const QVariantMap& stored)
{
    Session& s = session();
    QString oldCode, newCode;
    // Returns false when no ledger is open or no renamed account matches the stored row; the
    // caller then shows the error instead.
    if (!s.GlsDatabase || !FindRenamedAccount(*s.GlsDatabase, stored, &oldCode, &newCode))
        return false;
    // The session holds the new code, so setData1Source filters on it when the screen was started
    // for one account.
    s.CurrentAcCode = newCode;
    // Started for one account, the screen follows it to its new code.
    if (!m_callerReply.isEmpty())
        setData1Source();
    m_data1->refresh();
    SeekRecord(m_data1, QStringLiteral("AcCode"), newCode);
    platform::MessageService::show(RenamedAccountMessage(oldCode, newCode), 16, s.ProgramTitle);
    return true;
}

void frmVOZ010D::setPickerWidth(int index, bool wide)
{
    forms::DataCombo* dbc = m_dbcFile[size_t(index)];
    // Wide, the picker takes the name box's width; narrow, the type combo's width.
    if (wide)
        dbc->setFixedWidth(m_txtFile[1]->width());
    else
        dbc->setFixedWidth(m_cboFile[2]->width());
}

void frmVOZ010D::pickerEntered(int index)
{
    Session& s = session();
    if (index == 0) {
        // Each line shows the code padded to 11 characters and then the name; code 1101 is
        // followed by seven spaces. pickerChosen cuts the line back to the box's 10 characters.
        m_codeList->setRecordSource(QStringLiteral("SELECT Left(GLF010.AcCode & Space(11),11) & GLF010.AcName as dbcFile, "
                                                "GLF010.AcCode, GLF010.AcName FROM GLF010 ")
                                 + classFilter(m_frame.tabs->currentIndex()) + QStringLiteral("ORDER BY GLF010.AcCode;"));
        m_codeList->refresh();
        SetDBCombo(QStringLiteral("AcCode"), m_txtFile[0], m_dbcFile[0], m_codeList);
    }
    forms::DataCombo* dbc = m_dbcFile[size_t(index)];
    // The box hides while its picker is open, and pickerLeft uses that hidden state to tell that a
    // pick is unfinished.
    m_txtFile[size_t(index)]->hide();
    setPickerWidth(index, true);
    // The tag allows a choice to be copied into the field, which happens only while adding or in
    // modify mode.
    if (s.EditMode == QLatin1String("AddNew") || m_frame.status->property("Tag").toString() == QLatin1String("1"))
        dbc->setTag(QStringLiteral("True"));
    // The list drops down; a mouse press on it has opened it already, where the
    // picker stood before it widened: open it again under the wide picker.
    if (dbc->lastFocusReason() == Qt::MouseFocusReason) {
        // The reopen waits for the event loop, after the new width applies; only a list that is
        // still open is reopened.
        QTimer::singleShot(0, dbc, [dbc] {
            if (dbc->view()->isVisible()) {
                dbc->hidePopup();
                dbc->showPopup();
            }
        });
    } else if (!dbc->locked() || index == 0) {
        // Alt+Down opens the list for keyboard entry. A locked classification picker stays closed,
        // while the code picker always opens.
        xSendKeys(QStringLiteral("%{DOWN}"));
    }
}

void frmVOZ010D::pickerChosen(int index, const QString& text)
{
    forms::DataCombo* dbc = m_dbcFile[size_t(index)];
    forms::BoundTextBox* box = m_txtFile[size_t(index)];
    box->show();
    // Cutting to the field's length and trimming leaves the code part of a padded line.
    const QString code = text.left(box->maxLength()).trimmed();
    if (!code.isEmpty()) {
        if (index == 0) {
            SeekRecord(m_data1, QStringLiteral("AcCode"), code);
            setPickerWidth(index, false);
        }
        // The field takes the value once per entry, and the tag is cleared after copying.
        if (dbc->tag() == QLatin1String("True") && !dbc->locked()) {
            box->setText(code);
            dbc->setTag(QStringLiteral("False"));
        }
    }
    setPickerWidth(index, false);
    focusField(box);
}

void frmVOZ010D::pickerLeft(int index)
{
    // Leaving while the box is still hidden finishes the pick with the picker's current text.
    if (!m_txtFile[size_t(index)]->isVisible())
        pickerChosen(index, m_dbcFile[size_t(index)]->text());
}

void frmVOZ010D::comboClick(int index)
{
    QComboBox* cbo = m_cboFile[size_t(index)];
    forms::BoundTextBox* box = m_txtFile[size_t(index)];
    // Only as many leading characters as the field holds (one for type and position) go into the
    // field.
    const QString v = cbo->currentText().left(box->maxLength()).trimmed();
    if (!v.isEmpty())
        box->setText(v);
    focusField(box);
}

void frmVOZ010D::toolbarClick(const QString& key)
{
    // A code pick left open is finished before the command runs.
    if (m_lastField == m_txtFile[0] && !m_txtFile[0]->isVisible())
        pickerLeft(0);
    if (key == QLatin1String("KeyF1")) {
        QString form = QStringLiteral("輸入");
        QString object = session().HelpField;
        QString project;
        QString projectName;
        QString system;
        ShowHelpNote(form, object, project, projectName, system, this);
        return;
    }
    // Both leave this screen: a pending new row is dropped and an edit written first,
    // so the grid never works on rows this screen still holds.
    if (key == QLatin1String("Print") || key == QLatin1String("Grid")) {
        m_frame.status->setProperty("Tag", QStringLiteral("0"));
        // The grid hides this screen, which reads its rows again when it shows
        // again: an account being edited is only written, not read again with the whole chart.
        if (key == QLatin1String("Grid") && session().EditMode == QLatin1String("Edit") && writeShownRow()) {
            ShowEditMode();
        } else {
            if (session().EditMode != QLatin1String("AddNew"))
                session().EditMode = QStringLiteral("Toolbar");
            cmdDeleteClick();
        }
    }
    // "Select" and "Print" open screens of their own.
    if (toolbarCommand())
        toolbarCommand()(this, key);
}

frmVOZ010D::ToolbarCommand& frmVOZ010D::toolbarCommand()
{
    // One handler serves every instance and is set by setToolbarCommand; while it is empty, the
    // keys do nothing more here.
    static ToolbarCommand command;
    return command;
}

void frmVOZ010D::setToolbarCommand(ToolbarCommand command) { toolbarCommand() = std::move(command); }

void frmVOZ010D::writeCallerReply()
{
    // The reply is stored under ROZOR and GLM023, keyed by the executable's base name in upper
    // case.
    const QString key = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
    QString why;
    // A calling program that gets no reply must not be left to guess why.
    if (!platform::SettingsStore().set(QStringLiteral("ROZOR"), QStringLiteral("GLM023"), key, m_callerReply, &why))
        platform::MessageService::show(QStringLiteral("無法將結果回覆給呼叫的程式：\n") + why, 16, session().ProgramTitle);
}

void frmVOZ010D::closeEvent(QCloseEvent* event)
{
    // A failed load, an end on error or a repeated close skips all the closing work.
    if (m_closing || !m_loaded) {
        event->accept();
        emit closed();
        return;
    }
    Session& s = session();
    // The last edit goes into the chart before anything is built from it.
    const bool adding = s.EditMode == QLatin1String("AddNew");
    bool cancel = false;
    if (adding) {
        // While adding, the new row is dropped rather than saved.
        data1Validate(forms::ValidateAction::Close, &cancel);
    } else if (!m_data1->update()) {
        // The screen stays, showing the row as stored: the user enters the
        // change again or closes without it.
        const dao::DbError e = m_data1->lastError();
        const QVariantMap shown = m_shownRow;
        m_data1->reloadCurrent();
        // When the write failed because the row was renamed, the screen follows the new code
        // instead of showing the error.
        if (e.number != dao::err::RecordDeleted || !showRenamedAccount(shown))
            platform::MessageService::show(QString::number(e.number) + QChar(13) + e.text, 16, s.ProgramTitle);
        // Ignoring the event keeps the screen open with m_closing still false, so a later close
        // tries again.
        event->ignore();
        return;
    }
    m_closing = true;
    // The opening-balance voucher and the hand-over to the inventory system,
    // on the inventory file the load step opened (opened again it would be
    // registered and looked over once more for nothing).
    if (!s.IcsDatabase)
        OpenSubsystemDatabase(QStringLiteral("ICS"), s.UnifyNo, s.Account);
    // The closing rule goes in with the voucher; a close that did not go
    // through still gets the rule, whole, in a transaction of its own.
    bool inOrder = s.GlsDatabase != nullptr;
    // NormalizeClosingChart is handed in as the step that runs with the voucher.
    if (s.GlsDatabase
        && !CloseWithOpeningVoucher(*s.GlsDatabase, s.IcsDatabase, QDate::currentDate(), ScreenErrorReporter(),
                                    [](dao::Database& gls, dao::DbError* e) { return NormalizeClosingChart(gls, e); })) {
        inOrder = false;
        dao::DbError e;
        // ApplyClosingRule runs only after a failed voucher close.
        if (!ApplyClosingRule(*s.GlsDatabase, &e))
            platform::MessageService::show(QString::number(e.number) + QChar(13) + e.text, 16, s.ProgramTitle);
    }
    if (!m_callerReply.isEmpty()) {
        // A new account that was never saved is no account to reply with.
        if (m_callerReply.left(2) != QLatin1String("OK") && !adding)
            m_callerReply = QStringLiteral("OK:") + m_txtFile[0]->text() + QLatin1Char(':') + m_txtFile[1]->text();
        writeCallerReply();
    }
    // The data controls release their record sets before the databases close.
    CloseDataControls(this);
    // After a failed close the next start reads the files through again.
    CloseAllDatabases(inOrder);
    event->accept();
    emit closed();
}

}  // namespace voz
