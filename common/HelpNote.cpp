/*
 * Launches the help-note program, which lies beside the program folder. Before launching, it
 * writes the note's subject to the settings section named by the system code.
 */
#include "HelpNote.h"

#include "PathCase.h"
#include "Session.h"
#include "Values.h"
#include "core/MessageService.h"
#include "core/ProcessLauncher.h"
#include "core/SettingsStore.h"

#include <QDir>

namespace voz {

QString HelpNoteProgram()
{
    return FindPathNoCase(QDir::cleanPath(session().ProgramFolder + QStringLiteral("/../Ais/VIZedo.EXE")));
}

bool ShowHelpNote(QString& formId, QString& objectName, QString& projectId, QString& projectName,
                  QString& systemCode)
{
    const Session& s = session();
    // The given texts go on clean: they name the settings section and the note's subject.
    projectId = NormalizedValue(projectId);
    if (!HasValue(projectId))
        projectId = s.ProgramName;
    projectName = NormalizedValue(projectName);
    if (!HasValue(projectName))
        projectName = s.ProgramTitle;
    systemCode = NormalizedValue(systemCode);
    if (!HasValue(systemCode))
        systemCode = QStringLiteral("GLS");

    platform::SettingsStore store;
    const QString app = QStringLiteral("RoZor");
    store.set(app, systemCode, QStringLiteral("ProjectID"), projectId);
    store.set(app, systemCode, QStringLiteral("ProjectName"), projectName);
    // The form and object names are stored exactly as given, without normalizing.
    store.set(app, systemCode, QStringLiteral("FormID"), formId);
    store.set(app, systemCode, QStringLiteral("ObjectName"), objectName);

    QString why;
    // Only the system code goes on the command line. On failure the launcher's reason is shown and
    // false returned.
    if (platform::ProcessLauncher::start(HelpNoteProgram(), {systemCode}, &why))
        return true;
    platform::MessageService::show(QStringLiteral("無法開啟操作說明：") + why, 48, s.ProgramTitle);
    return false;
}

}  // namespace voz
