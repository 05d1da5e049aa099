#pragma once

#include <QString>

namespace voz {

// The suite's programs name files without regard to case ("Corvane" and
// "CORVANE", "Ais" and "AIS"). Gives the existing path whose components match
// `path` case-insensitively (an exact match preferred), with "\" read as the
// separator; where nothing matches, the rest of the path is kept as written.
QString FindPathNoCase(const QString& path);

}  // namespace voz
