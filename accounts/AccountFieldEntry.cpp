// Field entry of the maintenance screen: entering, typing in and leaving the
// six account fields, and the save of a new account.

#include "frmVOZ010D.h"
#include "ClassTotals.h"
#include "ScreenWindows.h"
#include "chart/AccountRules.h"
#include "chart/ChartRules.h"
#include "chart/CodeCascade.h"
#include "common/HelpNote.h"
#include "common/NumberFormats.h"
#include "common/PickerLists.h"
#include "common/SendKeys.h"
#include "common/Session.h"
#include "common/ValueLookups.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "forms/BoundTextBox.h"
#include "forms/DataCombo.h"
#include "forms/DataControl.h"

#include <QComboBox>

#include <utility>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace voz {

// The column name that field slot `index` is bound to, which every handler below matches on;
// `index` must be 0 to 5.
QString frmVOZ010D::boundField(int index) const
{
    return m_txtFile[size_t(index)]->dataField();
}

// Finds a widget's field slot by pointer comparison over the six text boxes; any other widget
// gives -1, so eventFilter passes its keys on untouched.
int frmVOZ010D::fieldIndexOf(QObject* widget) const
{
    for (int i = 0; i < 6; ++i)
        if (m_txtFile[size_t(i)] == widget)
            return i;
    return -1;
}

// On entry a field bound to a Double column is reshown in the "General Number" form rather than
// the amount format that formatOnLeave applies; other column types, or a box whose column the
// record set lacks, are left as typed.
void frmVOZ010D::formatOnEntry(forms::BoundTextBox* box)
{
    dao::Recordset* rs = m_data1->recordset();
    const int f = rs ? rs->fieldIndex(box->dataField()) : -1;
    if (f < 0 || rs->field(f).type != dao::FieldType::Double)
        return;
    // Formatting alone never marks the row edited.
    const bool changed = box->dataChanged();
    // Text that does not read as a number counts as 0, so entering a box holding "abc" shows the
    // format of 0.
    const double v = platform::readNumber(box->text()).value_or(0.0);
    box->setText(FormatNumber(v, QStringLiteral("General Number")));
    box->setDataChanged(changed);
}

// On leave, Double columns get the session amount format right-aligned to the box's max length,
// and Long and Integer columns get the whole-number form "#0"; other types keep their text. As on
// entry, the box's dirty flag is put back afterwards.
void frmVOZ010D::formatOnLeave(forms::BoundTextBox* box)
{
    dao::Recordset* rs = m_data1->recordset();
    const int f = rs ? rs->fieldIndex(box->dataField()) : -1;
    if (f < 0)
        return;
    const dao::FieldType type = rs->field(f).type;
    const bool changed = box->dataChanged();
    const double v = platform::readNumber(box->text()).value_or(0.0);
    if (type == dao::FieldType::Double) {
        const QString text = FormatNumber(v, session().AmountFormat);
        const int width = box->maxLength();
        // Pads on the left with max-length spaces and keeps the rightmost max-length characters:
        // with a width of 10, "1,234.00" (8 characters) gets two leading spaces, and a text longer
        // than the width loses its leading characters.
        box->setText((QString(width, QLatin1Char(' ')) + text).right(width));
    } else if (type == dao::FieldType::Long || type == dao::FieldType::Integer) {
        box->setText(FormatNumber(v, QStringLiteral("#0")));
    }
    box->setDataChanged(changed);
}

void frmVOZ010D::fieldEntered(int index)
{
    if (m_closing)
        return;
    // A field that a leave handler focuses is entered once that handler is done,
    // after its own leave formatting, as the old platform ordered the two events.
    if (m_inLeave) {
        // Replayed by fieldLeft once its own work is done, and only if this field still has the
        // focus then.
        m_pendingEnter = index;
        return;
    }
    forms::BoundTextBox* box = m_txtFile[size_t(index)];
    // The label text becomes the help topic that the F1 key passes to ShowHelpNote.
    session().HelpField = m_lblFile[size_t(index)]->text();
    formatOnEntry(box);
    // The amount as shown on entry is kept in the tag: leaveAmount compares against it to skip an
    // unchanged amount, and reloads it when the write is refused.
    if (boundField(index) == QLatin1String("AcAMT"))
        box->setTag(box->text());
    // All selected, the caret at the start: a long name is read from its beginning.
    box->setSelection(int(box->text().size()), -int(box->text().size()));
}

// For AcType and AcRML the combo follows the typed text: the first item whose start matches the
// normalized text, ignoring case, is selected. For example, "a" selects the first item beginning
// with "A". Empty text clears the selection, and no match leaves the combo as it was. AcSort text
// goes to SetDBCombo with the classification list.
void frmVOZ010D::fieldChanged(int index)
{
    forms::BoundTextBox* box = m_txtFile[size_t(index)];
    const QString field = boundField(index);
    if (field == QLatin1String("AcType") || field == QLatin1String("AcRML")) {
        QComboBox* list = m_cboFile[size_t(index)];
        QString text = box->text();
        NormalizeValue(text);
        if (text.isEmpty()) {
            list->setCurrentIndex(-1);
            return;
        }
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).left(text.size()).compare(text, Qt::CaseInsensitive) == 0) {
                list->setCurrentIndex(i);
                return;
            }
        }
    } else if (field == QLatin1String("AcSort")) {
        SetDBCombo(QStringLiteral("AcSort"), box, m_dbcFile[4], m_classificationList);
    }
}

// Key presses on the six fields go through fieldKey, and a key it handles is consumed so the box
// never sees it. Alt and Ctrl chords, and Tab and Backtab, always pass through.
bool frmVOZ010D::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int index = fieldIndexOf(watched);
        if (index >= 0) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Tab moves the focus before a field ever sees it as a key.
            if ((key->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) || key->key() == Qt::Key_Tab
                || key->key() == Qt::Key_Backtab)
                return QWidget::eventFilter(watched, event);
            if (fieldKey(index, key->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Stores a numeric key code in the session's LastKeyCode: F8 119, Enter 13, Down 40, Up 38, F1
// 112, any other key its low 16 bits. leaveAmount reads this code later to carry on the move that
// left the field. True means the key is consumed.
bool frmVOZ010D::fieldKey(int index, int key)
{
    Session& s = session();
    switch (key) {
    case Qt::Key_F8:
        s.LastKeyCode = 119;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        s.LastKeyCode = key == Qt::Key_Down ? 40 : 13;
        // From field 4, Enter or Down goes to the add button while adding and to the status button
        // otherwise; from any other field it moves on with a sent Tab.
        if (index == 4)
            focusField(s.EditMode == QLatin1String("AddNew") ? m_cmdAdd : m_cmdStatus);
        else
            xSendKeys(QStringLiteral("{TAB}"));
        return true;
    case Qt::Key_Up:
        s.LastKeyCode = 38;
        // Up in field 0 is consumed but moves nowhere.
        if (index >= 1)
            xSendKeys(QStringLiteral("+{TAB}"));
        return true;
    case Qt::Key_F1: {
        s.LastKeyCode = 112;
        // Help for the entry form opens on the field label stored when the field was entered; the
        // project and system arguments stay empty.
        QString form = QStringLiteral("建檔");
        QString object = s.HelpField;
        QString project;
        QString projectName;
        QString system;
        ShowHelpNote(form, object, project, projectName, system, this);
        return true;
    }
    default:
        // Unhandled keys return false and reach the text box.
        s.LastKeyCode = key & 0xffff;
        return false;
    }
}

// m_inLeave blocks re-entry: the steps below can move the focus (a message box, focusField, sent
// keys), which fires further leave and enter events while this one runs. A tail left false skips
// the leave formatting and the m_lastField update.
void frmVOZ010D::fieldLeft(int index)
{
    if (m_closing || m_inLeave)
        return;
    m_inLeave = true;
    Session& s = session();
    forms::BoundTextBox* box = m_txtFile[size_t(index)];
    const QString field = boundField(index);
    bool tail = true;
    if (field == QLatin1String("AcCode") && m_inCodeChange) {
        // Left for the code change's own question: that change is under way.
    } else if (field == QLatin1String("AcCode")) {
        QString code = box->text();
        // While adding, a code already in GLF010 is refused: the message is shown, the focus goes
        // back to the box, and the tail is skipped, so the text stays unformatted and m_lastField
        // unchanged.
        if (s.EditMode == QLatin1String("AddNew") && !IsKeyAbsent(*s.GlsDatabase, QStringLiteral("GLF010"),
                                                                  QStringLiteral("AcCode"), code, QString())) {
            platform::MessageService::show(QStringLiteral("科目代號重覆！！！"), 0, s.ProgramTitle);
            focusField(box);
            tail = false;
        } else {
            leaveCode(box);
        }
    } else if (field == QLatin1String("AcType")) {
        box->setText(NormalizeAcType(box->text()));
    } else if (field == QLatin1String("AcRML")) {
        box->setText(NormalizeAcRML(box->text()));
    } else if (field == QLatin1String("AcSort")) {
        // Leaving a bank classification inserts its bank row at once from the code and name
        // fields.
        if (IsBankClassification(box->text()))
            InsertBankRow(*s.GlsDatabase, m_txtFile[0]->text(), m_txtFile[1]->text());
    } else if (field == QLatin1String("AcAMT")) {
        leaveAmount(box);
    }
    if (tail) {
        formatOnLeave(box);
        m_lastField = box;
    }
    m_inLeave = false;
    // The pending entry is cleared before it is replayed, so each put-off entry runs at most once.
    const int pending = std::exchange(m_pendingEnter, -1);
    if (pending >= 0 && m_txtFile[size_t(pending)]->hasFocus())
        fieldEntered(pending);
}

// Outside AddNew, a changed code is offered as a rename through changeShownCode, and the typed
// text becomes the session's current code. While adding, the name, type and sort are copied from
// the nearest account below the new code. The position always gets the default for the code.
void frmVOZ010D::leaveCode(forms::BoundTextBox* box)
{
    Session& s = session();
    if (s.EditMode != QLatin1String("AddNew")) {
        changeShownCode(true);
        s.CurrentAcCode = box->text();
        return;
    }
    // A new account starts from the one before it.
    const QString code = box->text();
    // Descending order plus moveFirst picks the nearest lower code. With 1111 and 1113 on file, a
    // new code 1115 copies from 1113. A null type becomes "1", and a null name or sort becomes
    // empty.
    auto rs = s.GlsDatabase->openRecordset(QStringLiteral("SELECT GLF010.* FROM GLF010 WHERE GLF010.AcCode < ") + dao::quoted(code)
                                               + QStringLiteral(" ORDER BY GLF010.AcCode DESC;"),
                                           dao::RecordsetType::Snapshot);
    if (rs && rs->recordCount() > 0) {
        rs->moveFirst();
        const QVariant name = rs->value(QStringLiteral("AcName"));
        const QVariant type = rs->value(QStringLiteral("AcType"));
        const QVariant sort = rs->value(QStringLiteral("AcSort"));
        m_txtFile[1]->setText(name.isNull() ? QString() : name.toString());
        m_txtFile[2]->setText(type.isNull() ? QStringLiteral("1") : type.toString());
        m_txtFile[4]->setText(sort.isNull() ? QString() : sort.toString());
    }
    // Set even when no lower account exists to copy from.
    m_txtFile[3]->setText(DefaultAcRML(m_txtFile[0]->text()));
}

// Returns None when there is nothing to do: a change is already under way, a row is being added,
// the code box is untouched, there is no current row, or the code is the same. Returns Kept when
// the user declines or the write fails; the box then shows the stored code again. Returns Written
// once the cascade succeeds.
frmVOZ010D::CodeChange frmVOZ010D::changeShownCode(bool showRenamed)
{
    Session& s = session();
    forms::BoundTextBox* box = m_txtFile[0];
    if (m_inCodeChange || s.EditMode == QLatin1String("AddNew") || !box->dataChanged() || !m_data1->hasRows()
        || !m_data1->recordset()->hasCurrent())
        return CodeChange::None;
    const QString oldCode = ValueText(m_data1->recordset()->value(QStringLiteral("AcCode")));
    const QString newCode = box->text();
    if (oldCode == newCode)
        return CodeChange::None;
    // Holds m_inCodeChange true until return. Meanwhile fieldLeft skips its code checks during the
    // question, and rowWritten leaves the totals to this method through m_amountWritten.
    const QScopedValueRollback busy(m_inCodeChange, true);
    // Cleared so that only an AcAMT write inside this change sets it.
    m_amountWritten = false;
    if (platform::MessageService::show(CodeChangeQuestion(oldCode, newCode), 4 + 256, s.ProgramTitle) != platform::MsgResult::Yes) {
        box->loadText(oldCode);
        return CodeChange::Kept;
    }
    dao::DbError e;
    // The referring ledger tables and the account's own row change in one transaction.
    const bool ok = CascadeAccountCode(newCode, oldCode, [this](dao::DbError* err) {
        if (m_data1->update())
            return true;
        *err = m_data1->lastError();
        return false;
    }, &e, WaitMessageCascadeHooks());
    if (!ok) {
        // Drops the pending edit whatever the error, before the message is shown.
        m_data1->cancelUpdate();
        if (e.number == dao::err::RecordDeleted) {
            // Another workstation renamed it first: shown under the code it has now.
            const QVariantMap shown = m_shownRow;
            // The renamed account is shown only when the caller asked for it. Otherwise, or if it
            // cannot be shown, the error is reported, after reloading the current row when the
            // caller asked to show it.
            if (!showRenamed || !showRenamedAccount(shown)) {
                if (showRenamed)
                    m_data1->reloadCurrent();
                platform::MessageService::show(QString::number(e.number) + QChar(13) + forms::forUser(e).text, 16,
                                               s.ProgramTitle);
            }
        } else if (e.number == dao::err::DuplicateKey || e.number == dao::err::ServerDuplicateKey) {
            // The code taken already is the message code entry gives for it.
            platform::MessageService::show(QStringLiteral("科目代號重覆！！！"), 0, s.ProgramTitle);
        } else {
            platform::MessageService::show(QString::number(e.number) + QChar(13) + e.text, 16, s.ProgramTitle);
        }
        box->loadText(oldCode);
        return CodeChange::Kept;
    }
    s.CurrentAcCode = newCode;
    // Reads and clears the flag in one step. An amount written along with the rename refreshes the
    // totals under the new code.
    if (std::exchange(m_amountWritten, false))
        refreshTotalsAfterAmount(newCode);
    // The set is queried again, with its source reset first when a caller waits for a reply, and
    // placed on the new code.
    if (showRenamed) {
        if (!m_callerReply.isEmpty())
            setData1Source();
        m_data1->refresh();
        SeekRecord(m_data1, QStringLiteral("AcCode"), newCode);
    }
    return CodeChange::Written;
}

// m_totalsWrite holds the code only until the current event finishes: the zero-delay timer clears
// it, so a row written later is not taken for this save.
void frmVOZ010D::beginTotalsWrite(const QString& code)
{
    m_totalsWrite.emplace(code);
    // The control writes at once or not at all: a row not written by then is not this one.
    QTimer::singleShot(0, this, [this] { m_totalsWrite.reset(); });
}

// Gives the pending totals write the code written: the typed code while adding, the stored code
// otherwise. Then, for an edited row whose written fields include AcAMT, refreshes the totals now.
// During a code change it only raises m_amountWritten, so the change does it under the new code.
void frmVOZ010D::rowWritten(const QStringList& fields)
{
    const bool adding = session().EditMode == QLatin1String("AddNew");
    if (m_totalsWrite) {
        const dao::Recordset* rs = m_data1->recordset();
        m_totalsWrite->written(adding || !rs ? m_txtFile[0]->text() : ValueText(rs->value(QStringLiteral("AcCode"))));
        m_totalsWrite.reset();
    }
    if (adding || !fields.contains(QStringLiteral("AcAMT"), Qt::CaseInsensitive))
        return;
    // Whichever way the amount reached the row, the opening voucher and the totals follow it.
    if (m_inCodeChange)
        m_amountWritten = true;
    else
        refreshTotalsAfterAmount(ValueText(m_data1->recordset()->value(QStringLiteral("AcCode"))));
}

// The opening totals are not read when the class total fails; either failure ends through
// endOnError with its error.
void frmVOZ010D::refreshTotalsAfterAmount(const QString& code)
{
    dao::DbError e;
    if (!RefreshClassTotal(m_frame.totalsView(), code, true, &e) || !RefreshOpeningTotals(m_frame.totalsView(), &e))
        endOnError(e);
}

// Does nothing while adding, and when the text equals the entry value kept in the tag.
void frmVOZ010D::leaveAmount(forms::BoundTextBox* box)
{
    Session& s = session();
    if (s.EditMode == QLatin1String("AddNew") || box->text() == box->tag())
        return;
    const QString code = m_txtFile[0]->text();
    // The row takes a number, never the text typed: what is none is 0, as the field will show.
    if (!platform::isNumber(box->text())) {
        const bool changed = box->dataChanged();
        box->setText(QStringLiteral("0"));
        box->setDataChanged(changed);
    }
    // The write brings the voucher line and the totals along (rowWritten).
    if (!writeShownRow()) {
        // A refused write puts back the amount as it was on entry.
        box->loadText(box->tag());
        return;
    }
    // After the write the set is placed back on this code and the box refocused. The key that left
    // the field is then replayed: Enter or Down as Tab, Up as Shift+Tab; any other way of leaving
    // stays put.
    SeekRecord(m_data1, QStringLiteral("AcCode"), code);
    focusField(box);
    if (s.LastKeyCode == 13 || s.LastKeyCode == 40)
        xSendKeys(QStringLiteral("{TAB}"));
    else if (s.LastKeyCode == 38)
        xSendKeys(QStringLiteral("+{TAB}"));
}

// Moves the data control to the bookmark of its own current row; with no current row it refreshes
// instead. The result is that call's success.
bool frmVOZ010D::writeShownRow()
{
    const dao::Recordset* rs = m_data1->recordset();
    if (!rs || !rs->hasCurrent())
        return m_data1->refresh();
    return m_data1->moveToBookmark(rs->bookmark());
}

// The session's current code takes the typed code even when the screen is not adding, in which
// case nothing else happens.
void frmVOZ010D::SaveNewAccount()
{
    Session& s = session();
    s.CurrentAcCode = m_txtFile[0]->text();
    if (s.EditMode != QLatin1String("AddNew"))
        return;
    if (!m_data1->adding()) {
        // No new row is pending (it was dropped): writing now would write over the row shown.
        s.EditMode = QStringLiteral("Edit");
        m_data1->updateControls();
        ShowEditMode();
        return;
    }
    // An empty code is refused before anything is written.
    if (!HasValue(s.CurrentAcCode)) {
        platform::MessageService::show(m_codeLabel + QStringLiteral("不可輸入空白"), 22, QStringLiteral("欄位輸入檢查"));
        return;
    }
    // A waiting caller is answered "OK:" + code + ":" + name, such as "OK:1111:Cash", before the
    // row is written.
    if (!m_callerReply.isEmpty()) {
        m_callerReply = QStringLiteral("OK:") + m_txtFile[0]->text() + QLatin1Char(':') + m_txtFile[1]->text();
        writeCallerReply();
    }
    // The fields show formatted text; the row takes what they mean.
    formatOnLeave(m_txtFile[5]);
    // Armed just before update, so the rowWritten that update raises receives the code.
    beginTotalsWrite(m_txtFile[0]->text());
    if (!m_data1->update()) {
        const dao::DbError e = m_data1->lastError();
        // A duplicate key from either source gets the message naming the code label; any other
        // error shows its number and text. The screen stays in AddNew.
        const QString message = e.number == dao::err::DuplicateKey || e.number == dao::err::ServerDuplicateKey
                                    ? m_codeLabel + QStringLiteral("不可重覆輸入")
                                    : QString::number(e.number) + QChar(13) + e.text;
        platform::MessageService::show(message, 22, QStringLiteral("欄位輸入檢查"));
        return;
    }
    if (!m_callerReply.isEmpty())
        setData1Source();
    m_data1->refresh();
    dao::DbError e;
    // A totals failure is only reported; the set is still refreshed and positioned, and the mode
    // still turns to Edit.
    if (!RefreshClassTotal(m_frame.totalsView(), s.CurrentAcCode, true, &e) || !RefreshOpeningTotals(m_frame.totalsView(), &e))
        platform::MessageService::show(QString::number(e.number) + QChar(13) + e.text, 22, QStringLiteral("欄位輸入檢查"));
    m_codeList->refresh();
    SeekRecord(m_data1, QStringLiteral("AcCode"), s.CurrentAcCode);
    // The row is written: the screen goes on as after any save.
    s.EditMode = QStringLiteral("Edit");
    ShowEditMode();
}

}  // namespace voz
