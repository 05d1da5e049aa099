#include "frmVOZ010S.h"
#include "CodePicker.h"

#include "accounts/ScreenWindows.h"
#include "common/HelpNote.h"
#include "common/PickerLists.h"
#include "common/Parameters.h"
#include "common/SendKeys.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"
#include "reports/PrintRanges.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dialogs {

namespace {

const char* const kPapers[] = {"A1    A4 直印", "A2    A4 橫印", "B1    80 Columns 直印", "B2    80 Columns 橫印",
                               "C1    132 Columns 直印"};

}  // namespace

frmVOZ010S::frmVOZ010S(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVOZ010S"));
    setWindowTitle(QStringLiteral("篩選條件"));
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    const char* captions[] = {"科目代號", nullptr, "科目名稱", "分類代碼", nullptr};
    for (int i = 0; i < 5; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtList%1").arg(i));
        box->setMaxLength(i == 2 ? 30 : 10);
        box->setFixedWidth(i == 2 ? 260 : 120);
        box->installEventFilter(this);
        m_txtList[size_t(i)] = box;
        if (captions[i]) {
            auto* lbl = new QLabel(QString::fromUtf8(captions[i]), this);
            lbl->setObjectName(QStringLiteral("lblList%1").arg(i));
            m_lblList[size_t(i)] = lbl;
        }
        if (hasPicker(i)) {
            // Two pickers share one list: codes on 0 and 1, classifications on 3 and 4.
            const int list = i < 2 ? 0 : 3;
            if (!m_data1[size_t(list)]) {
                auto* data = new forms::DataControl(this);
                data->setObjectName(QStringLiteral("Data1%1").arg(list));
                data->hide();
                m_data1[size_t(list)] = data;
            }
            auto* dbc = new forms::DataCombo(this);
            dbc->setObjectName(QStringLiteral("dbcFile%1").arg(i));
            dbc->setFocusPolicy(Qt::ClickFocus);
            dbc->setMinimumWidth(260);
            dbc->setRowSource(m_data1[size_t(list)]);
            m_dbcFile[size_t(i)] = dbc;
            connect(dbc, &forms::DataCombo::entered, this, [this, i] { EnterPicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(dbc, &forms::DataCombo::chosen, this, [this, i] { LeavePicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(dbc, &forms::DataCombo::left, this, [this, i] { LeavePicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(box, &QLineEdit::textChanged, this, [this, i] { showPickerRow(i); });
        }
    }
    auto row = [&](int r, int from, int to, const QString& between) {
        grid->addWidget(m_lblList[size_t(from)], r, 0);
        auto* cell = new QHBoxLayout;
        cell->addWidget(m_txtList[size_t(from)]);
        if (m_dbcFile[size_t(from)])
            cell->addWidget(m_dbcFile[size_t(from)]);
        cell->addStretch(1);
        grid->addLayout(cell, r, 1);
        if (to >= 0) {
            grid->addWidget(new QLabel(between, this), r + 1, 0, Qt::AlignRight);
            auto* cell2 = new QHBoxLayout;
            cell2->addWidget(m_txtList[size_t(to)]);
            cell2->addWidget(m_dbcFile[size_t(to)]);
            cell2->addStretch(1);
            grid->addLayout(cell2, r + 1, 1);
        }
    };
    row(0, 0, 1, QStringLiteral("至"));
    row(2, 2, -1, {});
    row(3, 3, 4, QStringLiteral("至"));
    grid->addWidget(new QLabel(QStringLiteral("紙　　張"), this), 5, 0);
    m_cboPaperS = new QComboBox(this);
    m_cboPaperS->setObjectName(QStringLiteral("cboPaperS"));
    for (const char* p : kPapers)
        m_cboPaperS->addItem(QString::fromUtf8(p));
    m_cboPaperS->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(m_cboPaperS, 5, 1, Qt::AlignLeft);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdOK = new QPushButton(QStringLiteral("&Y 確 定"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel = new QPushButton(QStringLiteral("&C 取 消"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter in the boxes walks the fields (the boxes take it first); Enter on a focused button presses it.
    m_cmdOK->setAutoDefault(true);
    m_cmdCancel->setAutoDefault(true);
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    root->addLayout(buttons);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmVOZ010S::cmdOKClick);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < 4; ++i)
        setTabOrder(m_txtList[size_t(i)], m_txtList[size_t(i + 1)]);
    setTabOrder(m_txtList[4], m_cmdOK);
    setTabOrder(m_cmdOK, m_cmdCancel);

    // Load: the code list and the classification list.
    voz::SetDBData(m_data1[0]);
    voz::SetDBList(m_data1[0], QStringLiteral("GLF010"), QString());
    voz::SetDBData(m_data1[3]);
    voz::SetDBList(m_data1[3], QStringLiteral("GLF610"), QString());
    for (int i : {0, 1, 3, 4})
        m_dbcFile[size_t(i)]->reload();
}

frmVOZ010S::~frmVOZ010S() = default;

void frmVOZ010S::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        activate();
    }
}

void frmVOZ010S::activate()
{
    reports::LoadPrintRanges();
    const reports::PrintRanges& r = reports::printRanges();
    const QString values[] = {r.CodeFrom, r.CodeTo, r.NameContains, r.SortFrom, r.SortTo};
    for (int i = 0; i < 5; ++i)
        m_txtList[size_t(i)]->setText(values[i]);
    int paper = 0;
    for (int i = 0; i < m_cboPaperS->count(); ++i)
        if (!r.Paper.isEmpty() && m_cboPaperS->itemText(i).startsWith(r.Paper))
            paper = i;
    m_cboPaperS->setCurrentIndex(paper);
    m_txtList[0]->setFocus(Qt::OtherFocusReason);
    m_txtList[0]->selectAll();
}

void frmVOZ010S::showPickerRow(int index)
{
    const int list = index < 2 ? 0 : 3;
    voz::SetDBCombo(list == 0 ? QStringLiteral("AcCode") : QStringLiteral("AcSort"), m_txtList[size_t(index)],
                    m_dbcFile[size_t(index)], m_data1[size_t(list)]);
}

bool frmVOZ010S::eventFilter(QObject* watched, QEvent* event)
{
    int index = -1;
    for (int i = 0; i < 5; ++i)
        if (watched == m_txtList[size_t(i)])
            index = i;
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        const int label = index < 2 ? 0 : (index < 3 ? 2 : 3);
        voz::session().HelpField = m_lblList[size_t(label)]->text();
        QLineEdit* box = m_txtList[size_t(index)];
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            if (index < int(m_txtList.size()) - 1)
                voz::xSendKeys(QStringLiteral("{TAB}"));
            else
                m_cmdOK->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key == Qt::Key_Up) {
            if (index >= 1)
                voz::xSendKeys(QStringLiteral("+{TAB}"));
            return true;
        }
        if (key == Qt::Key_F1) {
            QString form = QStringLiteral("篩選條件");
            QString object = voz::session().HelpField;
            QString project, projectName, system;
            voz::ShowHelpNote(form, object, project, projectName, system);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmVOZ010S::cmdOKClick()
{
    const QString table = QStringLiteral("GLSPAR");
    const QString form = QLatin1String(reports::kPrintForm);
    dao::DbError error;
    auto save = [&](const char* label, const QString& begin, const QString& end) {
        const QString l = QString::fromUtf8(label);
        return voz::xSavePar(table, form, l, l, begin, end, QString(), &error);
    };
    const bool ok = voz::xDeletePar(form, &error) && save(reports::kCodeLabel, m_txtList[0]->text(), m_txtList[1]->text())
                    && save(reports::kNameLabel, m_txtList[2]->text(), QString())
                    && save(reports::kSortLabel, m_txtList[3]->text(), m_txtList[4]->text())
                    && save(reports::kPaperLabel, m_cboPaperS->currentText().left(2), QString());
    if (!ok) {
        platform::MessageService::show(QStringLiteral("%1\n%2").arg(error.number).arg(error.text), 16,
                                       voz::session().ProgramTitle, this);
        return;
    }
    reports::LoadPrintRanges();
    accept();
}

void frmVOZ010S::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        voz::session().ReturnForm = QStringLiteral("VOZ010S");
        voz::CloseDataControls(this);
    }
    QDialog::done(result);
}

void ShowPrintSelection(QWidget* screen)
{
    frmVOZ010S dialog(screen);
    dialog.exec();
}

}  // namespace dialogs
