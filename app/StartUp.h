#pragma once

#include <QString>

namespace voz {

// How the start-up may talk to the user: a window asks, a command-line run ends
// with a message where a window would have asked.
enum class Interaction {
    Window,
    Batch,
};

// Why the start-up could not complete: a message for the user and the exit code.
struct StartFailure {
    QString message;
    int exitCode = 0;
    bool failed() const { return exitCode != 0; }
};

// Where the running program lives; tests give their own.
struct ProgramLocation {
    QString folder;
    QString name;       // file name without extension
};
ProgramLocation runningProgram();

// Reads the suite configuration file and the login values into the session record.
bool LoadSuiteSettings(const ProgramLocation& program, StartFailure* failure);

// Fills the session record and opens the umbrella and general-ledger databases.
bool StartUp(const ProgramLocation& program, Interaction interaction, StartFailure* failure);

// The screen's entry: clears the returning-screen code, starts up, loads the number formats.
bool OpenSession(bool workDatabase, const ProgramLocation& program, Interaction interaction, StartFailure* failure);

void LoadCompanyOptions();
void SetBackupFolder();

}  // namespace voz
