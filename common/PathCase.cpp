/*
 * Resolves a path on a case-sensitive file system by matching each missing component against its
 * directory's entries without regard to case. Backslashes become slashes and the path is cleaned
 * first, and a path that is empty or already exists comes back in that cleaned form. Components
 * are resolved left to right, each on top of the resolved form of the ones before it. The first
 * component with no match ends the search, and the rest is appended as written.
 */
#include "PathCase.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace voz {

QString FindPathNoCase(const QString& path)
{
    // Backslashes are replaced explicitly, because fromNativeSeparators converts them only where
    // they are the native separator.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    if (clean.isEmpty() || QFileInfo::exists(clean))
        return clean;
    const bool absolute = clean.startsWith(QLatin1Char('/'));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    auto join = [](const QString& dir, const QString& name) {
        if (dir.isEmpty())
            return name;
        return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = join(resolved, part);
        // "." and ".." are kept as written; cleanPath leaves them only at the start of a relative
        // path.
        if (part != QLatin1String("..") && part != QLatin1String(".") && !QFileInfo::exists(next)) {
            // An empty resolved prefix means the first component of a relative path, which is
            // looked up in the current directory.
            const QDir dir(resolved.isEmpty() ? QStringLiteral(".") : resolved);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            qsizetype match = -1;
            // When several names differ only in case, the first in entryList's order wins.
            for (qsizetype j = 0; j < entries.size(); ++j)
                if (entries[j].compare(part, Qt::CaseInsensitive) == 0) {
                    match = j;
                    break;
                }
            if (match < 0) {
                // Nothing further can exist: keep the remainder as the caller wrote it.
                QString rest = next;
                for (qsizetype k = i + 1; k < parts.size(); ++k)
                    rest = join(rest, parts[k]);
                return rest;
            }
            next = join(resolved, entries[match]);
        }
        resolved = next;
    }
    // Example: "/Data/reports/X.TXT", where only "/data/Reports/x.txt" exists, comes back as the
    // latter.
    return resolved;
}

}  // namespace voz
