#pragma once

#include <QString>

#include <memory>

namespace voz {

// Creates this run's private work database in the Temp folder beside the
// program folder (GLSW001.MDB, GLSW002.MDB, ...) with a link to every ordinary
// table of the company's general-ledger database, and leaves its path in
// WorkPath. False with the reason when it cannot.
bool CreateWorkDatabase(QString* error = nullptr);

// A work file this run has claimed, and the advisory lock that tells other runs
// so: the file is theirs to reuse only once the lock is gone.
struct WorkFile {
    QString path;                 // empty when nothing could be claimed
    std::shared_ptr<void> hold;
};

// Claims the first free name GLSW000.MDB .. GLSW999.MDB in `folder` (numbers
// 1, 2, ... 999, then 000) by creating the file exclusively; a name another run
// took meanwhile is passed over. With all thousand names taken the oldest file
// that no run holds is emptied and reused. Empty path with the reason when
// nothing can be claimed.
WorkFile claimWorkFile(const QString& folder, QString* error = nullptr);

}  // namespace voz
