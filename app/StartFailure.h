#pragma once

#include <QString>

namespace voz {

// How the start-up may talk to the user: a window asks, a command-line run ends
// with a message where a window would have asked.
enum class Interaction {
    Window,
    Batch,
};

// Why the start-up could not complete: a message for the user and the exit code.
struct StartFailure {
    QString message;
    int exitCode = 0;
    bool failed() const { return exitCode != 0; }
};

}  // namespace voz
