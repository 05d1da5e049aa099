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
    QString error;        // the engine's or the check's own text
    QString backupPath;
    QString message() const;   // for the user: step, table, error, backup
};

// Whether the company database is older than its template. False with the
// reason in `error` when either cannot be read.
bool upgradeNeeded(const QString& companyPath, const QString& templatePath, bool* needed, QString* error);

// Brings a company database file to its template's structure: backup first,
// then every change in one transaction, so that a failure leaves the file as
// it was. Waits (through the hooks) while another program uses the file.
UpgradeOutcome upgradeDatabaseFile(const QString& companyPath, const QString& templatePath, const QString& backupFolder,
                                   const UpgradeHooks& hooks = {});

// The start-up's entry: the company's `fileName` against the template of the
// same name, backups in the company's backup folder. Both databases closed.
UpgradeOutcome UpgradeDatabase(const QString& fileName, const UpgradeHooks& hooks);

// The wait message and a give-up button on screen; without a screen a bounded wait.
UpgradeHooks interactiveUpgradeHooks();

}  // namespace voz
