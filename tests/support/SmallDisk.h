#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A small file system of its own (tmpfs) mounted in a temporary folder, to
// run out of space or turn read-only without touching any other disk.
// Unmounted when the object goes; `mounted()` is false where mounting is not
// allowed, and the test then skips.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes = 256);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }

    // Takes every free block with a filler file but `spareBlocks` of 4 KiB.
    bool fill(int spareBlocks = 0);
    // Lets nothing be written any more (as a read-only share or medium would).
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

}  // namespace testsupport
