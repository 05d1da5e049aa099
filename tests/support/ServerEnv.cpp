/*
 * Reads the test server's settings from the environment, then creates and drops scratch databases
 * through an ODBC session on the maintenance database named postgres. serverParams() gates
 * everything: without host and user the helpers report failure rather than connect.
 * ScratchDatabase ties one database's creation and dropping to an object's lifetime.
 */
#include "ServerEnv.h"

#include "dao/odbc/OdbcBackend.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace testsupport {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name).trimmed(); }

bool isPlainName(const QString& name)
{
    // The name is spliced unquoted into CREATE and DROP statements, so only lowercase identifiers
    // of at most 63 characters pass; e.g. "gls_4211_3" matches, while "GLS" or "a-b" do not.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return plain.match(name).hasMatch();
}

// A session on the server's maintenance database.
std::unique_ptr<dao::Backend> maintenance(const ServerParams& p, QString* why)
{
    dao::DbError e;
    // The user and password go to the backend separately; the connect string carries neither.
    auto backend = dao::makeOdbcBackend(serverConnect(p, QStringLiteral("postgres")), p.user, p.password, &e);
    if (!backend && why)
        *why = e.text;
    return backend;
}

}  // namespace

std::optional<ServerParams> serverParams()
{
    ServerParams p;
    p.host = env("VOZ_PG_HOST");
    p.user = env("VOZ_PG_USER");
    if (p.host.isEmpty() || p.user.isEmpty())
        return std::nullopt;
    // Not trimmed, so blanks in a password are kept; an unset one is empty.
    p.password = qEnvironmentVariable("VOZ_PG_PASSWORD");
    bool ok = false;
    // An unparsable, zero or negative port keeps the default 5432.
    const int port = env("VOZ_PG_PORT").toInt(&ok);
    if (ok && port > 0)
        p.port = port;
    const QString driver = env("VOZ_PG_DRIVER");
    if (!driver.isEmpty())
        p.driver = driver;
    return p;
}

QString serverConnect(const ServerParams& params, const QString& database)
{
    return QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;")
        .arg(params.driver, params.host, QString::number(params.port), database);
}

QString scratchDatabaseName(const QString& stem)
{
    static std::atomic<int> counter{0};
    // E.g. stem "GLS" in process 4211 gives "gls_4211_1", then "gls_4211_2"; the atomic counter
    // keeps names distinct across threads.
    return QStringLiteral("%1_%2_%3").arg(stem.toLower()).arg(::getpid()).arg(++counter);
}

bool createScratchDatabase(const QString& name, QString* connect, QString* why)
{
    const auto p = serverParams();
    if (!p) {
        if (why)
            *why = QStringLiteral("VOZ_PG_HOST/VOZ_PG_USER are not set");
        return false;
    }
    if (!isPlainName(name)) {
        if (why)
            *why = QStringLiteral("not a plain database name: %1").arg(name);
        return false;
    }
    auto server = maintenance(*p, why);
    if (!server)
        return false;
    dao::DbError e;
    // A leftover from a crashed run of the same process id goes first.
    server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), {}, nullptr, &e);
    // Copying template0 gives a database with no objects of its own.
    if (!server->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name), {},
                      nullptr, &e)) {
        if (why)
            *why = e.text;
        return false;
    }
    if (connect)
        *connect = serverConnect(*p, name);
    return true;
}

bool dropScratchDatabase(const QString& name, QString* why)
{
    const auto p = serverParams();
    // Without a server or with an unsafe name it fails without setting why.
    if (!p || !isPlainName(name))
        return false;
    auto server = maintenance(*p, why);
    if (!server)
        return false;
    dao::DbError e;
    if (!server->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), {}, nullptr, &e)) {
        if (why)
            *why = e.text;
        return false;
    }
    return true;
}

ScratchDatabase::ScratchDatabase(const QString& stem) : m_name(scratchDatabaseName(stem))
{
    m_ok = createScratchDatabase(m_name, &m_connect, &m_error);
}

ScratchDatabase::~ScratchDatabase()
{
    // Only a successful creation is followed by a drop.
    if (m_ok)
        dropScratchDatabase(m_name);
}

}  // namespace testsupport
