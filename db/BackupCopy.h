#pragma once

#include "dao/Database.h"

#include <QString>

namespace voz::upgrade {

// Backups of one file are numbered GLS$0001.MDB .. GLS$9999.MDB; none is ever replaced.
constexpr int MaxBackupNumber = 9999;

// The first number from `from` on whose name nothing in the folder holds (a file,
// a folder, a link, a pipe; names compared without regard to case); 0 when all are taken.
int firstFreeBackupNumber(const QString& folder, const QString& fileName, int from = 1);
QString backupFileName(const QString& fileName, int number);

// The bytes of a database file the engine holds. Closing any descriptor of a
// file lets go of every lock this process holds on it, the engine's among them,
// so this one is destroyed only after the connection that holds the file.
class FileBytes {
public:
    explicit FileBytes(const QString& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    const QString& path() const { return m_path; }
    int descriptor() const { return m_fd; }
    qint64 size() const;   // -1 when the file could not be opened

private:
    QString m_path;
    int m_fd = -1;
};

// Writes a copy of `file`, open in `db` and held alone, under the first free
// name: its bytes, or a compacted copy when much of it is free room. The copy
// is made under a scratch name, synced, and given its name only when whole,
// never over an existing file. False with the reason when it cannot.
bool writeBackup(dao::Database& db, const FileBytes& file, const QString& folder, QString* backupPath, QString* error);

}  // namespace voz::upgrade
