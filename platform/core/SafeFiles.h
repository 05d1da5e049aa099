#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

enum class FileAccess {
    AsBefore,    // the old file's permissions, or the usual ones for a new file
    OwnerOnly,   // read and written by its owner alone (0600), whatever it had
};

// Replaces `path` with `data` as one step: the old file stays whole unless every
// byte of the new one reached the disk. `why` names the file and the cause.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* why,
                         FileAccess access = FileAccess::AsBefore);

// Whether users other than the owner may read the file (group or others).
bool readableByOthers(const QString& path);

// Reads a regular file of at most `maxBytes`. Devices, pipes, sockets and
// folders are refused without being read (a pipe with no writer is not waited on).
bool readRegularFile(const QString& path, qint64 maxBytes, QByteArray* data, QString* why);
// The same file handed over in pieces as they are read, so that a large one
// is never held whole; `piece` returning false stops the reading (and this
// returns false with `why` left as it was).
bool readRegularFileInPieces(const QString& path, qint64 maxBytes, const std::function<bool(const char*, qsizetype)>& piece,
                             QString* why);

// Text with its control characters written out (\x00, \x1b ...), for messages that
// quote a value from a file: a NUL or an escape must not cut or bend the message.
QString visibleText(const QString& text);

}  // namespace platform
