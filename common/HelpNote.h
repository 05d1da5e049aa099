#pragma once

#include <QString>

class QWidget;

namespace voz {

// Starts the suite's note program on the screen and control the user is on:
// the four values go to the settings store (application "RoZor", section =
// system code) and the program gets the system code as its argument. Blank
// texts are filled in: the project id with the program's name, the project
// name with its title, the system code with "GLS". Where the note program is
// not installed, or does not start (the user is told why), the program's own
// help window shows the page of `screen` (by default the active window) at
// the field `objectName`, else at the topic `formId`; then false.
bool ShowHelpNote(QString& formId, QString& objectName, QString& projectId, QString& projectName,
                  QString& systemCode, QWidget* screen = nullptr);

// Where the note program is expected: beside the program's folder, in "Ais".
QString HelpNoteProgram();

}  // namespace voz
