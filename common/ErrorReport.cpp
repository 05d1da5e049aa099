/*
 * Builds the suite's standard error message. ErrorHandlingText looks up the handling text for an
 * error number in the error table under the session's database path. It falls back to the standard
 * text when the file, the database or the number's row is missing. ReportError uses that text to
 * skip numbers marked EXIT, and otherwise shows the six-line message.
 */
#include "ErrorReport.h"

#include "PathCase.h"
#include "Session.h"
#include "Values.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QFileInfo>

namespace voz {
namespace {

const QString kStandardHandling = QStringLiteral("請將錯誤代號及錯誤內容告知澄峰資訊");
const QString kExit = QStringLiteral("EXIT");

}  // namespace

QString ErrorHandlingText(int number)
{
    // Without the error table every error gets the standard text.
    const QString path = FindPathNoCase(session().DatabasePath + QStringLiteral("/Corvane/ErrorMsg.MDB"));
    if (!QFileInfo(path).isFile())
        return kStandardHandling;
    auto db = dao::Database::openFile(path, nullptr);
    if (!db)
        return kStandardHandling;
    const QString sql = QStringLiteral("SELECT ErrorMsg.Processor, ErrorMsg.SystemProcessor From ErrorMsg "
                                       "WHERE ErrorMsg.WrongID=")
                        + dao::quoted(QString::number(number)) + QLatin1Char(';');
    auto rs = db->openRecordset(sql, dao::RecordsetType::Snapshot);
    if (!rs || (rs->bof() && rs->eof()))
        return kStandardHandling;
    // SystemProcessor is read first, and only an exact, case-sensitive "EXIT" there is returned.
    // Any other value gives the Processor text instead, which may be empty.
    QString handling = ValueText(rs->value(QStringLiteral("SystemProcessor")));
    if (handling != kExit)
        handling = ValueText(rs->value(QStringLiteral("Processor")));
    return handling;
}

bool ReportError(QString& place, const QString& procedure, int number, const QString& description)
{
    // The caption goes on before the lookup, so the caller's place is changed even when nothing is
    // shown.
    place = QStringLiteral("畫面代號：") + place;
    const QString handling = ErrorHandlingText(number);
    if (handling == kExit)
        return false;
    const QString title = session().ProgramTitle;
    const QStringList lines{
        QStringLiteral("專案名稱：") + title,
        place,
        QStringLiteral("事件名稱：") + procedure,
        QStringLiteral("錯誤代號：") + QString::number(number),
        QStringLiteral("錯誤內容：") + description,
        QStringLiteral("處理方式：") + handling,
    };
    platform::MessageService::show(lines.join(QLatin1Char('\r')), 48, title);
    return true;
}

}  // namespace voz
