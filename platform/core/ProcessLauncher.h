#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Starts another program of the suite with an argument list, never through a
// shell, and does not wait for it.
class ProcessLauncher {
public:
    // False with the reason (for the user) when the file is missing, is not
    // an executable file, or cannot be started.
    static bool start(const QString& program, const QStringList& arguments, QString* why = nullptr,
                      qint64* pid = nullptr, const QString& workingDirectory = {});
};

}  // namespace platform
