#pragma once

#include "UpgradeSteps.h"

#include <QString>

namespace voz {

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

// The wait message and a give-up button in a window program; a run without a
// window (a command, even one with a GUI application for its PDF) waits at most
// `batchWaitMs` for the file.
UpgradeHooks interactiveUpgradeHooks(bool window, int batchWaitMs = 30000);

}  // namespace voz
