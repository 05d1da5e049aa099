#pragma once

#include <QString>

#include <memory>

namespace voz {

// An advisory lock on a database file's lock file (the path without its last
// four characters + ".LDB"), which other processes see. Every run holds it
// shared while it uses the company file; the structure upgrade needs it alone.
// The lock goes with the object, or with the process when it ends.
class FileUseLock {
public:
    enum class Mode { Shared, Exclusive };
    ~FileUseLock();
    FileUseLock(const FileUseLock&) = delete;
    FileUseLock& operator=(const FileUseLock&) = delete;

    // Null when another process holds the lock in a conflicting mode (or the
    // lock file cannot be made); never waits.
    static std::unique_ptr<FileUseLock> tryLock(const QString& databasePath, Mode mode, QString* problem = nullptr);
    static QString lockFilePath(const QString& databasePath);

private:
    explicit FileUseLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace voz
