#pragma once

#include <QString>

namespace voz {

// The standard error message: project, screen, event, error number and text,
// and the handling text kept for the number in the suite's error table
// (ErrorMsg.MDB in the template folder). Numbers marked "EXIT" there are not
// shown. `place` comes back with the screen-code caption in front of it, as
// callers have always seen it. True when a message was shown.
bool ReportError(QString& place, const QString& procedure, int number, const QString& description);

// The handling text for an error number, as the message shows it ("EXIT"
// for one that is not shown).
QString ErrorHandlingText(int number);

}  // namespace voz
