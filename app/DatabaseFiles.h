#pragma once

#include <QString>

namespace dao {
class Database;
}

namespace voz {

// The compaction copy of a database file: the path without its last four
// characters followed by "_Backup.MDB".
QString compactionCopyPath(const QString& databasePath);

// Whoever compacts a database holds an advisory lock on its compaction copy
// for as long as the copy exists, so that other processes can tell a live
// copy from one left behind by a crash. A copy nobody holds is stale.
class CompactionCopyHold {
public:
    CompactionCopyHold() = default;
    ~CompactionCopyHold();
    CompactionCopyHold(const CompactionCopyHold&) = delete;
    CompactionCopyHold& operator=(const CompactionCopyHold&) = delete;

    // Creates the copy (empty) or takes over a stale one, and holds its lock.
    // False when another process holds it.
    bool acquire(const QString& copyPath, QString* why = nullptr);
    // Deletes the copy and lets the lock go.
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    QString m_path;
};

enum class CopyState {
    Absent,          // no copy
    RemovedStale,    // a copy nobody held was deleted
    InUse,           // another process holds the copy: a compaction is running
    Unusable,        // the path cannot be looked at (a file for a folder, too long, no right)
};
// Deletes the copy only when no process holds it. `why` has the system's reason
// when the path is unusable.
CopyState clearStaleCompactionCopy(const QString& copyPath, QString* why = nullptr);

// Which lock another process holds on a database file of the embedded engine,
// in words for the user; empty when no lock is seen.
QString describeFileLock(const QString& databasePath);

// A check of the database's pages that reads the file once (no index
// comparisons). False with the engine's findings when the file is damaged.
bool quickCheckDatabase(dao::Database& db, QString* findings);

// The file is exactly as this program left it when it last closed it: the
// same file, its size, times and the engine's change counter unchanged, no
// journal beside it. Such a file need not be read through again; anything
// else (another program's write, a copy over it, an interrupted write, a
// failing disk's write) is.
bool unchangedSinceLeft(const QString& databasePath);
// Notes how the files stand now; call once they are closed.
void rememberFilesAsLeft(const QStringList& databasePaths);

}  // namespace voz
