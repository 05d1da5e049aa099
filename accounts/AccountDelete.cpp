// The delete command of the maintenance screen and its guard.

#include "chart/ChartRules.h"
#include "frmVOZ010D.h"
#include "common/ValueLookups.h"
#include "common/Session.h"
#include "common/Values.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "forms/BoundTextBox.h"

#include <QPushButton>
#include <QTabBar>

namespace voz {

bool frmVOZ010D::deleteCurrentAccount(const QString& code, dao::DbError* error)
{
    dao::Database& gls = *session().GlsDatabase;
    // The bank row and the account go together: a refused deletion keeps both.
    dao::Transaction tx(gls, error);
    if (!tx.active())
        return false;
    if (m_txtFile[4]->text() == QLatin1String("1112")) {
        QString why;
        if (!DeleteBankRow(gls, code, &why)) {
            *error = dao::DbError::make(dao::err::Generic, why);
            return false;
        }
    }
    if (!m_data1->deleteCurrent()) {
        *error = m_data1->lastError();
        return false;
    }
    return tx.commit(error);
}

void frmVOZ010D::deleteGuard(const QString& code, const dao::DbError& error)
{
    Session& s = session();
    QString message;
    if (error.number == dao::err::RelatedRecordsExist) {
        QString files;
        QString key = code;
        if (!IsKeyAbsent(*s.GlsDatabase, QStringLiteral("GLF030"), QStringLiteral("AcCode"), key, QString()))
            files += QStringLiteral("《傳票檔》");
        key = code;
        if (!IsKeyAbsent(*s.GlsDatabase, QStringLiteral("GLF050"), QStringLiteral("AcCode"), key, QString()))
            files += QStringLiteral("《固定資產檔》");
        message = QStringLiteral("因為") + files + QStringLiteral("中已包含相關記錄，所以無法刪除此記錄！");
    } else {
        message = QString::number(error.number) + QChar(13) + error.text;
    }
    platform::MessageService::show(message, 22, s.ProgramTitle);
}

void frmVOZ010D::rereadAfterDelete()
{
    Session& s = session();
    // Written through the control first: the moves below go to the record set
    // directly, and a typed edit would otherwise land on the last row.
    m_data1->refresh();
    dao::Recordset* rs = m_data1->recordset();
    if (!rs || rs->recordCount() == 0) {
        m_recordCount = 0;
        StartNewAccount();
        return;
    }
    rs->moveLast();
    m_recordCount = rs->recordCount();
    m_data1->refresh();
    tabClick(m_frame.tabs->currentIndex());
    s.EditMode = QStringLiteral("Edit");
    ShowEditMode();
}

void frmVOZ010D::cmdDeleteClick()
{
    Session& s = session();
    // The account deleted is the stored one, whatever was typed over its code.
    const dao::Recordset* shown = m_data1->recordset();
    const QString code = shown && shown->hasCurrent() && s.EditMode == QLatin1String("Edit")
                             ? ValueText(shown->value(QStringLiteral("AcCode")))
                             : m_txtFile[0]->text();
    if (s.EditMode == QLatin1String("AddNew")) {
        m_data1->cancelUpdate();
    } else if (s.EditMode == QLatin1String("Edit")) {
        if (platform::MessageService::show(QStringLiteral("確定刪除嗎？"), 4 + 256, s.ProgramTitle) == platform::MsgResult::Yes) {
            dao::DbError e;
            if (!deleteCurrentAccount(code, &e)) {
                deleteGuard(code, e);
                return;
            }
            m_data1->refresh();
            m_codeList->refresh();
            dao::Recordset* rs = m_data1->recordset();
            m_txtFile[0]->loadText(rs && rs->hasCurrent() ? rs->value(QStringLiteral("AcCode")).toString() : QString());
        }
    }
    // "Toolbar": nothing is deleted; the set is only read again.
    rereadAfterDelete();
    focusField(m_firstField);
}

}  // namespace voz
