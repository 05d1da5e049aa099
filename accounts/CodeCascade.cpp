/*
 * Rewrites an account code wherever other tables refer to it. UpdateCodeField builds one UPDATE
 * statement as text and runs it on a given database. CascadeAccountCode calls it for fixed lists
 * of table and field pairs. It works first on the general-ledger database, inside one transaction
 * that also holds the caller's write of the account row. After that commit it works on the
 * inventory and sales-tax databases, if the session holds them.
 */
#include "CodeCascade.h"

#include "app/Connections.h"
#include "common/Session.h"
#include "common/Values.h"
#include "common/frmGLSMsg.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

namespace voz {

bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::DbError* error)
{
    // The field is written qualified with its table: table GLF030 and field AcCode give "UPDATE
    // GLF030 SET GLF030.AcCode".
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + table + QLatin1Char('.') + field;
    // These two date fields take the value between # signs as a date literal; every other field
    // gets the quoted text.
    if (field == QLatin1String("VouDate") || field == QLatin1String("BillDate"))
        sql += QStringLiteral(" = #") + newValue + QStringLiteral("# ");
    else
        sql += QStringLiteral(" = ") + dao::quoted(newValue) + QLatin1Char(' ');
    // A range condition on the same field is added only when extra does not begin with exactly
    // "WHERE", with case counting. A whole WHERE clause in extra replaces the range. With low and
    // high both 1101, the range picks the rows whose field equals 1101.
    if (extra.left(5) != QLatin1String("WHERE"))
        sql += QStringLiteral("WHERE ") + table + QLatin1Char('.') + field + QStringLiteral(" >= ") + dao::quoted(low)
               + QStringLiteral(" AND ") + table + QLatin1Char('.') + field + QStringLiteral(" <= ") + dao::quoted(high)
               + QLatin1Char(' ');
    // Extra is appended either way, so after the range it must continue the clause, for example
    // with AND. When empty it just ends the statement.
    sql += extra + QLatin1Char(';');
    return db.execute(sql, dao::ExecOption::Quiet, error);
}

bool CascadeAccountCode(const QString& newCode, const QString& oldCode,
                        const std::function<bool(dao::DbError*)>& writeAccountRow, dao::DbError* error)
{
    QString old = oldCode;
    // An unchanged code, or an old code that HasValue rejects, leaves nothing to cascade and
    // counts as success.
    if (newCode == oldCode || !HasValue(old))
        return true;
    Session& s = session();
    WaitMessage wait(QStringLiteral("其他系統相關資料更新中，請稍候．．．．．"));

    dao::Database& gls = *s.GlsDatabase;
    {
        // The transaction spans the ledger updates and the account-row write; any return before
        // tx.commit skips the commit.
        dao::Transaction tx(gls, error);
        if (!tx.active())
            return false;
        // The lines take the new code before the account row does.
        if (!gls.deferForeignKeys(error))
            return false;
        // Low and high are both oldCode, so each step changes only the rows holding exactly the
        // old code.
        static const char* const ledger[][2] = {
            {"GLF030", "AcCode"}, {"GLF050", "AcCode"}, {"GLF060", "AcCode"}, {"GLF080", "AcCode"}};
        for (const auto& step : ledger)
            if (!UpdateCodeField(gls, QLatin1String(step[0]), QLatin1String(step[1]), newCode, oldCode, oldCode, QString(), error))
                return false;
        // An empty writeAccountRow moves only the referring rows; when one is given, its failure
        // returns before the commit.
        if (writeAccountRow && !writeAccountRow(error))
            return false;
        if (!tx.commit(error))
            return false;
    }

    // With the Access engine the inventory database is opened here if the session lacks it; with
    // another engine only an already open one is updated.
    if (!s.IcsDatabase && s.Engine == QLatin1String("Access"))
        OpenSubsystemDatabase(QStringLiteral("ICS"), s.UnifyNo, s.Account);
    if (dao::Database* ics = s.IcsDatabase) {
        static const char* const inventory[][2] = {{"ICF110", "AcCodeAR"}, {"ICF110", "AcCodeNR"}, {"ICF120", "AcCodeAP"},
                                                   {"ICF120", "AcCodeNP"}, {"ICF210", "AcCode"},   {"ICF210", "AcCodeS"},
                                                   {"ICF230", "AcCodeD"},  {"ICF230", "AcCodeC"}};
        // Results are not checked, so an inventory failure leaves the return value true; the
        // result reflects the ledger part alone.
        for (const auto& step : inventory)
            UpdateCodeField(*ics, QLatin1String(step[0]), QLatin1String(step[1]), newCode, oldCode, oldCode, QString());
    }
    // The sales-tax system's copy of the chart follows too, when the company has one.
    OpenVatDatabaseIfPresent();
    // As with inventory, this result is not checked.
    if (dao::Database* vat = s.VatDatabase)
        UpdateCodeField(*vat, QStringLiteral("GLF010"), QStringLiteral("AcCode"), newCode, oldCode, oldCode, QString());
    return true;
}

}  // namespace voz
