// What the grid writes beyond a plain cell: the totals after an amount, a code
// change through the cascade, an account inserted below another; and how a
// refused write is told.

#include "frmVOZ010G.h"

#include "GridModel.h"
#include "GridRows.h"
#include "accounts/ClassTotals.h"
#include "accounts/ScreenWindows.h"
#include "chart/ChartTotals.h"
#include "chart/CodeCascade.h"
#include "common/ErrorReport.h"
#include "common/ValueLookups.h"
#include "common/Session.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "forms/DataControl.h"

#include <QTimer>

#include <algorithm>

namespace voz {

void frmVOZ010G::positionOn(const QString& code, int column)
{
    const int row = m_model->rowReaching(code);
    if (row < 0)
        return;
    const QModelIndex i = m_model->index(row, column);
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

void frmVOZ010G::refreshKeepingCursor(int column, const QString& fallbackCode)
{
    const QModelIndex at = m_grid->currentIndex();
    const QString code = at.isValid() ? m_model->storedText(at.row(), GridModel::Code) : fallbackCode;
    if (!m_data1->refresh() || m_model->rowCount() == 0)
        return;
    if (column < 0)
        column = at.isValid() ? at.column() : GridModel::Code;
    int row = m_model->rowReaching(code);
    // The account left the grid (the non-zero filter, another station): its neighbour takes the cursor.
    if (row < 0)
        row = std::clamp(at.isValid() ? at.row() : 0, 0, m_model->rowCount() - 1);
    const QModelIndex to = m_model->index(row, column);
    m_grid->setCurrentIndex(to);
    m_grid->scrollTo(to);
}

void frmVOZ010G::amountSaved(const QString& code)
{
    // The totals follow the amount at once. The key has moved the cursor
    // already: Down to the next row, Up to the one before; amounts are typed
    // down the column, so an arrow or Enter stays in it.
    m_dirtyTotals = true;
    const int key = lastGridKey();
    const bool staysInColumn =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Up;
    refreshKeepingCursor(staysInColumn ? GridModel::Amount : -1, code);
    showClassTotal(code, true);
    RefreshOpeningTotals(m_frame.totalsView());
    m_dirtyTotals = false;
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
    if (platform::MessageService::show(CodeChangeQuestion(oldCode, newCode), 4 + 256, s.ProgramTitle, this)
        != platform::MsgResult::Yes)
        return false;
    dao::DbError e;
    const QVariantMap stored = m_model->rowValues(row);
    const bool ok = CascadeAccountCode(newCode, oldCode, [this, row, &newCode](dao::DbError* err) {
        return m_model->writeValue(row, GridModel::Code, newCode, err);
    }, &e, WaitMessageCascadeHooks());
    if (!ok) {
        writeRefused(GridModel::Code, e, stored);
        return false;
    }
    // The row moves to its new place in code order once the key has moved the
    // cursor, which stays where the key put it: Enter on the name, Down on the next row.
    QTimer::singleShot(0, this, [this, newCode] { refreshKeepingCursor(-1, newCode); });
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
    const bool keyError = handlingKey() && !otherStation;
    if (handlingKey())
        keyFailed();
    const QString message = renamed ? RenamedAccountMessage(oldCode, newCode)
                                    : QString::number(error.number) + QChar(13) + forms::forUser(error).text;
    const QString code = renamed ? newCode : oldCode;
    const int row = m_grid->currentIndex().row();
    // Read again once the editor has closed: the stored values, nothing of the refused edit.
    QTimer::singleShot(0, this, [this, message, code, column, row, keyError, error] {
        m_data1->refresh();
        if (m_model->rowReaching(code) >= 0)
            positionOn(code, column);
        else if (m_model->rowCount() > 0)
            m_grid->setCurrentIndex(m_model->index(std::clamp(row, 0, m_model->rowCount() - 1), column));
        if (keyError) {
            QString place = objectName();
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
    TotalsWrite totals(newCode);
    InsertAccountRow(*s.GlsDatabase, newCode, QString(), QStringLiteral("1"), QStringLiteral("R"),
                     SideOfCode(newCode, QString()), m_model->storedText(current.row(), GridModel::Sort));
    totals.written(newCode);
    m_data1->refresh();
    positionOn(newCode, GridModel::Code);
}

}  // namespace voz
