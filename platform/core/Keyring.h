#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace platform {

// The desktop's keyring: the Secret Service on the user's session bus (GNOME
// Keyring, KWallet), where one runs. Items are found by their attributes, so a
// secret stored with `secret-tool store --label=… application RoZor setting X`
// is found here.
class Keyring {
public:
    // The secret of the first unlocked item with these attributes. Nothing when no
    // session bus is named, no keyring answers, or the item is locked: a command
    // must never wait on an unlock prompt, so none is raised.
    static std::optional<QString> lookup(const QMap<QString, QString>& attributes);
};

}  // namespace platform
