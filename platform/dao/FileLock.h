#pragma once

#include <QtGlobal>

namespace dao {

// The strongest lock another process holds on a database file, as the file's
// own locks tell (a server's databases have none to tell).
struct FileLock {
    enum class Kind {
        None,
        Exclusive,   // writing the file, or compacting it
        Pending,     // about to write: waiting for the readers to finish
        Reserved,    // has changes not yet written
        Shared,      // reading
    };
    Kind kind = Kind::None;
    qint64 pid = 0;  // the holder, 0 when not known
};

}  // namespace dao
