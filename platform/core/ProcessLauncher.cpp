/*
 * Checks that the path names an existing executable file, then starts it detached by its absolute
 * path, giving a user-facing reason in `why` on each failure.
 */
#include "ProcessLauncher.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

bool ProcessLauncher::start(const QString& program, const QStringList& arguments, QString* why, qint64* pid,
                            const QString& workingDirectory)
{
    // Sets `why` only when the caller passed one, so callers may pass null and test the result
    // alone.
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QFileInfo file(program);
    if (!file.exists())
        return fail(QStringLiteral("找不到程式 %1").arg(program));
    if (!file.isFile() || !file.isExecutable())
        return fail(QStringLiteral("%1 不是可執行的程式").arg(program));
    // An absolute path keeps the program from being looked up in PATH.
    if (!QProcess::startDetached(file.absoluteFilePath(), arguments, workingDirectory, pid))
        return fail(QStringLiteral("無法啟動程式 %1").arg(program));
    return true;
}

}  // namespace platform
