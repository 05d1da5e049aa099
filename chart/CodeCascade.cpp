#include "CodeCascade.h"
#include "dao/KeyChange.h"

#include "app/Connections.h"
#include "common/Session.h"
#include "common/Values.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <optional>

namespace voz {
namespace {

struct Step {
    const char* table;
    const char* field;
};

// Past the voucher lines, fixed assets, notes and goods records, the ledger's
// other references follow too: an asset's depreciation account, the voucher
// templates' lines and the account's bank row would otherwise name a code the
// chart no longer holds.
const Step LedgerSteps[] = {{"GLF030", "AcCode"},  {"GLF050", "AcCode"},     {"GLF060", "AcCode"}, {"GLF080", "AcCode"},
                            {"GLF050", "DeprAcCode"}, {"GLF0301", "AcCode"}, {"GLF06B", "AcCode"}};
const Step InventorySteps[] = {{"ICF110", "AcCodeAR"}, {"ICF110", "AcCodeNR"}, {"ICF120", "AcCodeAP"},
                               {"ICF120", "AcCodeNP"}, {"ICF210", "AcCode"},   {"ICF210", "AcCodeS"},
                               {"ICF230", "AcCodeD"},  {"ICF230", "AcCodeC"}};
// The sales-tax system keeps a copy of the chart.
const Step VatSteps[] = {{"GLF010", "AcCode"}};

template <size_t N>
bool renameIn(dao::Database& db, const Step (&steps)[N], const QString& from, const QString& to, dao::DbError* error)
{
    for (const Step& step : steps)
        if (!UpdateCodeField(db, QLatin1String(step.table), QLatin1String(step.field), to, from, from, QString(),
                             dao::ExecOption::FailOnError, error))
            return false;
    return true;
}

// One database's part of the cascade, held open until every part is written.
struct Part {
    dao::Database* db = nullptr;
    std::optional<dao::Transaction> tx;
    bool committed = false;
};

// A close on another station holds the chart while it rewrites the opening
// voucher: the cascade waits for it before touching any line, never holding
// lines the close waits for while it waits for the chart.
bool waitForClose(dao::Database& gls, dao::DbError* error)
{
    // As long as the embedded engine's busy wait, then: locked, try again.
    return gls.lockTableForTransaction(QStringLiteral("GLF010"), dao::TableLock::Write, dao::LockWaitSeconds, error);
}

// Renames a committed part back, in a transaction of its own.
bool undoPart(Part& part, const QString& newCode, const QString& oldCode, bool ledger, bool inventory)
{
    dao::Database& db = *part.db;
    dao::Transaction tx(db);
    if (!tx.active())
        return false;
    bool ok = true;
    if (ledger) {
        static const Step accountRow[] = {{"GLF010", "AcCode"}};
        ok = waitForClose(db, nullptr) && db.deferForeignKeys() && renameIn(db, LedgerSteps, newCode, oldCode, nullptr)
             && renameIn(db, accountRow, newCode, oldCode, nullptr);
    } else if (inventory) {
        ok = renameIn(db, InventorySteps, newCode, oldCode, nullptr);
    } else {
        ok = renameIn(db, VatSteps, newCode, oldCode, nullptr);
    }
    return ok && tx.commit();
}

}  // namespace

bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::DbError* error)
{
    return UpdateCodeField(db, table, field, newValue, low, high, extra, dao::ExecOption::Quiet, error);
}

bool UpdateCodeField(dao::Database& db, const QString& table, const QString& field, const QString& newValue,
                     const QString& low, const QString& high, const QString& extra, dao::ExecOption option,
                     dao::DbError* error)
{
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + table + QLatin1Char('.') + field;
    if (field == QLatin1String("VouDate") || field == QLatin1String("BillDate"))
        sql += QStringLiteral(" = #") + newValue + QStringLiteral("# ");
    else
        sql += QStringLiteral(" = ") + dao::quoted(newValue) + QLatin1Char(' ');
    if (extra.left(5) != QLatin1String("WHERE"))
        sql += QStringLiteral("WHERE ") + table + QLatin1Char('.') + field + QStringLiteral(" >= ") + dao::quoted(low)
               + QStringLiteral(" AND ") + table + QLatin1Char('.') + field + QStringLiteral(" <= ") + dao::quoted(high)
               + QLatin1Char(' ');
    sql += extra + QLatin1Char(';');
    return db.execute(sql, option, error);
}

bool CascadeAccountCode(const QString& newCode, const QString& oldCode,
                        const std::function<bool(dao::DbError*)>& writeAccountRow, dao::DbError* error,
                        const CascadeHooks& hooks)
{
    if (newCode == oldCode || !HasValue(oldCode))
        return true;
    Session& s = session();
    if (hooks.showWait)
        hooks.showWait(QStringLiteral("其他系統相關資料更新中，請稍候．．．．．"));
    struct CloseWait {
        const CascadeHooks& hooks;
        ~CloseWait()
        {
            if (hooks.closeWait)
                hooks.closeWait();
        }
    } closeWait{hooks};

    if (!s.IcsDatabase && s.Engine == QLatin1String("Access"))
        OpenSubsystemDatabase(QStringLiteral("ICS"), s.UnifyNo, s.Account);
    OpenVatDatabaseIfPresent();

    // Ledger, inventory, sales tax: the order of the work and of the commits.
    Part parts[3];
    parts[0].db = s.GlsDatabase;
    parts[1].db = s.IcsDatabase;
    parts[2].db = s.VatDatabase;
    for (Part& p : parts) {
        if (!p.db)
            continue;
        p.tx.emplace(*p.db, error);
        if (!p.tx->active())
            return false;
    }
    dao::Database& gls = *parts[0].db;
    if (!waitForClose(gls, error))
        return false;
    // The lines take the new code before the account row does.
    if (!gls.deferForeignKeys(error) || !renameIn(gls, LedgerSteps, oldCode, newCode, error))
        return false;
    if (writeAccountRow) {
        // The one write that may move the account row to its new code.
        const dao::KeyChangePermit permit(QStringLiteral("GLF010"), oldCode, newCode);
        if (!writeAccountRow(error))
            return false;
    }
    if (parts[1].db && !renameIn(*parts[1].db, InventorySteps, oldCode, newCode, error))
        return false;
    if (parts[2].db && !renameIn(*parts[2].db, VatSteps, oldCode, newCode, error))
        return false;

    for (int i = 0; i < 3; ++i) {
        Part& p = parts[i];
        if (!p.db)
            continue;
        if (p.tx->commit(error)) {
            p.committed = true;
            continue;
        }
        // The parts after this one roll back as they go; the ones before it
        // take the old code again.
        QStringList stuck;
        static const char* const names[] = {"總帳", "存貨", "營業稅"};
        for (int j = 0; j < i; ++j)
            if (parts[j].committed && !undoPart(parts[j], newCode, oldCode, j == 0, j == 1))
                stuck << QString::fromUtf8(names[j]);
        if (error && !stuck.isEmpty())
            error->text += QStringLiteral("\n科目代號 %1 在%2系統已改為 %3，其他系統仍為 %1；請再將科目代號改一次。")
                               .arg(oldCode, stuck.join(QStringLiteral("、")), newCode);
        return false;
    }
    return true;
}

QString RenamedAccountCode(dao::Database& gls, const QString& oldCode, const QVariantMap& stored)
{
    QVariantList params;
    QString sql = QStringLiteral("SELECT ") + gls.identifier(QStringLiteral("AcCode")) + QStringLiteral(" FROM ")
                  + gls.identifier(QStringLiteral("GLF010")) + QStringLiteral(" WHERE ")
                  + gls.identifier(QStringLiteral("AcCode")) + QStringLiteral(" <> ?");
    params << oldCode;
    int compared = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.key().compare(QLatin1String("AcCode"), Qt::CaseInsensitive) == 0)
            continue;
        sql += QStringLiteral(" AND ") + gls.nullSafeEquals(gls.identifier(it.key()), it.value(), &params);
        ++compared;
    }
    dao::ResultTable result;
    if (compared == 0 || !gls.queryNative(sql, params, &result, nullptr) || result.rows.size() != 1)
        return QString();
    return ValueText(result.rows.front().value(0));
}

bool FindRenamedAccount(dao::Database& gls, const QVariantMap& stored, QString* oldCode, QString* newCode)
{
    QString from;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key().compare(QLatin1String("AcCode"), Qt::CaseInsensitive) == 0)
            from = ValueText(it.value());
    if (from.isEmpty())
        return false;
    const QString to = RenamedAccountCode(gls, from, stored);
    if (to.isEmpty())
        return false;
    if (oldCode)
        *oldCode = from;
    if (newCode)
        *newCode = to;
    return true;
}

QString CodeChangeQuestion(const QString& oldCode, const QString& newCode)
{
    return QStringLiteral("是否確定要將會計科目：") + oldCode + QStringLiteral(" 改為 ") + newCode + QStringLiteral("？");
}

QString RenamedAccountMessage(const QString& oldCode, const QString& newCode)
{
    return QStringLiteral("這個科目的代號已被其他工作站由 %1 改為 %2，這次的修改沒有儲存；"
                          "畫面已改為顯示科目 %2 目前的內容。")
        .arg(oldCode, newCode);
}

}  // namespace voz
