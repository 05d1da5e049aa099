#include "HelpNote.h"

#include "HelpWindow.h"
#include "PathCase.h"
#include "Session.h"
#include "Values.h"
#include "core/MessageService.h"
#include "core/ProcessLauncher.h"
#include "core/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace voz {

QString HelpNoteProgram()
{
    return FindPathNoCase(QDir::cleanPath(session().ProgramFolder + QStringLiteral("/../Ais/VIZedo.EXE")));
}

bool ShowHelpNote(QString& formId, QString& objectName, QString& projectId, QString& projectName,
                  QString& systemCode, QWidget* screen)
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
    store.set(app, systemCode, QStringLiteral("FormID"), formId);
    store.set(app, systemCode, QStringLiteral("ObjectName"), objectName);

    const QString program = HelpNoteProgram();
    if (QFileInfo::exists(program)) {
        QString why;
        if (platform::ProcessLauncher::start(program, {systemCode}, &why))
            return true;
        platform::MessageService::show(QStringLiteral("無法開啟操作說明：") + why, 48, s.ProgramTitle);
    }
    // Without the note program (it is not made for this system) the user still gets help.
    HelpWindow::open(screen ? screen : QApplication::activeWindow(), formId, objectName);
    return false;
}

}  // namespace voz
