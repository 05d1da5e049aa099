/*
 * Helpers used by the account screens for window titles, closing other screens and databases,
 * reloading the classification table and showing the wait message during a code cascade.
 * ScreenWindowTitle supplies the title that CloseScreenWindow searches for.
 * RefreshClassificationCodes works on the session's ledger database and reports a failure to the
 * caller as number and text in one string.
 */
#include "ScreenWindows.h"

#include "app/Connections.h"

#include "common/FormTitle.h"
#include "common/Session.h"
#include "common/PathCase.h"
#include "common/WaitMessage.h"
#include "core/WindowFinder.h"
#include "dao/Database.h"
#include "dao/SqlText.h"
#include "forms/DataControl.h"

#include <QWidget>

#include <memory>

namespace voz {

QString ScreenWindowTitle(const QString& screenCode)
{
    const Session& s = session();
    const QString suffix = CompanyTag();
    // Most titles are a fixed name plus CompanyTag(). GLSPAR has no suffix, and ICM240 builds its
    // own suffix from company name, unify number and account.
    if (screenCode == QLatin1String("VOZ010"))
        return QStringLiteral("會計科目檔") + suffix;
    if (screenCode == QLatin1String("GLM023"))
        return QStringLiteral("傳票檔") + suffix;
    if (screenCode == QLatin1String("GLM050"))
        return QStringLiteral("固定資產檔") + suffix;
    if (screenCode == QLatin1String("GLM060"))
        return QStringLiteral("票據檔") + suffix;
    if (screenCode == QLatin1String("GLSPAR"))
        return QStringLiteral("系統參數檔");
    if (screenCode == QLatin1String("ICM240"))
        return QStringLiteral("單據主檔") + QStringLiteral(" (") + s.CompanyName + QStringLiteral(")(") + s.UnifyNo
               + QLatin1Char('.') + s.Account + QLatin1Char(')');
    return QString();
}

bool CloseScreenWindow(const QString& screenCode)
{
    const QString title = ScreenWindowTitle(screenCode);
    // An unknown code has no title to search for, so it counts as closed.
    if (title.isEmpty())
        return true;
    // A window that asks a question before closing would keep an unbounded loop
    // waiting; the finder gives up after its attempts.
    platform::WindowFinder finder;
    return finder.closeAll(title);
}

void CloseDataControls(QWidget* form)
{
    for (forms::DataControl* dc : form->findChildren<forms::DataControl*>())
        dc->close();
}

void CloseAllDatabases(bool inOrder)
{
    if (inOrder)
        CloseSessionDatabases();
    else
        resetSession();
}

bool RefreshClassificationCodes(QString* error)
{
    Session& s = session();
    dao::Database& gls = *s.GlsDatabase;
    const QString templateFile = TemplateDatabasePath(QStringLiteral("GLS.MDB"));
    dao::DbError e;
    // Formats the error as its number, a carriage return and its text; error is written through,
    // so it must not be null.
    auto fail = [&] {
        *error = QString::number(e.number) + QChar(13) + e.text;
        return false;
    };
    // On a server the template's rows are copied across from the template file:
    // the dialect rewrite for servers would drop the file and copy nothing back.
    dao::Transaction tx(gls, &e);
    if (!tx.active())
        return fail();
    // Emptying the table first means it ends up holding only the template's rows, with no
    // duplicates of rows both had.
    if (!gls.execute(QStringLiteral("DELETE FROM GLF610;"), dao::ExecOption::FailOnError, &e))
        return fail();
    // The IN clause reads GLF610 from the template file named by its quoted path.
    if (!gls.execute(QStringLiteral("INSERT INTO GLF610 SELECT GLF610.* FROM GLF610 IN ") + dao::quoted(templateFile)
                         + QLatin1Char(';'),
                     dao::ExecOption::FailOnError, &e))
        return fail();
    if (!tx.commit(&e))
        return fail();
    return true;
}

CascadeHooks WaitMessageCascadeHooks()
{
    // Both hooks share one holder through the shared pointer, so the message made by showWait
    // lives on in every copy of the hooks until closeWait resets it. A second showWait replaces
    // the first message.
    auto wait = std::make_shared<std::unique_ptr<WaitMessage>>();
    CascadeHooks hooks;
    hooks.showWait = [wait](const QString& text) { *wait = std::make_unique<WaitMessage>(text); };
    hooks.closeWait = [wait] { wait->reset(); };
    return hooks;
}

}  // namespace voz
