/*
 * Reads one secret from the desktop's Secret Service over D-Bus. lookup connects privately to the
 * session bus address set at the time of the call, opens a plain session and searches items by
 * attributes. It then asks the first unlocked item for its secret, which comes back as the Secret
 * structure marshalled by the operators below. Guard objects close the session and then drop the
 * connection on every return.
 */
#include "Keyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <atomic>

namespace {

// The Secret Service's secret: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The field order must match the service's structure of object path, two byte arrays and a string,
// or the reply will not demarshal.
QDBusArgument& operator<<(QDBusArgument& a, const Secret& s)
{
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Secret& s)
{
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

}  // namespace

// Declared at global scope so that QVariant, qdbus_cast and the D-Bus registration below can carry
// Secret.
Q_DECLARE_METATYPE(Secret)

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
constexpr int kTimeoutMs = 5000;

using Attributes = QMap<QString, QString>;

}  // namespace

std::optional<QString> Keyring::lookup(const QMap<QString, QString>& attributes)
{
    // Only the bus the session names: an unnamed one would be started on the spot.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return std::nullopt;
    // Registration happens once per process, because a local static's initialiser runs a single
    // time.
    static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);

    // A connection of its own, to the address named now (the process-wide session
    // bus would keep the first address it met).
    static std::atomic<int> count{0};
    // Each call gets a fresh name, since connecting under a name already in use would hand back
    // that existing connection.
    const QString name = QStringLiteral("voz-keyring-%1").arg(++count);
    struct Disconnect {
        QString name;
        ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
    } disconnect{name};
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected())
        return std::nullopt;

    QDBusInterface service(kService, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"), bus);
    service.setTimeout(kTimeoutMs);
    // "plain": the secret crosses the user's own bus unencrypted, as the Secret Service allows.
    const QDBusMessage opened =
        service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
        return std::nullopt;
    // OpenSession answers with the algorithm output and the session path, and the path is the
    // second argument.
    const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
    struct Close {
        QDBusConnection bus;
        QString path;
        ~Close()
        {
            QDBusInterface(kService, path, QStringLiteral("org.freedesktop.Secret.Session"), bus).call(QStringLiteral("Close"));
        }
    } close{bus, session.path()};

    const QDBusMessage found = service.call(QStringLiteral("SearchItems"), QVariant::fromValue(Attributes(attributes)));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty())
        return std::nullopt;
    // SearchItems answers with a list of unlocked paths and a list of locked ones. Only the first
    // list is read, so a locked item is never asked for and no prompt appears.
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    if (unlocked.isEmpty())
        return std::nullopt;
    QDBusInterface item(kService, unlocked.first().path(), QStringLiteral("org.freedesktop.Secret.Item"), bus);
    item.setTimeout(kTimeoutMs);
    const QDBusReply<Secret> secret = item.call(QStringLiteral("GetSecret"), QVariant::fromValue(session));
    if (!secret.isValid())
        return std::nullopt;
    return QString::fromUtf8(secret.value().value);
}

}  // namespace platform
