#include "KeyringSession.h"
#include "core/Keyring.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using platform::Keyring;

const QMap<QString, QString> kPassword = {{QStringLiteral("application"), QStringLiteral("RoZor")},
                                          {QStringLiteral("setting"), QStringLiteral("ODBC.Password")}};

// What a user stored with secret-tool is found by its attributes, from an
// unlocked keyring only: a locked one gives nothing, at once, without a prompt.
TEST(Keyring, FindsWhatTheUserStoredWhileUnlocked)
{
    testsupport::KeyringSession keyring;
    if (!keyring.ok())
        GTEST_SKIP() << keyring.why().toStdString();
    EXPECT_EQ(Keyring::lookup(kPassword), std::nullopt);
    ASSERT_TRUE(keyring.store({QStringLiteral("application"), QStringLiteral("RoZor"), QStringLiteral("setting"),
                               QStringLiteral("ODBC.Password")},
                              QStringLiteral("密碼-5736")));
    ASSERT_TRUE(keyring.store({QStringLiteral("application"), QStringLiteral("Other"), QStringLiteral("setting"),
                               QStringLiteral("ODBC.Password")},
                              QStringLiteral("not ours")));

    EXPECT_EQ(Keyring::lookup(kPassword), std::optional<QString>(QStringLiteral("密碼-5736")));
    EXPECT_EQ(Keyring::lookup({{QStringLiteral("application"), QStringLiteral("RoZor")}, {QStringLiteral("setting"), QStringLiteral("Other")}}),
              std::nullopt);

    ASSERT_TRUE(keyring.lock());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Keyring::lookup(kPassword), std::nullopt);
    EXPECT_LT(timer.elapsed(), 4000);
}

// Without a session bus named there is no keyring to ask, and none is started.
TEST(Keyring, WithoutASessionBusGivesNothing)
{
    const QByteArray old = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool had = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(Keyring::lookup(kPassword), std::nullopt);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_EQ(Keyring::lookup(kPassword), std::nullopt);
    if (had)
        qputenv("DBUS_SESSION_BUS_ADDRESS", old);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
