#pragma once

#include <QString>

namespace voz {

// Starts the suite's note program on the screen and control the user is on:
// the four values go to the settings store (application "RoZor", section =
// system code) and the program gets the system code as its argument. Blank
// texts are filled in: the project id with the program's name, the project
// name with its title, the system code with "GLS". When the note program is
// missing the user is told so and the program goes on (false).
bool ShowHelpNote(QString& formId, QString& objectName, QString& projectId, QString& projectName,
                  QString& systemCode);

// Where the note program is expected: beside the program's folder, in "Ais".
QString HelpNoteProgram();

}  // namespace voz
