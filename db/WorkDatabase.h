#pragma once

#include <QString>

namespace voz {

// Creates this run's private work database in the Temp folder beside the
// program folder (GLSW001.MDB, GLSW002.MDB, ...) with a link to every ordinary
// table of the company's general-ledger database, and leaves its path in
// WorkPath. False with the reason when it cannot.
bool CreateWorkDatabase(QString* error = nullptr);

// Claims the first free name GLSW000.MDB .. GLSW999.MDB in `folder` (numbers
// 1, 2, ... 999, then 000) by creating the file exclusively; a name another run
// took meanwhile is passed over. With all thousand names taken the oldest file
// is reused. Empty with the reason when nothing can be claimed.
QString claimWorkFile(const QString& folder, QString* error = nullptr);

}  // namespace voz
