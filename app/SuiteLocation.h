#pragma once

#include "StartFailure.h"
#include "StartUp.h"

#include <QString>

namespace voz {

// What decides where a run's suite is (AIS/KvSys.INF, KvDbs, Temp, and GLS with
// the menu database and the report files).
struct SuiteRequest {
    QString commandLine;      // --suite DIR
    QString programFolder;    // the folder of the running program
    QString programName;      // its file name without extension
    QString environment;      // VOZ010_SUITE
    QString userDataFolder;   // $XDG_DATA_HOME, by default ~/.local/share
    QString packageData;      // the installed, read-only copy of a new suite
};

// This run's request: the process environment and where the program lies.
SuiteRequest suiteRequestOfThisRun(const QString& commandLine);

// Chooses the suite, strongest first: the folder named on the command line; the
// suite the program sits in (an AIS folder beside or above it, as the suite
// installs its programs); the folder named by VOZ010_SUITE; the user's own,
// RoZor in the user's data folder. A suite the program sits in is taken as it
// stands; any other gets what it lacks of a new suite from the package's copy,
// never replacing a file it has. Gives the program location the start-up reads
// the suite from (its GLS folder).
bool PrepareSuite(const SuiteRequest& request, ProgramLocation* program, StartFailure* failure);

}  // namespace voz
