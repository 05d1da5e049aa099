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
};

// The lines of the file, decoded as UTF-8 when it is UTF-8, else as code page 950
// (a file whose only non-ASCII bytes also read as two-byte UTF-8 is the code page).
bool readConfigLines(const QString& path, QStringList* lines, QString* error);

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
