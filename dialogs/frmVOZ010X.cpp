#include "frmVOZ010X.h"
#include "CodePicker.h"

#include "accounts/ScreenWindows.h"
#include "chart/ChartRules.h"
#include "common/HelpNote.h"
#include "common/PickerLists.h"
#include "common/SendKeys.h"
#include "common/Session.h"
#include "common/TranslateSql.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace dialogs {

bool DeleteAccountRange(dao::Database& db, const QString& from, const QString& to, const QString& nameContains,
                        dao::DbError* error)
{
    if ((from + to + nameContains).trimmed().isEmpty())
        return true;
    // The closing character after the upper code takes in every code that begins with it.
    QString sql = QStringLiteral("DELETE FROM GLF010 WHERE GLF010.AcCode >= ") + dao::quoted(from)
                  + QStringLiteral(" AND GLF010.AcCode <= ") + dao::quoted(to + voz::upperBoundChar())
                  + QLatin1Char(' ');
    if (!nameContains.trimmed().isEmpty()) {
        // The fragment is text to find, not a pattern of its own.
        QString fragment = nameContains;
        for (const QChar c : {QChar('['), QChar('*'), QChar('?'), QChar('#')})
            fragment.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
        sql += QStringLiteral("AND GLF010.AcName LIKE ") + dao::quoted(QLatin1Char('*') + fragment + QLatin1Char('*'))
               + QLatin1Char(' ');
    }
    voz::TranslateSql(sql, false);
    return db.execute(sql, dao::ExecOption::Quiet, error);
}

frmVOZ010X::frmVOZ010X(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVOZ010X"));
    setWindowTitle(QStringLiteral("刪除科目"));
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    m_data1 = new forms::DataControl(this);
    m_data1->setObjectName(QStringLiteral("Data10"));
    m_data1->hide();
    const char* captions[] = {"科目代號", nullptr, "科目名稱"};
    for (int i = 0; i < 3; ++i) {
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
        if (i < 2) {
            auto* dbc = new forms::DataCombo(this);
            dbc->setObjectName(QStringLiteral("dbcFile%1").arg(i));
            dbc->setFocusPolicy(Qt::ClickFocus);
            dbc->setMinimumWidth(260);
            dbc->setRowSource(m_data1);
            m_dbcFile[size_t(i)] = dbc;
            connect(dbc, &forms::DataCombo::entered, this, [this, i] { EnterPicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(dbc, &forms::DataCombo::chosen, this, [this, i] { LeavePicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(dbc, &forms::DataCombo::left, this, [this, i] { LeavePicker(m_txtList[size_t(i)], m_dbcFile[size_t(i)]); });
            connect(box, &QLineEdit::textChanged, this, [this, i, box, dbc] {
                voz::SetDBCombo(QStringLiteral("AcCode"), box, dbc, m_data1);
            });
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (m_lblList[size_t(i)])
            grid->addWidget(m_lblList[size_t(i)], i, 0);
        else
            grid->addWidget(new QLabel(QStringLiteral("至"), this), i, 0, Qt::AlignRight);
        auto* cell = new QHBoxLayout;
        cell->addWidget(m_txtList[size_t(i)]);
        if (i < 2)
            cell->addWidget(m_dbcFile[size_t(i)]);
        cell->addStretch(1);
        grid->addLayout(cell, i, 1);
    }
    root->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdOK = new QPushButton(QStringLiteral("&Y 確 定"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel = new QPushButton(QStringLiteral("&C 取 消"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdOK->setAutoDefault(true);
    m_cmdCancel->setAutoDefault(true);
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdCancel);
    root->addLayout(buttons);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmVOZ010X::cmdOKClick);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_txtList[0], m_txtList[1]);
    setTabOrder(m_txtList[1], m_txtList[2]);
    setTabOrder(m_txtList[2], m_cmdOK);
    setTabOrder(m_cmdOK, m_cmdCancel);

    voz::SetDBData(m_data1);
    voz::SetDBList(m_data1, QStringLiteral("GLF010"), QString());
    for (forms::DataCombo* dbc : m_dbcFile)
        dbc->reload();
}

frmVOZ010X::~frmVOZ010X() = default;

void frmVOZ010X::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_activated) {
        m_activated = true;
        m_txtList[0]->setFocus(Qt::OtherFocusReason);
    }
}

bool frmVOZ010X::eventFilter(QObject* watched, QEvent* event)
{
    int index = -1;
    for (int i = 0; i < 3; ++i)
        if (watched == m_txtList[size_t(i)])
            index = i;
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        voz::session().HelpField = m_lblList[size_t(index < 2 ? 0 : index)]->text();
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

void frmVOZ010X::cmdOKClick()
{
    voz::Session& s = voz::session();
    dao::DbError e;
    if (s.GlsDatabase
        && !DeleteAccountRange(*s.GlsDatabase, m_txtList[0]->text(), m_txtList[1]->text(), m_txtList[2]->text(), &e)) {
        platform::MessageService::show(QStringLiteral("%1\n%2").arg(e.number).arg(e.text), 16, s.ProgramTitle, this);
    }
    accept();
}

void frmVOZ010X::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        voz::session().ReturnForm = QStringLiteral("VOZ010X");
        voz::CloseDataControls(this);
    }
    QDialog::done(result);
}

void ShowRangeDelete(QWidget* grid)
{
    frmVOZ010X dialog(grid);
    dialog.exec();
}

}  // namespace dialogs
