#include "frmVOZ010X.h"

#include "chart/ChartRules.h"
#include "common/FormTitle.h"
#include "common/PickerLists.h"
#include "common/Session.h"
#include "common/TranslateSql.h"
#include "core/MessageService.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QLineEdit>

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

frmVOZ010X::frmVOZ010X(QWidget* parent)
    : RangeDialog(QStringLiteral("frmVOZ010X"), voz::ScreenTitle(QStringLiteral("刪除範圍")), QStringLiteral("VOZ010X"),
                  parent)
{
    forms::DataControl* codes = addAccountRows();
    addButtons();

    voz::SetDBData(codes);
    voz::SetDBList(codes, QStringLiteral("GLF010"), QString());
    reloadPickers();
}

frmVOZ010X::~frmVOZ010X() = default;

void frmVOZ010X::cmdOKClick()
{
    voz::Session& s = voz::session();
    dao::DbError e;
    if (s.GlsDatabase
        && !DeleteAccountRange(*s.GlsDatabase, txtList(0)->text(), txtList(1)->text(), txtList(2)->text(), &e)) {
        platform::MessageService::show(QStringLiteral("%1\n%2").arg(e.number).arg(e.text), 16, s.ProgramTitle, this);
    }
    accept();
}

void ShowRangeDelete(QWidget* grid)
{
    frmVOZ010X dialog(grid);
    dialog.exec();
}

}  // namespace dialogs
