#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace platform {

// The per-user settings store: one INI file per application under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), the suite's own
// application "RoZor" in RoZor/RoZor.ini. Application, section and key names
// compare without regard to case, as the programs of the suite spell them
// both ways; values are kept exactly as given. The file is read afresh on
// every call and rewritten under a lock, because the suite's other programs
// share it while they run. It may hold the database server's password, so it is
// written readable by its owner alone (0600).
class SettingsStore {
public:
    // An empty root means the user's configuration folder, looked up at each call.
    explicit SettingsStore(QString configRoot = {});

    QString get(const QString& application, const QString& section, const QString& key,
                const QString& defaultValue = {}) const;
    bool contains(const QString& application, const QString& section, const QString& key) const;
    bool set(const QString& application, const QString& section, const QString& key, const QString& value,
             QString* why = nullptr);
    // Several keys of one section in one rewrite of the file.
    bool set(const QString& application, const QString& section, const QList<std::pair<QString, QString>>& values,
             QString* why = nullptr);
    bool remove(const QString& application, const QString& section, const QString& key, QString* why = nullptr);

    // The file that holds an application's settings (it need not exist yet).
    QString filePath(const QString& application) const;

    // Whether the application's file can be read: missing is fine (an empty store);
    // a folder, a device, an unreadable or an oversized file is not, and `why`
    // names it with the reason. The readers above take such a store for empty.
    bool readable(const QString& application, QString* why = nullptr) const;

private:
    QString root() const;

    QString m_root;
};

}  // namespace platform
