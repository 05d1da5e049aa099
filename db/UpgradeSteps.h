#pragma once

#include <QString>

#include <functional>

namespace voz {

// The stages of a structure upgrade, in the order they run.
enum class UpgradeStep {
    Decide,
    Wait,
    Backup,
    RemoveRelations,
    RemoveTables,
    RemoveIndexes,
    RenameFields,
    ConvertFields,
    DropFields,
    ReplaceRows,
    CopyTable,
    CreateIndexes,
    CreateRelations,
    Commit,
};
QString stepName(UpgradeStep step);

// How the upgrade talks to the user, and where tests step in.
struct UpgradeHooks {
    std::function<void(const QString&)> showWait;   // the wait message
    std::function<void()> closeWait;
    // Asked between tries while another program holds the file; false gives up.
    std::function<bool()> keepWaiting;
    // Before each step on each table; false makes the step fail (tests).
    std::function<bool(UpgradeStep, const QString& table)> beforeStep;
    int pollMs = 200;
};

struct UpgradeOutcome {
    bool upgraded = false;
    bool failed = false;
    UpgradeStep step = UpgradeStep::Decide;
    QString table;
    QString database;     // the company's file
    QString error;        // the engine's or the check's own text
    QString backupPath;
    QString message() const;   // for the user: step, table, error, backup
};

}  // namespace voz
