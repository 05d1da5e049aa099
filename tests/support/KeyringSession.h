#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A desktop keyring of its own for the object's lifetime: a private session bus
// with GNOME Keyring on it, unlocked, in a temporary folder. The process's
// DBUS_SESSION_BUS_ADDRESS names that bus meanwhile; nothing of the real
// user's keyring is reached. ok() is false and why() says so when the tools
// (dbus-daemon, dbus-send, gnome-keyring-daemon, secret-tool) are missing.
class KeyringSession {
public:
    KeyringSession();
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    bool ok() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    QString address() const { return m_address; }

    // Stores a secret as a user would, with secret-tool.
    bool store(const QStringList& attributes, const QString& secret);
    // Locks the keyring, as after the user's screen was locked or a timeout.
    bool lock();

private:
    bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input, QByteArray* out = nullptr);

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    QString m_why;
    bool m_hadAddress = false;
    QByteArray m_oldAddress;
};

}  // namespace testsupport
