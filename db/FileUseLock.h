#pragma once

#include <QString>

#include <memory>

namespace voz {

// An advisory lock on the folder that holds a database file, which other
// processes see. Every run holds it shared while it uses the company's file;
// the structure upgrade needs it alone. The lock goes with the object, or with
// the process when it ends. The folder, not the file: a descriptor of the file
// itself would, on closing, drop the engine's own locks of this process, and a
// lock file of our own would be one more file in the company's folder.
class FileUseLock {
public:
    enum class Mode { Shared, Exclusive };
    ~FileUseLock();
    FileUseLock(const FileUseLock&) = delete;
    FileUseLock& operator=(const FileUseLock&) = delete;

    // Null when another process holds the lock in a conflicting mode (or the
    // lock file cannot be made); never waits.
    static std::unique_ptr<FileUseLock> tryLock(const QString& databasePath, Mode mode, QString* problem = nullptr);

private:
    explicit FileUseLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

}  // namespace voz
