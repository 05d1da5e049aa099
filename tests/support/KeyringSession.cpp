/*
 * Sets up a private D-Bus session bus with an unlocked gnome-keyring login keyring inside a
 * temporary folder, so tests can store and lock secrets apart from the user's own keyring. The
 * constructor checks the tools, starts dbus-daemon, reads its address, makes the home, runtime and
 * data folders, starts the keyring and only then points DBUS_SESSION_BUS_ADDRESS at the new bus.
 * Any failing step leaves a reason in m_why and returns early. Each helper is run through runTool
 * with an environment pointing into the folder; the destructor restores the variable and stops the
 * bus.
 */
#include "KeyringSession.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace testsupport {

// Whether the variable was set and its old value are saved before anything changes, so the
// destructor can restore it exactly, unset included.
KeyringSession::KeyringSession()
    : m_hadAddress(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")), m_oldAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
{
    for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            m_why = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                                                 QStringLiteral("--print-address=1")});
    // --print-address=1 makes the daemon write its address as a line on standard output; each wait
    // for it lasts up to 10 seconds.
    while (m_address.isEmpty() && m_bus.waitForReadyRead(10000))
        if (m_bus.canReadLine())
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(m_bus.readAllStandardError());
        return;
    }
    for (const char* folder : {"home", "run", "data"})
        QDir().mkpath(m_dir.filePath(QLatin1String(folder)));
    // The runtime folder is made owner-only, as the XDG base directory specification asks of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The login keyring made and unlocked with a password of its own, then its secrets service.
    if (!runTool(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--daemonize"), QStringLiteral("--login")}, "unlock-me")
        || !runTool(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--start"), QStringLiteral("--components=secrets")}, {})) {
        m_why = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // Set only after every step succeeded, so a failed setup leaves the process environment as it
    // was.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

KeyringSession::~KeyringSession()
{
    if (m_hadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The keyring daemon leaves with its bus.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000)) {
            m_bus.kill();
            m_bus.waitForFinished();
        }
    }
}

// The input goes to the tool's standard input, which is then closed so a tool reading a password
// or secret sees its end. Success means starting within 10 seconds and exiting normally with code
// 0 within 20; a tool that runs longer is killed.
bool KeyringSession::runTool(const QString& program, const QStringList& arguments, const QByteArray& input, QByteArray* out)
{
    QProcess p;
    // Starts from this process's environment and overrides only the folders and the bus address,
    // so the tools reach the private keyring.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // No display: a prompt would have nowhere to go, and must not be waited on.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The secret goes through standard input, not the command line; the attributes follow as
// secret-tool's attribute and value arguments.
bool KeyringSession::store(const QStringList& attributes, const QString& secret)
{
    return runTool(QStringLiteral("secret-tool"), QStringList{QStringLiteral("store"), QStringLiteral("--label=test")} + attributes,
                   secret.toUtf8());
}

// Calls the service's Lock method on the login collection over the private bus.
bool KeyringSession::lock()
{
    // Through the service itself: secret-tool's own lock command is broken in this version.
    return runTool(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
                    QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                    QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")},
                   {});
}

}  // namespace testsupport
