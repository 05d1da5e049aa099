#pragma once

#include <QString>
#include <QStringList>

namespace voz {

// The suite configuration file, read as its readers always have: a section
// found by containment of "[name]", keys found by containment in the upper-case
// line, values after the first "=".
struct SuiteConfig {
    QString Engine = QStringLiteral("Access");
    QString ServerName;
    QString DatabasePath;
    bool sectionFound = false;
    bool databasePathSet = false;   // the section holds a DATABASEPATH line
};

// The lines of the file, decoded as UTF-8 when it is UTF-8, else as code page 950.
// A file that reads validly both ways is read the way whose DATABASEPATH exists on
// disk (relative paths taken from `suiteRoot`), and as UTF-8 when neither or both do.
bool readConfigLines(const QString& path, QStringList* lines, QString* error, const QString& suiteRoot = {});

// DATABASEPATH as a folder: "\" read as the separator, a relative path taken from
// the suite's root folder, never from the current folder.
QString absoluteDatabasePath(const QString& value, const QString& suiteRoot);

// The suite's root folder (the one that holds AIS) for a configuration file.
QString suiteRootOf(const QString& configPath);

// "GLS" -> "[GLS]", "GLS]" -> "[GLS]", "[GLS]" unchanged.
QString bracketedSection(const QString& command);

// The first "SERVERNAME=" line anywhere in the file, normalised; empty when none.
QString ReadServerName(const QStringList& lines);

// Applies the keys of the selected section onto `config` (defaults stand for what is absent).
void readSection(const QStringList& lines, const QString& command, SuiteConfig* config);

// Where the configuration file sits for a program folder.
QString configFilePath(const QString& programFolder);

// The default database folder derived from the program folder.
QString defaultDatabasePath(const QString& programFolder);

}  // namespace voz
