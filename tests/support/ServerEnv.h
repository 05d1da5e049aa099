#pragma once

#include <QString>

#include <optional>

namespace testsupport {

// The database server the tests may use, from VOZ_PG_HOST, VOZ_PG_PORT,
// VOZ_PG_USER, VOZ_PG_PASSWORD and VOZ_PG_DRIVER (scripts/pg-cluster writes them).
struct ServerParams {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString driver = QStringLiteral("PostgreSQL Unicode");
};

// nullopt when the environment names no server.
std::optional<ServerParams> serverParams();

// "DRIVER={...};SERVER=...;PORT=...;DATABASE=...;" without user or password.
QString serverConnect(const ServerParams& params, const QString& database);

// A database name no other test program of this run uses: stem, process id
// and a counter, in lower case.
QString scratchDatabaseName(const QString& stem);

// Creates an empty UTF-8 database on the server and gives its connect string.
// False when no server is configured or the server refuses.
bool createScratchDatabase(const QString& name, QString* connect, QString* why = nullptr);
// Drops it, ending other sessions still attached.
bool dropScratchDatabase(const QString& name, QString* why = nullptr);

// A scratch database for the lifetime of the object.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString& stem);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    QString connect() const { return m_connect; }

private:
    QString m_name;
    QString m_connect;
    QString m_error;
    bool m_ok = false;
};

}  // namespace testsupport
