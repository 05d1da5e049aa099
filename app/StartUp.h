#pragma once

#include "StartFailure.h"

#include <QString>

namespace voz {

// Where the running program lives; tests give their own.
struct ProgramLocation {
    QString folder;
    QString name;       // file name without extension
};
// The folder is the program's own, or the GLS folder of the suite chosen for this run.
ProgramLocation runningProgram();
void setRunningProgram(const ProgramLocation& program);

// Reads the suite configuration file and the login values into the session record;
// says once a run when the settings store is readable by other users.
bool LoadSuiteSettings(const ProgramLocation& program, StartFailure* failure,
                       Interaction interaction = Interaction::Batch);

// Fills the session record and opens the umbrella and general-ledger databases.
bool StartUp(const ProgramLocation& program, Interaction interaction, StartFailure* failure);

// The screen's entry: clears the returning-screen code, starts up, loads the number formats.
bool OpenSession(bool workDatabase, const ProgramLocation& program, Interaction interaction, StartFailure* failure);

void LoadCompanyOptions();
void SetBackupFolder();

}  // namespace voz
