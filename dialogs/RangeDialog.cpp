/*
 * A subclass builds its dialog in call order: lists with addList, rows with addRow or
 * addAccountRows, then addButtons last, since it chains the tab order over the rows already made.
 * Every box is filtered by eventFilter, which finds its row with rowOf and turns Enter, Down, Up
 * and F1 into moves or help. The first show places the dialog and calls activate, and done does
 * its closing work once.
 */
#include "RangeDialog.h"
#include "CodePicker.h"

#include "accounts/ScreenWindows.h"
#include "common/HelpNote.h"
#include "common/PickerLists.h"
#include "common/SendKeys.h"
#include "common/WindowPlace.h"
#include "common/Session.h"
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

RangeDialog::RangeDialog(const QString& name, const QString& title, const QString& returnForm, QWidget* parent)
    : QDialog(parent), m_returnForm(returnForm)
{
    setObjectName(name);
    setWindowTitle(title);
    m_root = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(10);
    m_root->addLayout(m_grid);
}

RangeDialog::~RangeDialog() = default;

// The list is hidden and only feeds pickers; its name is Data1 followed by the index, so
// addList(0) gives Data10.
forms::DataControl* RangeDialog::addList(int index)
{
    auto* list = new forms::DataControl(this);
    list->setObjectName(QStringLiteral("Data1%1").arg(index));
    list->hide();
    return list;
}

// Makes rows 0, 1 and 2: code from, code to (no caption, so it shows "至") and the name text; both
// code rows share the one list and look up AcCode.
forms::DataControl* RangeDialog::addAccountRows()
{
    forms::DataControl* codes = addList(0);
    addRow("科目代號", 10, 120, codes, QStringLiteral("AcCode"));
    addRow(nullptr, 10, 120, codes, QStringLiteral("AcCode"));
    addRow("科目名稱", 30, 260);
    return codes;
}

QLineEdit* RangeDialog::addRow(const char* caption, int maxLength, int width, forms::DataControl* list,
                               const QString& field)
{
    // The row index is the current row count, so names and grid rows follow the call order: the
    // third row added is txtList2 in grid row 2.
    const int i = rowCount();
    Row row;
    row.box = new QLineEdit(this);
    row.box->setObjectName(QStringLiteral("txtList%1").arg(i));
    row.box->setMaxLength(maxLength);
    row.box->setFixedWidth(width);
    // Filtering each box here is what lets eventFilter see the focus and keys of every row.
    row.box->installEventFilter(this);
    if (caption) {
        row.caption = new QLabel(QString::fromUtf8(caption), this);
        row.caption->setObjectName(QStringLiteral("lblList%1").arg(i));
        m_grid->addWidget(row.caption, i, 0);
    } else {
        m_grid->addWidget(new QLabel(QStringLiteral("至"), this), i, 0, Qt::AlignRight);
    }
    auto* cell = new QHBoxLayout;
    cell->addWidget(row.box);
    if (list) {
        QLineEdit* box = row.box;
        auto* dbc = new forms::DataCombo(this);
        dbc->setObjectName(QStringLiteral("dbcFile%1").arg(i));
        // ClickFocus keeps the picker out of the Tab chain; it is reached with the mouse, and
        // entering it hides the box.
        dbc->setFocusPolicy(Qt::ClickFocus);
        dbc->setMinimumWidth(260);
        dbc->setRowSource(list);
        connect(dbc, &forms::DataCombo::entered, this, [box, dbc] { EnterPicker(box, dbc); });
        connect(dbc, &forms::DataCombo::chosen, this, [box, dbc] { LeavePicker(box, dbc); });
        connect(dbc, &forms::DataCombo::left, this, [box, dbc] { LeavePicker(box, dbc); });
        // Each edit of the box moves the picker to the row of `field` that matches the typed text.
        connect(box, &QLineEdit::textChanged, this, [box, dbc, list, field] { voz::SetDBCombo(field, box, dbc, list); });
        row.picker = dbc;
        cell->addWidget(dbc);
    }
    cell->addStretch(1);
    m_grid->addLayout(cell, i, 1);
    m_rows.push_back(row);
    return row.box;
}

void RangeDialog::addButtons()
{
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
    m_root->addLayout(buttons);
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Each box leads to the next; m_rows.back() below needs at least one row to exist.
    for (size_t i = 0; i + 1 < m_rows.size(); ++i)
        setTabOrder(m_rows[i].box, m_rows[i + 1].box);
    setTabOrder(m_rows.back().box, m_cmdOK);
    setTabOrder(m_cmdOK, m_cmdCancel);
}

void RangeDialog::reloadPickers()
{
    for (const Row& row : m_rows)
        if (row.picker)
            row.picker->reload();
}

void RangeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_activated limits the placing and activate to the first show; later shows keep the focus
    // the user left.
    if (!m_activated) {
        m_activated = true;
        // Laid out now: the dialog goes where the user left it last time.
        voz::RememberWindowPlace(this, objectName());
        activate();
    }
}

void RangeDialog::activate() { txtList(0)->setFocus(Qt::OtherFocusReason); }

int RangeDialog::rowOf(QObject* box) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].box == box)
            return int(i);
    return -1;
}

QString RangeDialog::captionOf(int row) const
{
    // Walks up from an upper-bound row to the captioned row above it; row 1 of addAccountRows has
    // no caption, so its help field is row 0's caption. With no caption found the field is empty.
    while (row > 0 && !m_rows[size_t(row)].caption)
        --row;
    return m_rows[size_t(row)].caption ? m_rows[size_t(row)].caption->text() : QString();
}

bool RangeDialog::eventFilter(QObject* watched, QEvent* event)
{
    const int index = rowOf(watched);
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        voz::session().HelpField = captionOf(index);
        QLineEdit* box = txtList(index);
        // Deferred to the event loop, so the selection is made after the focus-in has been handled
        // and the box is entered with its whole text selected.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            // On the last row, Enter or Down moves to OK instead of sending Tab; returning true
            // keeps the key from the box, so OK is focused but not pressed.
            if (index < rowCount() - 1)
                voz::xSendKeys(QStringLiteral("{TAB}"));
            else
                m_cmdOK->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key == Qt::Key_Up) {
            // Up on the first row is swallowed and does nothing.
            if (index >= 1)
                voz::xSendKeys(QStringLiteral("+{TAB}"));
            return true;
        }
        if (key == Qt::Key_F1) {
            showHelp();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RangeDialog::showHelp()
{
    // The help page is always the dialogs' shared form; project, project name and system are
    // passed empty.
    QString form = QStringLiteral("篩選條件");
    QString object = voz::session().HelpField;
    QString project, projectName, system;
    voz::ShowHelpNote(form, object, project, projectName, system, this);
}

void RangeDialog::done(int result)
{
    // m_closed makes the closing work run once even if done is called again; ReturnForm is set
    // before the data controls are closed.
    if (!m_closed) {
        m_closed = true;
        voz::session().ReturnForm = m_returnForm;
        voz::CloseDataControls(this);
    }
    QDialog::done(result);
}

}  // namespace dialogs
