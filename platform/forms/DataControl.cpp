/*
 * Provides a navigation bar that owns a record set opened from `m_db` and `m_recordSource`, shows
 * the current row in bound text boxes and writes back the changed boxes before any move. `refresh`
 * opens a dynaset, and `updateControls` loads the boxes without marking them changed.
 * `writePending` is the single gate for every move, bookmark jump, new row and refresh: a handler
 * of `validate` may cancel a move, and a handler of `aboutToWrite` may write the row itself.
 * Failures are kept in `m_error`, reworded by `forUser`, and sent through `error`.
 */
#include "DataControl.h"

#include "BoundTextBox.h"
#include "core/NumberText.h"
#include "dao/Database.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

namespace forms {
namespace {

// A field's value as a bound text box shows it.
QString displayText(const QVariant& v)
{
    // Null shows as empty. Doubles show 15 significant digits, so 0.1 prints as 0.1 rather than a
    // long binary tail. A date at midnight shows only its date, and bools show True or False.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy/MM/dd"))
                                        : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

}  // namespace

// A number column takes a number whatever was typed: text that is none is 0.
QVariant valueForColumn(const QString& text, dao::FieldType type)
{
    // Commas and spaces are ignored when testing for blank, so "," or "  " stores Null rather than
    // 0.
    const auto blank = [&text] { return QString(text).remove(QLatin1Char(',')).trimmed().isEmpty(); };
    switch (type) {
    case dao::FieldType::Double:
    case dao::FieldType::Single:
    case dao::FieldType::Currency:
        if (blank())
            return QVariant();
        return platform::readNumber(text).value_or(0.0);
    case dao::FieldType::Long:
    case dao::FieldType::Integer:
    case dao::FieldType::Byte: {
        if (blank())
            return QVariant();
        const std::optional<double> n = platform::readNumber(text);
        // A whole-number column given "2.5" or "abc" stores 0, and "7" stores 7.
        return n && *n == std::trunc(*n) ? QVariant(qlonglong(*n)) : QVariant(qlonglong(0));
    }
    case dao::FieldType::Date: {
        if (text.trimmed().isEmpty())
            return QVariant();
        // The formats are tried in order and the first valid one wins. Text that fits none is
        // passed on unchanged as a string.
        for (const char* f : {"yyyy/MM/dd", "yyyy/M/d", "yyyy-MM-dd", "yyyy/MM/dd HH:mm:ss"}) {
            const QDateTime dt = QDateTime::fromString(text.trimmed(), QLatin1String(f));
            if (dt.isValid())
                return dt;
        }
        return QVariant(text);
    }
    default:
        return text;
    }
}

namespace {

}  // namespace

// The engine's words for a row another workstation got to first are not the user's.
dao::DbError forUser(dao::DbError e)
{
    // Only these two errors get new text; the number and the other details stay as the engine gave
    // them.
    if (e.number == dao::err::WriteConflict)
        e.text = QStringLiteral("這筆資料在讀取之後已被其他工作站修改，這次的修改沒有儲存。");
    else if (e.number == dao::err::RecordDeleted)
        e.text = QStringLiteral("這筆資料已被其他工作站刪除，這次的修改沒有儲存。");
    return e;
}

namespace {

QToolButton* navButton(QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
    // Without focus, a button click leaves the focus in the field being edited.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

DataControl::DataControl(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_first = navButton(this, QStringLiteral("|◀"), QStringLiteral("first"));
    m_prev = navButton(this, QStringLiteral("◀"), QStringLiteral("previous"));
    m_caption = new QLabel(this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setFrameShape(QFrame::StyledPanel);
    m_caption->setMinimumWidth(90);
    m_next = navButton(this, QStringLiteral("▶"), QStringLiteral("next"));
    m_last = navButton(this, QStringLiteral("▶|"), QStringLiteral("last"));
    row->addWidget(m_first);
    row->addWidget(m_prev);
    row->addWidget(m_caption, 1);
    row->addWidget(m_next);
    row->addWidget(m_last);
    QObject::connect(m_first, &QToolButton::clicked, this, [this] { moveFirst(); });
    QObject::connect(m_prev, &QToolButton::clicked, this, [this] { movePrevious(); });
    QObject::connect(m_next, &QToolButton::clicked, this, [this] { moveNext(); });
    QObject::connect(m_last, &QToolButton::clicked, this, [this] { moveLast(); });
}

DataControl::~DataControl() = default;

void DataControl::setCaption(const QString& caption)
{
    m_caption->setText(caption);
}

QString DataControl::caption() const
{
    return m_caption->text();
}

void DataControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        for (QToolButton* b : {m_first, m_prev, m_next, m_last})
            b->setEnabled(isEnabled());
    }
}

void DataControl::bind(BoundTextBox* field)
{
    m_fields << field;
}

void DataControl::report()
{
    // Sends the current error's number and text to the handlers of `error`.
    bool suppress = false;
    emit error(m_error.number, m_error.text, &suppress);
}

bool DataControl::adding() const
{
    return m_rs && m_rs->editMode() == dao::EditMode::Adding;
}

bool DataControl::writePending(bool automatic)
{
    if (!m_rs)
        return true;
    // Nothing is to be written when the record set is not editing or adding and no bound box is
    // marked changed.
    const auto nothingToWrite = [this] {
        if (m_rs->editMode() != dao::EditMode::None)
            return false;
        return std::none_of(m_fields.cbegin(), m_fields.cend(), [](const auto& f) { return f && f->dataChanged(); });
    };
    if (nothingToWrite())
        return true;
    // A handler may call `update` while being told, and `m_announcing` keeps that nested call from
    // announcing again. A new row is never announced.
    if (!m_announcing && m_rs->editMode() != dao::EditMode::Adding) {
        const QScopedValueRollback announcing(m_announcing, true);
        bool written = false;
        emit aboutToWrite(&written);
        // The screen may have written the row itself, or put a field back as stored.
        if (written || nothingToWrite())
            return true;
    }
    // With no current row there is nothing to write; otherwise the row is put into edit mode
    // first.
    if (m_rs->editMode() == dao::EditMode::None) {
        if (!m_rs->hasCurrent())
            return true;
        if (!m_rs->edit())
            return refused(automatic);
    }
    QStringList fields;
    // A new row takes every bound box, even unchanged ones, while an edited row takes only changed
    // boxes. A box whose field is not in the record set is skipped.
    for (const auto& f : m_fields) {
        if (!f || !(f->dataChanged() || m_rs->editMode() == dao::EditMode::Adding))
            continue;
        const int i = m_rs->fieldIndex(f->dataField());
        if (i >= 0) {
            m_rs->setValue(i, valueForColumn(f->text(), m_rs->field(i).type));
            fields << m_rs->field(i).name;
        }
    }
    if (!m_rs->update())
        return refused(automatic);
    // The changed marks are cleared only after `update` succeeds, and `written` lists the names of
    // the fields that were stored.
    for (const auto& f : m_fields)
        if (f)
            f->setDataChanged(false);
    emit written(fields);
    return true;
}

bool DataControl::refused(bool automatic)
{
    // An explicit `update` leaves the error in `m_error` for its caller without reporting it; only
    // a write triggered by a move reloads the row and reports.
    m_error = forUser(m_rs->lastError());
    if (automatic) {
        // Sent again, the same row would be refused again at every move: it is
        // told once, and the fields show what the database holds.
        reloadCurrent();
        report();
    }
    return false;
}

void DataControl::reloadCurrent()
{
    if (!m_rs)
        return;
    // The old position is clamped into the requeried set: position 7 with 5 rows left lands on 4.
    const int position = m_rs->absolutePosition();
    m_rs->cancelUpdate();
    if (m_rs->requery() && m_rs->recordCount() > 0)
        m_rs->setAbsolutePosition(std::clamp(position, 0, m_rs->recordCount() - 1));
    updateControls();
    emit repositioned();
}

bool DataControl::update()
{
    m_error.clear();
    return writePending(false);
}

void DataControl::cancelUpdate()
{
    if (m_rs)
        m_rs->cancelUpdate();
    updateControls();
}

bool DataControl::refresh()
{
    m_error.clear();
    // A refresh that cannot write the pending edits stops before the record set is replaced, so
    // the edits are not lost.
    if (m_rs && !writePending())
        return false;
    // With no database or no source, the record set is dropped. The call succeeds only when no
    // source is set.
    if (!m_db || m_recordSource.isEmpty()) {
        m_rs.reset();
        updateControls();
        return m_recordSource.isEmpty();
    }
    dao::DbError e;
    auto rs = m_db->openRecordset(m_recordSource, dao::RecordsetType::Dynaset, &e);
    if (!rs) {
        m_error = e;
        m_rs.reset();
        report();
        updateControls();
        return false;
    }
    m_rs = std::move(rs);
    if (m_rs->recordCount() > 0)
        m_rs->moveFirst();
    updateControls();
    emit refreshed();
    emit repositioned();
    return true;
}

bool DataControl::move(ValidateAction action)
{
    // An empty record set does not move. A `validate` handler may cancel, then pending edits are
    // written, and any edit still open is dropped.
    if (!m_rs || m_rs->recordCount() == 0)
        return false;
    bool cancel = false;
    emit validate(action, &cancel);
    if (cancel)
        return false;
    if (!writePending())
        return false;
    if (m_rs->editMode() != dao::EditMode::None)
        m_rs->cancelUpdate();
    switch (action) {
    case ValidateAction::MoveFirst:
        m_rs->moveFirst();
        break;
    case ValidateAction::MoveLast:
        m_rs->moveLast();
        break;
    case ValidateAction::MoveNext:
        m_rs->moveNext();
        // Moving past either end stays on the last or first row instead of leaving the set at end
        // or start.
        if (m_rs->eof())
            m_rs->moveLast();
        break;
    case ValidateAction::MovePrevious:
        m_rs->movePrevious();
        if (m_rs->bof())
            m_rs->moveFirst();
        break;
    default:
        break;
    }
    updateControls();
    emit repositioned();
    return true;
}

bool DataControl::moveFirst() { return move(ValidateAction::MoveFirst); }
bool DataControl::movePrevious() { return move(ValidateAction::MovePrevious); }
bool DataControl::moveNext() { return move(ValidateAction::MoveNext); }
bool DataControl::moveLast() { return move(ValidateAction::MoveLast); }

bool DataControl::moveToBookmark(dao::Bookmark bookmark)
{
    // Unlike `move`, a bookmark jump does not emit `validate`.
    if (!m_rs)
        return false;
    if (!writePending())
        return false;
    if (!m_rs->setBookmark(bookmark))
        return false;
    updateControls();
    emit repositioned();
    return true;
}

bool DataControl::addNew()
{
    // A control that has never been refreshed opens its record set first. The boxes are then
    // cleared by `loadText`, so they are not marked changed, yet `writePending` still writes them
    // all while adding.
    if (!m_rs && !refresh())
        return false;
    if (!m_rs)
        return false;
    if (!writePending())
        return false;
    if (!m_rs->addNew()) {
        m_error = forUser(m_rs->lastError());
        report();
        return false;
    }
    for (const auto& f : m_fields)
        if (f)
            f->loadText(QString());
    return true;
}

bool DataControl::deleteCurrent()
{
    // The error is kept in `m_error` but not reported, and the boxes are not reloaded here.
    m_error.clear();
    if (!m_rs)
        return false;
    if (!m_rs->remove()) {
        m_error = forUser(m_rs->lastError());
        return false;
    }
    return true;
}

void DataControl::updateControls()
{
    for (const auto& f : m_fields) {
        if (!f)
            continue;
        QString text;
        // The boxes stay empty when there is no current row or while the record set is editing or
        // adding.
        if (m_rs && m_rs->hasCurrent() && m_rs->editMode() == dao::EditMode::None) {
            const int i = m_rs->fieldIndex(f->dataField());
            if (i >= 0)
                text = displayText(m_rs->value(i));
        }
        f->loadText(text);
    }
}

void DataControl::close()
{
    // Any open edit is dropped, not written, before the record set is closed.
    if (m_rs) {
        m_rs->cancelUpdate();
        m_rs->close();
    }
    m_rs.reset();
}

}  // namespace forms
