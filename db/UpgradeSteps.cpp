/*
 * Turns an upgrade's result into text for the user. stepName gives each UpgradeStep its label, and
 * UpgradeOutcome::message joins the outcome's fields into lines. Whether a backup path was
 * recorded chooses between the "failed" and the "not converted" headline.
 */
#include "UpgradeSteps.h"

namespace voz {

QString stepName(UpgradeStep step)
{
    switch (step) {
    case UpgradeStep::Decide: return QStringLiteral("比對資料結構版本");
    case UpgradeStep::Wait: return QStringLiteral("等待獨占使用資料庫");
    case UpgradeStep::Backup: return QStringLiteral("備份資料庫");
    case UpgradeStep::RemoveRelations: return QStringLiteral("刪除關聯");
    case UpgradeStep::RemoveTables: return QStringLiteral("刪除範本沒有的資料表");
    case UpgradeStep::RemoveIndexes: return QStringLiteral("刪除索引");
    case UpgradeStep::RenameFields: return QStringLiteral("更改保留字欄位名稱");
    case UpgradeStep::ConvertFields: return QStringLiteral("轉換及新增欄位");
    case UpgradeStep::DropFields: return QStringLiteral("刪除多餘欄位");
    case UpgradeStep::ReplaceRows: return QStringLiteral("更新資料列");
    case UpgradeStep::CopyTable: return QStringLiteral("複製新資料表");
    case UpgradeStep::CreateIndexes: return QStringLiteral("建立索引");
    case UpgradeStep::CreateRelations: return QStringLiteral("建立關聯");
    case UpgradeStep::Commit: return QStringLiteral("完成轉換");
    }
    // Reached only for a value outside the listed enumerators, since every case returns; the label
    // is then empty.
    return {};
}

QString UpgradeOutcome::message() const
{
    // Before the backup nothing was attempted yet: the conversion did not start rather than fail.
    const bool started = !backupPath.isEmpty();
    // The lines come in a fixed order: headline, database if known, step, table if any, error,
    // then backup if any. For example, an outcome at step Wait with no backupPath gets the "not
    // converted" headline and no backup line.
    QString m = (started ? QStringLiteral("資料結構轉換失敗，資料庫維持原狀。") : QStringLiteral("資料結構未轉換，資料庫維持原狀。"))
                + (database.isEmpty() ? QString() : QStringLiteral("\n資料庫：%1").arg(database))
                + QStringLiteral("\n步驟：%1").arg(stepName(step));
    if (!table.isEmpty())
        m += QStringLiteral("\n資料表：%1").arg(table);
    m += QStringLiteral("\n錯誤：%1").arg(error);
    if (!backupPath.isEmpty())
        m += QStringLiteral("\n備份：%1").arg(backupPath);
    return m;
}

}  // namespace voz
